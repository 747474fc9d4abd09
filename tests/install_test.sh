#!/usr/bin/env bash
# cmake --install places the programs and the bus control as Linux habits
# have it, with a systemd unit and a desktop entry, and registers the bus
# control with vekreg; into a staging folder (DESTDIR) it registers nothing
# and says what to run instead. The installed server finds the installed
# vekreg and bus control for its hint when the control is not registered.
# Usage: tests/install_test.sh BUILD_DIR WITH_PROGRAMS(ON|OFF)
set -euo pipefail
build="$1"
with_programs="$2"
unset DESTDIR  # set below where wanted
tmp=$(mktemp -d)
hub=""
cleanup() {
  [ -n "$hub" ] && { kill "$hub" 2>/dev/null || true; wait "$hub" 2>/dev/null || true; }
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "$1"; [ -n "${2:-}" ] && { echo "---"; cat "$2"; }; exit 1; }
expect_line() {  # FILE LINE
  grep -qxF "$2" "$1" || fail "$1 lacks the line: $2" "$1"
}

# 1. Into a staging folder: files placed, nothing registered.
stage="$tmp/stage"
DESTDIR="$stage" KORVANE_REGISTRY="$tmp/staged-registry.ini" \
  cmake --install "$build" --prefix /usr > "$tmp/stage.log" 2>&1 || fail "staged install failed" "$tmp/stage.log"
[ -x "$stage/usr/bin/vekreg" ] || fail "no bin/vekreg" "$tmp/stage.log"
library=$(find "$stage/usr" -path '*/korvane/libvek.so' | head -n1)
[ -n "$library" ] && [ -e "$library" ] || fail "no korvane/libvek.so" "$tmp/stage.log"
[ ! -e "$tmp/staged-registry.ini" ] || fail "a staged install registered the control" "$tmp/stage.log"
grep -q "Not registering the bus control in a staging folder" "$tmp/stage.log" || fail "no word on registration" "$tmp/stage.log"
grep -q "KORVANE_REGISTRY=/etc/korvane/registry.ini /usr/bin/vekreg /usr/.*/korvane/libvek.so" "$tmp/stage.log" ||
  fail "the staged install does not say what to run" "$tmp/stage.log"

if [ "$with_programs" = ON ]; then
  [ -x "$stage/usr/bin/tunerhub" ] || fail "no bin/tunerhub" "$tmp/stage.log"
  [ -L "$stage/usr/bin/tunerdesk" ] || fail "bin/tunerdesk is not a link" "$tmp/stage.log"
  desk=$(readlink -f "$stage/usr/bin/tunerdesk")
  [ -x "$desk" ] || fail "bin/tunerdesk leads nowhere" "$tmp/stage.log"
  [ -f "$(dirname "$desk")/help/index.html" ] && [ -f "$(dirname "$desk")/sounds/schupo.wav" ] ||
    fail "tunerdesk's help pages or sound are not beside it" "$tmp/stage.log"
  unit="$stage/usr/lib/systemd/system/korvane-tunerhub.service"
  [ -f "$unit" ] || fail "no systemd unit" "$tmp/stage.log"
  expect_line "$unit" "ExecStart=/usr/bin/tunerhub --headless --ini /var/lib/korvane/Korvane.ini"
  expect_line "$unit" "Environment=KORVANE_REGISTRY=/etc/korvane/registry.ini"
  expect_line "$unit" "User=korvane"
  expect_line "$unit" "SupplementaryGroups=dialout"
  expect_line "$unit" "StateDirectory=korvane"
  expect_line "$unit" "WantedBy=multi-user.target"
  entry="$stage/usr/share/applications/korvane-tunerdesk.desktop"
  [ -f "$entry" ] || fail "no desktop entry" "$tmp/stage.log"
  expect_line "$entry" "Exec=/usr/bin/tunerdesk"
  if command -v desktop-file-validate > /dev/null; then desktop-file-validate "$entry"; fi
fi

# 2. Into a prefix of its own: the control is registered where vekreg
# registers (here KORVANE_REGISTRY), naming the installed library.
prefix="$tmp/prefix"
registry="$tmp/registry.ini"
KORVANE_REGISTRY="$registry" cmake --install "$build" --prefix "$prefix" > "$tmp/install.log" 2>&1 ||
  fail "install failed" "$tmp/install.log"
library=$(find "$prefix" -path '*/korvane/libvek.so' | head -n1)
# (The library registers the file it is, libvek.so.<version>.)
grep -qxF "InprocServer32=$(readlink -f "$library")" <(tr -d '\r' < "$registry") ||
  fail "the control is not registered" "$registry"

if [ "$with_programs" = ON ]; then
  # The installed server, without a registered control: its hint names the
  # installed vekreg and bus control.
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf '[global]\r\nIniVersion=1.3\r\nTCP_Port=%s\r\nTunerCount=1\r\n[TunerList]\r\nID_1=vek_1_12\r\n' "$port" > "$tmp/Korvane.ini"
  printf '[Tuner_vek_1_12]\r\nType=ferolo\r\nComType=vek\r\nComPort=1\r\nAddress=12\r\n' >> "$tmp/Korvane.ini"
  : > "$tmp/empty.ini"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM KORVANE_REGISTRY="$tmp/empty.ini" \
    "$prefix/bin/tunerhub" --headless --ini "$tmp/Korvane.ini" > "$tmp/hub.log" 2>&1 &
  hub=$!
  reply=""
  for _ in $(seq 1200); do
    if { exec 3<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null; then
      printf 'get ferolo "CommandID=1" "TunerId=vek_1_12" "Property=frequency"\r\n' >&3
      while IFS= read -r -t 30 line <&3; do
        case "$line" in *'"AnswerId=1"'*) reply=${line%$'\r'}; break ;; esac
      done
      exec 3>&-
      break
    fi
    sleep 0.1
  done
  [ "$reply" = '409 "AnswerId=1" "Error=no such tuner"' ] || fail "unexpected reply: $reply" "$tmp/hub.log"
  hint="KORVANE_REGISTRY=$tmp/empty.ini $prefix/bin/vekreg $library"
  for _ in $(seq 1200); do grep -qF "$hint" "$tmp/hub.log" && break; sleep 0.1; done
  grep -qF "$hint" "$tmp/hub.log" || fail "the log does not name the installed files: $hint" "$tmp/hub.log"
fi
echo "ok"
