# Runs at install time (cmake --install), after the programs and the bus
# control are in place: writes the systemd unit and the desktop entry for
# the prefix installed to, then registers the bus control with vekreg.
#
# Set by packaging/CMakeLists.txt: korvane_source_dir, korvane_binary_dir,
# korvane_bindir, korvane_pkglibdir (relative to the prefix),
# korvane_system_registry, korvane_with_programs.
#
# Registration goes where the installed programs look for it: the system
# registry for a system prefix, else a registry under the prefix
# (registry_for_prefix.cmake); the unit names the same file. A
# KORVANE_REGISTRY of the installing shell is not used. Into a staging
# folder (DESTDIR) nothing is registered: the command to run on the target
# machine is printed instead.
include("${CMAKE_CURRENT_LIST_DIR}/registry_for_prefix.cmake")

set(bindir "${CMAKE_INSTALL_PREFIX}/${korvane_bindir}")
set(library "${CMAKE_INSTALL_PREFIX}/${korvane_pkglibdir}/libvek.so")
korvane_registry_for_prefix("${CMAKE_INSTALL_PREFIX}" "${korvane_system_registry}" registry registry_kind)

if(korvane_with_programs)
  set(generated "${korvane_binary_dir}/packaging")
  configure_file("${korvane_source_dir}/packaging/korvane-tunerhub.service.in"
                 "${generated}/korvane-tunerhub.service" @ONLY)
  configure_file("${korvane_source_dir}/packaging/korvane-tunerdesk.desktop.in"
                 "${generated}/korvane-tunerdesk.desktop" @ONLY)
  file(INSTALL "${generated}/korvane-tunerhub.service" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
  file(INSTALL "${generated}/korvane-tunerdesk.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
endif()

set(command "KORVANE_REGISTRY=${registry} ${bindir}/vekreg ${library}")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  if(registry_kind STREQUAL "system")
    set(who "as root")
  else()
    set(who "as a user who may write it")
  endif()
  message(STATUS "Not registering the bus control in a staging folder (DESTDIR). On the target machine, "
                 "${who}: ${command}")
  return()
endif()

if(registry_kind STREQUAL "system")
  set(where "the system registry ${registry}")
else()
  string(CONCAT where "the registry of the prefix, ${registry} (${CMAKE_INSTALL_PREFIX} is no system prefix, so "
                      "the system registry stays as it is; the programs installed there find it with "
                      "KORVANE_REGISTRY=${registry})")
endif()
if(DEFINED ENV{KORVANE_REGISTRY} AND NOT "$ENV{KORVANE_REGISTRY}" STREQUAL "${registry}")
  message(STATUS "KORVANE_REGISTRY=$ENV{KORVANE_REGISTRY} of this shell is not used by the installation")
endif()
message(STATUS "Registering the bus control in ${where}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "KORVANE_REGISTRY=${registry}" "${bindir}/vekreg" "${library}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Registering the bus control failed: ${error}\n"
                      "Install as root, or run: ${command}")
endif()
message(STATUS "${output}")
