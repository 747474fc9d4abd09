#!/usr/bin/env bash
# cmake --install places the programs and the bus control as Linux habits
# have it, with a systemd unit and a desktop entry, and registers the bus
# control with vekreg where the installed programs look for it: the system
# registry only for a system prefix, else a registry under the prefix;
# into a staging folder (DESTDIR) it registers nothing and says what to run
# instead. The installed server finds the installed vekreg and bus control
# for its hint when the control is not registered.
# Usage: tests/install_test.sh BUILD_DIR WITH_PROGRAMS(ON|OFF)
set -euo pipefail
build="$1"
with_programs="$2"
unset DESTDIR KORVANE_REGISTRY  # set below where wanted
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
# What a file is now: its size and modification time, or that it is missing.
file_state() { stat -c '%s %y' "$1" 2>/dev/null || echo missing; }

# cmake --install writes install_manifest.txt (and the generated unit) into
# the build folder it installs from, and the user's build folder must stay
# as it was: the test installs from a copy of its install scripts, with the
# build folder's path replaced by the copy's, and of the built files they
# install (hard links where the file system allows; the scripts are written
# first, so that none is written through a link).
copy_install_tree() {  # BUILD COPY
  local from=$1 to=$2 script target text quoted
  local -a scripts
  mapfile -d '' scripts < <(find "$from" -name cmake_install.cmake -print0)
  for script in "${scripts[@]}"; do
    target="$to/${script#"$from"/}"
    mkdir -p "$(dirname "$target")"
    text=$(<"$script")
    text=${text//"$from/"/"$to/"}
    printf '%s\n' "${text//"$from\""/"$to\""}" > "$target"
  done
  for script in "${scripts[@]}"; do
    while IFS= read -r quoted; do
      quoted=${quoted//\"/}
      [[ $quoted == "$from"/* ]] && { [ -f "$quoted" ] || [ -L "$quoted" ]; } || continue
      target="$to/${quoted#"$from"/}"
      if [ -e "$target" ] || [ -L "$target" ]; then continue; fi
      mkdir -p "$(dirname "$target")"
      if [ -L "$quoted" ]; then
        cp -P "$quoted" "$target"
      else
        ln "$quoted" "$target" 2>/dev/null || cp -p "$quoted" "$target"
      fi
    done < <(grep -o '"[^"]*"' "$script")
  done
}
manifest_before=$(file_state "$build/install_manifest.txt")
copy="$tmp/build"
copy_install_tree "$build" "$copy"

# 1. Into a staging folder: files placed, nothing registered.
stage="$tmp/stage"
DESTDIR="$stage" KORVANE_REGISTRY="$tmp/staged-registry.ini" \
  cmake --install "$copy" --prefix /usr > "$tmp/stage.log" 2>&1 || fail "staged install failed" "$tmp/stage.log"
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

# 2. Into a scratch prefix, as root or not: the control is registered in
# the prefix's own registry, which the unit names; neither the system
# registry nor the installing user's own is touched.
prefix="$tmp/prefix"
registry="$prefix/etc/korvane/registry.ini"
system_registry=/etc/korvane/registry.ini
system_before=$(file_state "$system_registry")
mkdir -p "$tmp/home"
HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
  cmake --install "$copy" --prefix "$prefix" > "$tmp/install.log" 2>&1 || fail "install failed" "$tmp/install.log"
[ "$(file_state "$system_registry")" = "$system_before" ] ||
  fail "installing into $prefix changed $system_registry" "$tmp/install.log"
[ ! -e "$tmp/home/.config/korvane/registry.ini" ] ||
  fail "installing into $prefix registered in the user's own registry" "$tmp/install.log"
[ -f "$registry" ] || fail "no registry under the prefix: $registry" "$tmp/install.log"
told="-- Registering the bus control in the registry of the prefix, $registry ($prefix is no system prefix, so"
told+=" the system registry stays as it is; the programs installed there find it with KORVANE_REGISTRY=$registry)"
grep -qxF -e "$told" "$tmp/install.log" || fail "the install does not say which registry it wrote: $told" "$tmp/install.log"
library=$(find "$prefix" -path '*/korvane/libvek.so' | head -n1)
# (The library registers the file it is, libvek.so.<version>.)
grep -qxF "InprocServer32=$(readlink -f "$library")" <(tr -d '\r' < "$registry") ||
  fail "the control is not registered" "$registry"
if [ "$with_programs" = ON ]; then
  expect_line "$prefix/lib/systemd/system/korvane-tunerhub.service" "Environment=KORVANE_REGISTRY=$registry"
fi
[ "$(file_state "$build/install_manifest.txt")" = "$manifest_before" ] ||
  fail "the test wrote the build folder's install_manifest.txt" "$tmp/install.log"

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
