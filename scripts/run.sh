#!/usr/bin/env bash
# make run: starts the server tunerhub with data/Korvane.ini (created on
# first start) and the bus control libvek.so of the build registered in a
# registry file of its own, data/registry.ini (KORVANE_REGISTRY; map a COM
# port to its adapter there, e.g. "[Ports]" "COM1=/dev/ttyUSB0", or with
# KORVANE_COM1). Where there is a display the operator program tunerdesk
# starts too, connected to it (settings in data/Korvanegui.ini); closing
# tunerdesk stops the server. Without a display the server runs headless
# in the foreground (Ctrl+C stops it).
set -euo pipefail
build=${1:-build}
data="$PWD/data"
mkdir -p "$data"
export KORVANE_REGISTRY="$data/registry.ini"
"$build/buscontrol/vekreg" "$(cd "$build/buscontrol" && pwd)/libvek.so" > /dev/null
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/server/tunerhub" --headless --ini "$data/Korvane.ini" &
  hub=$!
  trap 'kill "$hub" 2>/dev/null || true; wait "$hub" 2>/dev/null || true' EXIT
  bash "$(dirname "$0")/with-session-bus.sh" "$build/client/tunerdesk" --ini "$data/Korvanegui.ini"
else
  exec "$build/server/tunerhub" --ini "$data/Korvane.ini"
fi
