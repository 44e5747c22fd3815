# Precompiled headers: the Qt, coroutine and test headers nearly every file includes are
# parsed once per library, and once for all test programs, instead of once per file. The
# headers are in cmake/pch.
#   velmora_precompile_headers(<target> core|widgets|gst|test)
#
# GCC takes a precompiled header only in a compilation with the same code model and every
# macro it was built with (and none it reads, such as QT_NO_KEYWORDS, defined otherwise). So
# a library builds its own, and the test programs share one built by an empty program that
# links only the test main: each test adds macros of its own (its Qt modules, its folders),
# never fewer. -Winvalid-pch (an error in the presets) stops the build if one is refused.
option(VELMORA_PRECOMPILE_HEADERS "Precompile the common Qt, coroutine and test headers" ON)

function(velmora_precompile_headers target kind)
  if(NOT VELMORA_PRECOMPILE_HEADERS)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${kind}.h>")
endfunction()

# Every program under <folder> that links the test main (tests, benchmarks, test helpers)
# shares the test programs' header, so that a new test folder needs nothing of its own.
function(velmora_precompile_test_programs folder)
  if(NOT VELMORA_PRECOMPILE_HEADERS)
    return()
  endif()
  if(NOT TARGET velmora_test_pch_host)
    add_executable(velmora_test_pch_host ${PROJECT_SOURCE_DIR}/cmake/pch/test_host.cpp)
    target_link_libraries(velmora_test_pch_host PRIVATE velmora_test_main velmora_warnings)
    velmora_precompile_headers(velmora_test_pch_host test)
  endif()
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND "velmora_test_main" IN_LIST libraries AND "velmora_warnings" IN_LIST libraries)
      target_precompile_headers(${target} REUSE_FROM velmora_test_pch_host)
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder ${subfolders})
    velmora_precompile_test_programs(${subfolder})
  endforeach()
endfunction()

# ccache caches compilations that use a precompiled header only with these sloppiness
# settings (the header's own macros and build time, and a header that was just written);
# the launcher passes them on without touching the user's ccache configuration.
foreach(lang C CXX)
  if(CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "ccache" AND VELMORA_PRECOMPILE_HEADERS
     AND NOT CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "CCACHE_SLOPPINESS")
    set(CMAKE_${lang}_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${CMAKE_${lang}_COMPILER_LAUNCHER})
  endif()
endforeach()
