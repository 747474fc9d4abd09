#!/usr/bin/env bash
# make demo: the whole system with simulated tuners, for trying it out.
#
#  - vek-sim: a simulated RS485 bus behind COM port 1 with FM tuners at
#    addresses 12, 13 and 15 and a satellite tuner at 14 (the server's ini
#    file knows all but 15, which a scan finds);
#  - the bus control libvek.so registered in a registry file of the demo's
#    own (KORVANE_REGISTRY), COM port 1 mapped to the simulator
#    (KORVANE_COM1);
#  - snmpd with the SNMP tuner agent: an FM tuner on IP at 127.0.0.1,
#    UDP port 16161 (when snmpd is installed);
#  - tunerhub with a demo ini file that knows these tuners, a few presets
#    and bookings;
#  - tunerdesk connected to it where there is a display (else the server
#    runs in the foreground until Ctrl+C).
#
# Everything lives in data/demo/; closing tunerdesk (or Ctrl+C) stops it
# all. Delete data/demo/ to start afresh.
set -euo pipefail
build=${1:-build}
root=$(pwd)
demo="$root/data/demo"
mkdir -p "$demo"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# 1. The simulated bus. It prints its device path; the link follows it.
"$build/tools/vek-sim" --ferolo 12 --ferolo 13 --dorvex 14 --ferolo 15 --link "$demo/com1" < /dev/null \
  > "$demo/vek-sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$demo/com1" ] && break; sleep 0.1; done

# 2. The bus control, registered for this demo only, and COM1 on the simulator.
export KORVANE_REGISTRY="$demo/registry.ini"
export KORVANE_COM1="$demo/com1"
"$build/buscontrol/vekreg" "$(cd "$build/buscontrol" && pwd)/libvek.so" > /dev/null

# 3. An FM tuner on IP: snmpd with the tuner agent script.
snmp_tuner=""
if [ -x /usr/sbin/snmpd ]; then
  mkdir -p "$demo/snmp"
  cat > "$demo/snmp/snmpd.conf" <<EOF
agentaddress udp:127.0.0.1:16161
rocommunity tarvil 127.0.0.0/8
rwcommunity gosmerk 127.0.0.0/8
agentxsocket $demo/snmp/agentx
pass_persist .1.3.6.1.4.1.21222.1.4.1 /usr/bin/perl $root/tools/snmp-tuner-agent
EOF
  SNMP_PERSISTENT_DIR="$demo/snmp" MIBS= MIBDIRS="$demo/snmp/no-mibs" \
    /usr/sbin/snmpd -f -C -c "$demo/snmp/snmpd.conf" -Lf "$demo/snmp/snmpd.log" -I -smux &
  pids+=($!)
  snmp_tuner=yes
fi

# 4. The server's ini file: written once, kept between demos.
ini="$demo/Korvane.ini"
if [ ! -f "$ini" ]; then
  tomorrow=$(date -d tomorrow +%d.%m.%Y)
  tuners="vek_1_12 vek_1_13 vek_1_14"
  [ -n "$snmp_tuner" ] && tuners="$tuners snmp_127.0.0.1"
  {
    printf '[global]\r\nIniVersion=1.3\r\nTCP_Port=54321\r\nPoll_Delay=1000\r\n'
    set -- $tuners
    printf 'TunerCount=%s\r\nPresetCount=3\r\nBookingCount=3\r\n[TunerList]\r\n' "$#"
    i=1; for id in $tuners; do printf 'ID_%s=%s\r\n' "$i" "$id"; i=$((i + 1)); done
    printf '[Tuner_vek_1_12]\r\nName=Studio A\r\nType=ferolo\r\nComType=vek\r\nComPort=1\r\nAddress=12\r\n'
    printf '[Tuner_vek_1_13]\r\nName=Studio B\r\nType=ferolo\r\nComType=vek\r\nComPort=1\r\nAddress=13\r\n'
    printf '[Tuner_vek_1_14]\r\nName=Satellit\r\nType=dorvex\r\nComType=vek\r\nComPort=1\r\nAddress=14\r\n'
    if [ -n "$snmp_tuner" ]; then
      printf '[Tuner_snmp_127.0.0.1]\r\nName=Sendeturm\r\nType=ferolo\r\nComType=snmp\r\nHost=127.0.0.1\r\nPort=16161\r\n'
    fi
    printf '[PresetList]\r\nID_1=p1\r\nID_2=p2\r\nID_3=s1\r\n'
    printf '[Preset_p1]\r\nName=Nachrichten\r\nType=ferolo\r\nRF_Frequency=9950\r\nRF_Input=1\r\nFilter_IFMPX=1\r\n'
    printf '[Preset_p2]\r\nName=Verkehr\r\nType=ferolo\r\nRF_Frequency=10430\r\nRF_Input=2\r\nFilter_IFMPX=2\r\n'
    printf '[Preset_s1]\r\nName=Astra Kultur\r\nType=dorvex\r\nRF_Freq=11836\r\nRF_LO_Freq=9750\r\nDemod_Rate=27500\r\nAudio1_Mode=2\r\n'
    printf '[BookingList]\r\nID_1=b1\r\nID_2=b2\r\nID_3=b3\r\n'
    printf '[Booking_b1]\r\nName=Morgennachrichten\r\nTunerId=vek_1_12\r\nPresetId=p1\r\nStartDate=%s\r\nEndDate=%s\r\nStartTime=07:00:00\r\nEndTime=07:15:00\r\nIntervallType=0\r\nActive=1\r\nDeleteExpired=0\r\n' "$tomorrow" "$tomorrow"
    printf '[Booking_b2]\r\nName=Verkehrsfunk\r\nTunerId=vek_1_12\r\nPresetId=p2\r\nStartDate=%s\r\nEndDate=%s\r\nStartTime=07:10:00\r\nEndTime=07:20:00\r\nIntervallType=0\r\nActive=1\r\nDeleteExpired=0\r\n' "$tomorrow" "$tomorrow"
    printf '[Booking_b3]\r\nName=Konzert\r\nTunerId=vek_1_14\r\nPresetId=s1\r\nStartDate=%s\r\nEndDate=%s\r\nStartTime=20:00:00\r\nEndTime=22:00:00\r\nIntervallType=0\r\nActive=1\r\nDeleteExpired=0\r\n' "$tomorrow" "$tomorrow"
  } > "$ini"
fi

# 5. The server, then the operator program.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/server/tunerhub" --headless --ini "$ini" 2> "$demo/tunerhub.log" &
  pids+=($!)
  bash "$root/scripts/with-session-bus.sh" "$build/client/tunerdesk" --ini "$demo/Korvanegui.ini"
else
  echo "No display: the server runs in the foreground (Ctrl+C stops the demo)."
  "$build/server/tunerhub" --headless --ini "$ini"
fi
