#!/usr/bin/env bash
# The include check catches each kind of offence: a small source tree with
# one offending include per rule (and allowed ones beside them) must fail
# with exactly those, and the same tree without them must pass.
# Usage: tests/layout_includes_test.sh SOURCE_DIR
set -euo pipefail
check="$1/scripts/check-includes.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
mkdir -p platform protocol model buscontrol access server/app client/core client/lists tools/sim

put() { printf '%s\n' "${@:2}" > "$1"; }
# Allowed: a folder's own headers and those below it, the bus control's
# interface in access/, Qt in the tunerhub shell and the programs.
put platform/a.cpp '#include "platform/b.h"' '#include "b.h"' '#include <string>'
put protocol/a.cpp '#include "platform/a.h"'
put model/a.cpp '#include "protocol/a.h"' '#include "gtest/gtest.h"'
put access/a.cpp '#include "model/a.h"' '#include "buscontrol/vek_automation.h"'
put server/a.cpp '#include "access/a.h"'
put server/app/main.cpp '#include <QApplication>'
put client/a.cpp '#include "model/a.h"' '#include "client/core/a.h"' '#include <QWidget>'
put client/core/a.cpp '#include "model/a.h"' '#include <QObject>' '#include <QTcpSocket>'
put tools/sim/a.cpp '  #  include "buscontrol/b.h"'
bash "$check" "$tree" > /dev/null || { echo "a clean tree failed:"; bash "$check" "$tree"; exit 1; }

# One offence per rule.
put protocol/bad.cpp '#include "model/a.h"'
put buscontrol/bad.h '#include "tools/sim/a.h"'
put access/bad.cpp '#include "buscontrol/serial_port.h"'
put client/bad.cpp '#include "server/a.h"'
put tools/sim/bad.cpp '#include "access/a.h"'
put platform/bad.cpp '#include <QString>'
put server/bad.cpp '#include <QtCore/QObject>'
put client/core/bad.cpp '#include "client/lists/a.h"' '#include <QWidget>'
expected="access/bad.cpp: includes buscontrol/serial_port.h (access takes only the interface headers of buscontrol)
buscontrol/bad.h: includes tools/sim/a.h (buscontrol must not include tools)
client/bad.cpp: includes server/a.h (client must not include server)
client/core/bad.cpp: includes <QWidget> (of Qt it may include only QtCore QtNetwork headers)
client/core/bad.cpp: includes client/lists/a.h (client/core must not include client)
platform/bad.cpp: includes Qt <QString> (only the tunerhub shell and the programs may)
protocol/bad.cpp: includes model/a.h (protocol must not include model)
server/bad.cpp: includes Qt <QtCore/QObject> (only the tunerhub shell and the programs may)
tools/sim/bad.cpp: includes access/a.h (tools must not include access)"
status=0
found=$(bash "$check" "$tree") || status=$?
if [ "$status" -ne 1 ]; then
  echo "the check passed a tree with offending includes (exit $status)"
  exit 1
fi
got=$(grep -v '^include check:' <<<"$found" | sort)
if [ "$got" != "$expected" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$got"
  exit 1
fi
echo "the include check catches every kind of offence"
