# Which registry file an installation into a prefix registers the bus
# control in: the system's only when the prefix is one the system runs its
# programs from, so that installing into a scratch or private prefix never
# changes what the installed service reads.
#
# System prefixes: /, /usr, /usr/local (the distribution's and the local
# administrator's programs) and a folder directly under /opt (an add-on
# package, /opt/korvane). The prefix is compared as written, after making
# it absolute and lexically normal (/usr/local/ and /usr/./local are
# /usr/local; a symbolic link is not followed).
#
# Every other prefix gets a registry of its own, <prefix>/etc/korvane/registry.ini;
# the installed unit names it and the programs of that prefix find it with
# KORVANE_REGISTRY.

# Sets `out_registry` to the registry file for `prefix` and `out_kind` to
# "system" or "prefix". `system_registry`: the system's registry file.
function(korvane_registry_for_prefix prefix system_registry out_registry out_kind)
  cmake_path(ABSOLUTE_PATH prefix NORMALIZE OUTPUT_VARIABLE normal)
  string(REGEX REPLACE "(.)/+$" "\\1" normal "${normal}")
  if(normal MATCHES "^/(usr|usr/local|opt/[^/]+)?$")
    set(${out_registry} "${system_registry}" PARENT_SCOPE)
    set(${out_kind} "system" PARENT_SCOPE)
  else()
    set(${out_registry} "${normal}/etc/korvane/registry.ini" PARENT_SCOPE)
    set(${out_kind} "prefix" PARENT_SCOPE)
  endif()
endfunction()
