#!/usr/bin/env bash
# Checks the layering of the source folders: a folder includes only the
# folders it builds on, so no include runs from a lower folder to a higher
# one and no two folders include each other:
#
#   platform < protocol < model < (buscontrol's interface headers) < access < server
#   client builds on platform, protocol and model only; buscontrol on platform;
#   tools on platform and buscontrol.
#
# The libraries below the programs never include Qt, and in server/ only the
# Qt shell of tunerhub does. Prints every offending include and exits 1 when
# there is one. Usage: scripts/check-includes.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

declare -A allowed=(
  [platform]=""
  [protocol]="platform"
  [model]="platform protocol"
  [buscontrol]="platform"
  [access]="platform protocol model buscontrol"
  [server]="platform protocol model access"
  [client]="platform protocol model"
  [tools]="platform buscontrol"
)
# What access/ may take from buscontrol/: the control's automation interface,
# its identities and its error codes (headers only; access does not link it).
buscontrol_interface="vek_automation.h vek_identity.h vek_error.h error_text_table.h"
# The Qt shell of tunerhub: the only server files that may include Qt.
qt_shell="server/app/main.cpp server/app/main_window.h server/app/main_window.cpp
          server/app/qt_service_loop.h server/app/qt_service_loop.cpp"
qt_free_folders="platform protocol model buscontrol access server"

failures=0
report() {
  echo "$1"
  failures=$((failures + 1))
}

contains() {  # contains WORD LIST...
  local word=$1
  shift
  for item in $*; do
    [ "$item" = "$word" ] && return 0
  done
  return 1
}

for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r file; do
    while IFS= read -r line; do
      included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
      target=${included%%/*}
      [ "$target" = "$included" ] && continue  # a header beside the file
      [ "$target" = "$folder" ] && continue
      [ -n "${allowed[$target]+set}" ] || continue  # not one of the checked folders
      if ! contains "$target" ${allowed[$folder]}; then
        report "$file: includes $included ($folder must not include $target)"
      elif [ "$target" = buscontrol ] && [ "$folder" = access ] &&
           ! contains "${included#buscontrol/}" $buscontrol_interface; then
        report "$file: includes $included (access takes only the bus control's interface headers)"
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    if contains "$folder" $qt_free_folders && ! contains "$file" $qt_shell &&
       grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
      report "$file: includes Qt (only the tunerhub shell and the programs may)"
    fi
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done

if [ "$failures" -gt 0 ]; then
  echo "include check: $failures offending includes"
  exit 1
fi
echo "include check: every folder includes only the folders it builds on"
