# One interface target that carries the warning flags and project-wide definitions.
add_library(velmora_warnings INTERFACE)
target_compile_options(velmora_warnings INTERFACE
  -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  $<$<BOOL:${VELMORA_WERROR}>:-Werror>)
# Qt keywords clash with GStreamer's and with our own method names (emit).
target_compile_definitions(velmora_warnings INTERFACE QT_NO_KEYWORDS QT_NO_FOREACH)
if(VELMORA_SANITIZE)
  target_compile_options(velmora_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(velmora_warnings INTERFACE -fsanitize=address,undefined)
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
  # A list inside PROPERTIES must keep its separators escaped, or only the first label stays.
  string(REPLACE ";" "\\;" labels "${T_LABELS}")
  string(REPLACE ";" "\\;" environment "QT_QPA_PLATFORM=offscreen;${T_ENV}")
  gtest_discover_tests(${T_NAME}
    PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "${environment}"
    DISCOVERY_TIMEOUT 60)
endfunction()
