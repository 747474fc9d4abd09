# Runs at install time (cmake --install), after the programs and the bus
# control are in place: writes the systemd unit and the desktop entry for
# the prefix installed to, then registers the bus control with vekreg.
#
# Set by packaging/CMakeLists.txt: korvane_source_dir, korvane_binary_dir,
# korvane_bindir, korvane_pkglibdir (relative to the prefix),
# korvane_system_registry, korvane_with_programs.
#
# Registration: vekreg writes where it always does (KORVANE_REGISTRY when
# set, else /etc/korvane/registry.ini as root, the user's own file
# otherwise). Into a staging folder (DESTDIR) nothing is registered: the
# command to run on the target machine is printed instead.
set(bindir "${CMAKE_INSTALL_PREFIX}/${korvane_bindir}")
set(library "${CMAKE_INSTALL_PREFIX}/${korvane_pkglibdir}/libvek.so")

if(korvane_with_programs)
  set(system_registry "${korvane_system_registry}")
  set(generated "${korvane_binary_dir}/packaging")
  configure_file("${korvane_source_dir}/packaging/korvane-tunerhub.service.in"
                 "${generated}/korvane-tunerhub.service" @ONLY)
  configure_file("${korvane_source_dir}/packaging/korvane-tunerdesk.desktop.in"
                 "${generated}/korvane-tunerdesk.desktop" @ONLY)
  file(INSTALL "${generated}/korvane-tunerhub.service" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
  file(INSTALL "${generated}/korvane-tunerdesk.desktop" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
endif()

set(command "${bindir}/vekreg ${library}")
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Not registering the bus control in a staging folder (DESTDIR). On the target machine, "
                 "as root: KORVANE_REGISTRY=${korvane_system_registry} ${command}")
  return()
endif()
execute_process(COMMAND "${bindir}/vekreg" "${library}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Registering the bus control failed: ${error}\n"
                      "Install as root, or run: KORVANE_REGISTRY=<registry file> ${command}")
endif()
message(STATUS "${output}")
