# Which registry an installation registers the bus control in, by prefix:
# the system's for the prefixes the system runs programs from, the prefix's
# own for every other.
# Usage: cmake -DKORVANE_SOURCE_DIR=<source folder> -P install_registry_rule_test.cmake
include("${KORVANE_SOURCE_DIR}/packaging/registry_for_prefix.cmake")

set(system /etc/korvane/registry.ini)
# prefix | registry
set(cases
    "/usr|${system}"
    "/usr/|${system}"
    "/usr/local|${system}"
    "/usr/./local//|${system}"
    "/|${system}"
    "/opt/korvane|${system}"
    "/opt/korvane/|${system}"
    "/opt|/opt/etc/korvane/registry.ini"
    "/opt/korvane/test|/opt/korvane/test/etc/korvane/registry.ini"
    "/usrx|/usrx/etc/korvane/registry.ini"
    "/usr/local/scratch|/usr/local/scratch/etc/korvane/registry.ini"
    "/usr/local/../../tmp/p|/tmp/p/etc/korvane/registry.ini"
    "/home/op/.local|/home/op/.local/etc/korvane/registry.ini"
    "/tmp/stage/usr|/tmp/stage/usr/etc/korvane/registry.ini")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 prefix)
  list(GET fields 1 expected)
  korvane_registry_for_prefix("${prefix}" "${system}" registry kind)
  if(NOT registry STREQUAL expected)
    string(APPEND failures "\n  ${prefix}: ${registry}, expected ${expected}")
  endif()
  if(expected STREQUAL system)
    set(expected_kind system)
  else()
    set(expected_kind prefix)
  endif()
  if(NOT kind STREQUAL expected_kind)
    string(APPEND failures "\n  ${prefix}: kind ${kind}, expected ${expected_kind}")
  endif()
endforeach()

# A relative prefix is taken from the folder the installation runs in.
korvane_registry_for_prefix("scratch" "${system}" registry kind)
if(NOT registry MATCHES "^/(.+/)?scratch/etc/korvane/registry.ini$")
  string(APPEND failures "\n  scratch: ${registry}")
endif()

if(failures)
  message(FATAL_ERROR "Wrong registry for a prefix:${failures}")
endif()
message(STATUS "ok")
