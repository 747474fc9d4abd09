#!/usr/bin/env bash
# with-session-bus.sh COMMAND [ARGS...]: runs a desktop program so that it
# leaves no D-Bus daemon behind. Without a session bus of the desktop, the
# program's libraries would start one of their own (X11 autolaunch) that
# outlives it; here the program gets a bus for its lifetime instead
# (dbus-run-session), or, where that tool is missing, none at all.
set -euo pipefail
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
  exec "$@"  # the desktop's own bus
elif command -v dbus-run-session > /dev/null; then
  exec dbus-run-session -- "$@"
else
  DBUS_SESSION_BUS_ADDRESS=disabled: exec "$@"
fi
