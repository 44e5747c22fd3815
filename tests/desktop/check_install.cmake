# Installs the build into a scratch prefix and checks what a user's desktop relies on:
# the program (which answers --help and --version without a display and loads no call
# library at start-up), its assets, the applications-menu entry and the icon that entry names.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${result}")
endif()

foreach(path bin/velmora share/velmora/assets/.env share/velmora/assets/tray_icon.png
             share/applications/velmora.desktop share/icons/hicolor/128x128/apps/velmora.png)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()

file(READ "${PREFIX}/share/applications/velmora.desktop" entry)
foreach(line "Name=Velmora" "Exec=velmora" "Icon=velmora" "Type=Application")
  if(NOT entry MATCHES "\n${line}\n")
    message(FATAL_ERROR "the menu entry lacks ${line}")
  endif()
endforeach()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} "${PREFIX}/share/applications/velmora.desktop" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate rejects the menu entry")
  endif()
endif()

# No display: the informational options must not need one.
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY "${PREFIX}/bin/velmora" --version
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "^velmora [0-9]+\\.[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "--version: status ${result}, output '${out}' '${err}'")
endif()
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY "${PREFIX}/bin/velmora" --help
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "Usage: .*velmora" OR NOT out MATCHES "--version")
  message(FATAL_ERROR "--help: status ${result}, output '${out}' '${err}'")
endif()

# A call's libraries (WebRTC, SDP, ICE and the TLS, HTTP and XML stacks under them) are
# opened when the first call starts: the program must not load them at start-up.
execute_process(COMMAND ldd "${PREFIX}/bin/velmora" RESULT_VARIABLE result OUTPUT_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd could not list the program's libraries: ${result}")
endif()
foreach(library libgstwebrtc-1.0 libgstsdp-1.0 libnice)
  if(out MATCHES "${library}\\.so")
    message(FATAL_ERROR "the program loads ${library} at start-up")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
