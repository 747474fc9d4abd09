#!/usr/bin/env bash
# make run (scripts/run.sh) drives a bus tuner as it stands: it registers
# the built bus control in data/registry.ini and starts the server with it,
# so a tuner on the bus simulator answers. Runs the script headless in a
# folder of its own, its server on a free port.
# Usage: tests/run_script_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
build="$2"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
fail() { echo "$1"; for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done; exit 1; }

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p data
printf '[global]\r\nIniVersion=1.3\r\nTCP_Port=%s\r\nTunerCount=1\r\n[TunerList]\r\nID_1=vek_1_12\r\n' "$port" \
  > data/Korvane.ini
printf '[Tuner_vek_1_12]\r\nName=Studio\r\nType=ferolo\r\nComType=vek\r\nComPort=1\r\nAddress=12\r\n' >> data/Korvane.ini

"$build/tools/vek-sim" --ferolo 12 --link "$work/com1" < /dev/null > sim.log 2>&1 &
pids+=($!)
for _ in $(seq 600); do [ -e "$work/com1" ] && break; sleep 0.1; done
[ -e "$work/com1" ] || fail "the bus simulator did not start"

# Headless, as without a display; a registry the caller exported is not used.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM KORVANE_REGISTRY="$work/elsewhere.ini" \
  KORVANE_COM1="$work/com1" bash "$source_dir/scripts/run.sh" "$build" > run.log 2>&1 &
pids+=($!)

reply=""
for _ in $(seq 1200); do
  if { exec 3<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null; then
    printf 'get ferolo "CommandID=1" "TunerId=vek_1_12" "Property=frequency"\r\n' >&3
    while IFS= read -r -t 30 line <&3; do
      line=${line%$'\r'}
      case "$line" in *'"AnswerId=1"'*) reply=$line; break ;; esac
    done
    exec 3>&-
    break
  fi
  sleep 0.1
done
[ -n "$reply" ] || fail "no reply from the server that make run started"
[ "$reply" = '200 "AnswerId=1" "Value=9870"' ] || fail "the bus tuner did not answer: $reply"
grep -q 'InprocServer32=.*libvek.so' data/registry.ini || fail "data/registry.ini does not register the control"
[ ! -e "$work/elsewhere.ini" ] || fail "make run registered the control in the caller's registry file"
echo "ok"
