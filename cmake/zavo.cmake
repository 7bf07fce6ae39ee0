# Helpers shared by every folder's CMakeLists.txt.

# zavo_library(NAME SOURCES ... [DEPS ...]) — one folder, one library, named zavo_<NAME>.
function(zavo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(zavo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(zavo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zavo_${name} PUBLIC ${ARG_DEPS})
endfunction()

# Adds the listed subdirectories in the given order. A listed folder without a CMakeLists.txt is
# named in the configure output and skipped.
function(zavo_add_existing_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    else()
      file(RELATIVE_PATH listed ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      message(STATUS "${listed}: skipped (no CMakeLists.txt there)")
    endif()
  endforeach()
endfunction()

# zavo_test_labels(OUT [LABEL...]) — the labels of a test defined in the calling folder: the name
# of its folder under tests/ first, then the given ones (a test of tests/mapping labelled
# "session" carries "mapping;session"), each once.
function(zavo_test_labels out)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${relative}")
  set(labels ${folder} ${ARGN})
  list(REMOVE_DUPLICATES labels)
  set(${out} "${labels}" PARENT_SCOPE)
endfunction()

if(BUILD_TESTING AND NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  include(GoogleTest)
elseif(BUILD_TESTING AND EXISTS /usr/src/googletest/CMakeLists.txt)
  # The Windows build compiles GoogleTest from Debian's sources for the tests that run under Wine.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -w)
  endforeach()
endif()

# zavo_test(NAME LABEL label... [PREFIX prefix] SOURCES ... [DEPS ...] [WINE | WINDOWS_ONLY]
#           [XVFB] [IDLE Suite.Case...])
# — a GoogleTest executable whose cases become CTest tests labelled with their folder under
# tests/ and the labels, their names starting with the prefix when one is given; the IDLE cases,
# which measure on real time that a thread stays asleep, are labelled "idle" besides. Native
# builds only, unless: WINE also builds it in the Windows build, where the whole executable is
# one CTest test run under Wine (labels the folder, "wine" and the label); WINDOWS_ONLY builds it
# there alone. XVFB runs it there on a display of its own, for cases that make windows.
function(zavo_test name)
  cmake_parse_arguments(ARG "WINE;WINDOWS_ONLY;XVFB" "PREFIX" "LABEL;SOURCES;DEPS;IDLE" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    if((ARG_WINE OR ARG_WINDOWS_ONLY) AND TARGET GTest::gtest)
      add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/gtest_wmain.cpp)
      target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
      target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
      # XVFB: the cases make windows, which Wine delivers messages to only on a display.
      set(display)
      if(ARG_XVFB)
        set(display --display)
      endif()
      add_test(NAME ${name}
        COMMAND bash -c [=["$@" || echo "[  FAILED  ] the program exited with status $?"]=] wine
                bash ${PROJECT_SOURCE_DIR}/tools/wine-run --timeout 300 ${display}
                $<TARGET_FILE:${name}> --gtest_brief=1)
      # Every Wine test shares one prefix, so one Windows session and its named objects: they
      # run one at a time, or one test's listener would answer another's "not running" check.
      # Wine may report a crashed program as a clean exit: pass only on GoogleTest's own
      # closing summary, and fail on any failed case. With the summary deciding, CTest looks at
      # no exit status: a program that ends with a failing one after its summary says so in a
      # failed line of its own.
      zavo_test_labels(labels wine ${ARG_LABEL})
      set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600
        RESOURCE_LOCK wine-session
        PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?"
        FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
    endif()
    return()
  endif()
  if(ARG_WINDOWS_ONLY)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${ARG_PREFIX}"
    TEST_LIST ${name}_cases
    PROPERTIES TIMEOUT 300
    EXTRA_ARGS --gtest_brief=1)
  # The discovery hands its properties on as one flat list, so a list of labels would come
  # apart: an include file of this executable's own, which CTest reads after the discovery's,
  # labels every case found (and the IDLE cases once more, with "idle").
  zavo_test_labels(labels ${ARG_LABEL})
  set(script "foreach(case IN LISTS ${name}_cases)\n"
             "  set_tests_properties(\"\${case}\" PROPERTIES LABELS [==[${labels}]==])\n"
             "endforeach()\n")
  foreach(case ${ARG_IDLE})
    string(APPEND script
      "set_tests_properties([==[${ARG_PREFIX}${case}]==] PROPERTIES LABELS [==[${labels};idle]==])\n")
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake ${script})
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
endfunction()

# zavo_wine_test(NAME LABEL label SCRIPT script [ARGS args...] [DEPENDS targets...]) — a shell
# script that drives Windows programs of the cross build under Wine. The script gets the build
# folder and the source folder as its first two arguments, then ARGS.
function(zavo_wine_test name)
  cmake_parse_arguments(ARG "" "LABEL;SCRIPT" "ARGS;DEPENDS" ${ARGN})
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND bash ${ARG_SCRIPT} ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${ARG_ARGS})
  zavo_test_labels(labels wine ${ARG_LABEL})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600
    RESOURCE_LOCK wine-session)
endfunction()
