# One interface target that carries the warning flags and project-wide definitions.
add_library(velmora_warnings INTERFACE)
target_compile_options(velmora_warnings INTERFACE
  -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  $<$<BOOL:${VELMORA_WERROR}>:-Werror>)
# Qt keywords clash with GStreamer's and with our own method names (emit).
target_compile_definitions(velmora_warnings INTERFACE QT_NO_KEYWORDS QT_NO_FOREACH)
# Every file compiles as threaded code (GStreamer's flags ask for it in some libraries only),
# so that the test programs' precompiled header, which reads _REENTRANT, suits them all.
target_compile_options(velmora_warnings INTERFACE -pthread)
if(VELMORA_SANITIZE)
  target_compile_options(velmora_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(velmora_warnings INTERFACE -fsanitize=address,undefined)
endif()
if(VELMORA_SANITIZE_THREAD)
  if(VELMORA_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
  endif()
  target_compile_options(velmora_warnings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(velmora_warnings INTERFACE -fsanitize=thread)
endif()

# Adds a GoogleTest executable and registers its tests with CTest under the given labels.
#   velmora_add_gtest(NAME name SOURCES ... LIBS ... LABELS ... [ENV ...] [TIMEOUT s])
include(GoogleTest)
function(velmora_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock velmora_warnings)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # Each test also carries its folder's name as a label, beside the feature labels it names.
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  if(NOT folder IN_LIST T_LABELS)
    list(APPEND T_LABELS ${folder})
  endif()
  # The case names say what each parameter is; gtest's printout of the value would only add bytes.
  gtest_discover_tests(${T_NAME} NO_PRETTY_VALUES PROPERTIES TIMEOUT ${T_TIMEOUT} DISCOVERY_TIMEOUT 60)
  # Discovery writes list-valued properties apart (only the first label or variable would
  # stay), so the labels and the environment are set after it, as whole lists.
  set(environment QT_QPA_PLATFORM=offscreen ${T_ENV})
  set(properties "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake")
  file(WRITE "${properties}"
    "foreach(test IN LISTS ${T_NAME}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${T_LABELS}\" ENVIRONMENT \"${environment}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties}")
endfunction()
