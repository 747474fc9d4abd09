#!/usr/bin/env bash
# Checks the layering of the source folders: a folder includes only the
# folders it builds on, so no include runs from a lower folder to a higher
# one and no two folders include each other:
#
#   platform < protocol < model < (buscontrol's interface headers) < access < server
#   client builds on platform, protocol and model only; buscontrol on platform;
#   tools on platform and buscontrol.
#   client/core (the operator program without widgets) builds on the same
#   three only, never on another folder of the client.
#
# The libraries below the programs never include Qt, and in server/ only the
# Qt shell of tunerhub (server/app) does; client/core takes QtCore and
# QtNetwork only. Prints every offending include and exits 1 when
# there is one. Usage: scripts/check-includes.sh [SOURCE_DIR]
#
# The rules are the three tables below; each row names a folder (or a
# subfolder, or one file) by its path from the source folder, and the most
# specific row that matches a file decides for it. One grep reads every
# include, one awk program judges them all.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Each checked folder and the folders it builds on. Its own includes are
# always allowed; an include of a folder that is in no row is not checked.
layers=(
  "platform:"
  "protocol: platform"
  "model: platform protocol"
  "buscontrol: platform"
  "access: platform protocol model buscontrol"
  "server: platform protocol model access"
  "client: platform protocol model client/core"
  "client/core: platform protocol model"
  "tools: platform buscontrol"
)

# Where a folder takes only some headers of another: "FROM>TO: headers".
# access/ takes the bus control's automation interface, its identities and
# its error codes (headers only; access does not link the control).
narrow=(
  "access>buscontrol: vek_automation.h vek_identity.h vek_error.h error_text_table.h"
)

# The Qt a file may include: "none", "any", or the Qt modules it may use
# (for example "QtCore QtNetwork"). Paths without a row may include any.
# The Qt shell of tunerhub is the only part of server/ that may.
qt=(
  "platform: none"
  "protocol: none"
  "model: none"
  "buscontrol: none"
  "access: none"
  "server: none"
  "server/app: any"
  "client/core: QtCore QtNetwork"
)

# The top folders to read (a subfolder's row reads within its folder).
folders=()
for row in "${layers[@]}"; do
  folder=${row%%[:/]*}
  [ -d "$folder" ] && [[ " ${folders[*]} " != *" $folder "* ]] && folders+=("$folder")
done

# Which Qt module each Qt header belongs to, when a row names modules.
qt_headers=/dev/null
if printf '%s\n' "${qt[@]}" | grep -qvE ': (none|any)$'; then
  qt_root=$(ls -d /usr/include/*/qt6 /usr/include/qt6 2>/dev/null | head -n 1 || true)
  qt_headers=$(mktemp)
  trap 'rm -f "$qt_headers"' EXIT
  [ -n "$qt_root" ] && (cd "$qt_root" && find . -mindepth 2 -maxdepth 2 -name 'Q*' ! -name '*.h') > "$qt_headers"
fi

{ grep -rHE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' \
    "${folders[@]}" || true; } |
  awk -v layers="$(printf '%s\n' "${layers[@]}")" \
      -v narrow="$(printf '%s\n' "${narrow[@]}")" \
      -v qt="$(printf '%s\n' "${qt[@]}")" \
      -v qt_headers="$qt_headers" '
    # "path: words" rows into rule[path] = " words ".
    function read_rows(text, rule,    n, i, rows, row, colon, words) {
      n = split(text, rows, "\n")
      for (i = 1; i <= n; i++) {
        row = rows[i]
        if (row == "") continue
        colon = index(row, ":")
        words = substr(row, colon + 1)
        gsub(/^ +| +$/, "", words)
        rule[substr(row, 1, colon - 1)] = " " words " "
      }
    }
    # The longest path of the rule table that is `path` or holds it.
    function owner(path, rule,    p) {
      p = path
      while (p != "") {
        if (p in rule) return p
        if (index(p, "/") == 0) return ""
        sub(/\/[^\/]*$/, "", p)
      }
      return ""
    }
    function has(list, word) { return index(list, " " word " ") > 0 }
    function report(text) { print text; failures++ }
    # The Qt module of an included Qt header ("QtCore/QString", "QString",
    # "QtNetwork"); empty when it is unknown.
    function qt_module(header,    base) {
      if (header ~ /^Qt[A-Za-z]*\//) { base = header; sub(/\/.*/, "", base); return base }
      if (header in module_of) return module_of[header]
      if (header ~ /^Qt[A-Za-z]*$/) return header
      return ""
    }
    BEGIN {
      read_rows(layers, allowed)
      read_rows(narrow, only)
      read_rows(qt, qt_rule)
      while ((getline line < qt_headers) > 0) {  # ./QtCore/QString
        split(line, part, "/")
        module_of[part[3]] = part[2]
      }
    }
    {
      colon = index($0, ":")
      file = substr($0, 1, colon - 1)
      directive = substr($0, colon + 1)
      if (match(directive, /"[^"]+"/)) {
        included = substr(directive, RSTART + 1, RLENGTH - 2)
        if (index(included, "/") == 0) next  # a header beside the file
        from = owner(file, allowed)
        to = owner(included, allowed)
        if (to == "" || to == from) next
        if (!has(allowed[from], to)) {
          report(file ": includes " included " (" from " must not include " to ")")
        } else if ((from ">" to) in only) {
          header = substr(included, length(to) + 2)
          if (!has(only[from ">" to], header)) {
            report(file ": includes " included " (" from " takes only the interface headers of " to ")")
          }
        }
      } else if (match(directive, /<Q[^>]*>/)) {
        header = substr(directive, RSTART + 1, RLENGTH - 2)
        rule = qt_rule[owner(file, qt_rule)]
        if (rule == "" || has(rule, "any")) next
        if (has(rule, "none")) {
          report(file ": includes Qt <" header "> (only the tunerhub shell and the programs may)")
        } else if (!has(rule, qt_module(header))) {
          report(file ": includes <" header "> (of Qt it may include only" rule "headers)")
        }
      }
    }
    END {
      if (failures > 0) {
        print "include check: " failures " offending includes"
        exit 1
      }
      print "include check: every folder includes only the folders it builds on"
    }'
