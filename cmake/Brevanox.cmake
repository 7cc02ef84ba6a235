# Our own code builds with warnings as errors; every module adds itself by folder.
set(BREVANOX_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# GCC 12 inlines std::string's copies at -O2 and above into memcpy calls it then misjudges
# (-Wrestrict, -Wstringop-overflow, -Wstringop-overread, -Warray-bounds from inside the standard
# library): no fault lies behind them, and the sanitizer build finds none.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND BREVANOX_WARNINGS -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread
       -Wno-array-bounds)
endif()
if(BREVANOX_WERROR)
  list(APPEND BREVANOX_WARNINGS -Werror)
endif()

# Adds the named subfolders of DIR that have a CMakeLists.txt.
function(brevanox_add_subdirectories dir)
  foreach(sub ${ARGN})
    if(EXISTS ${dir}/${sub}/CMakeLists.txt)
      add_subdirectory(${dir}/${sub})
    endif()
  endforeach()
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt.
function(brevanox_add_all_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# A static library from every .cpp of the current folder.
function(brevanox_folder_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${BREVANOX_WARNINGS})
endfunction()

# A GoogleTest program from every .cpp of the current folder, each test its own CTest case.
# The area of a test folder, for `ctest -L area`, and how long one of its cases may take.
function(brevanox_test_area out_labels out_timeout)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  set(timeout 60)
  if(rel MATCHES "^game/engine/render")
    set(labels render)
  elseif(rel MATCHES "^game/engine")
    set(labels engine)
  elseif(rel MATCHES "^game/app")
    set(labels app)
    set(timeout 600) # demonstration races load and run whole races from the sample disc
  elseif(rel MATCHES "^game/race")
    set(labels race)
    set(timeout 600) # whole races through the race harness
  elseif(rel MATCHES "^game/e2e")
    set(labels e2e)
    set(timeout 900) # whole races in real processes
  elseif(rel MATCHES "^platform")
    set(labels platform)
  elseif(rel MATCHES "^launcher")
    set(labels launcher)
  elseif(rel MATCHES "^controlpanel")
    set(labels panel)
  elseif(rel MATCHES "^game/presentation")
    set(labels presentation)
    set(timeout 180) # race frames through the race harness, the longest some 25 s on a loaded machine
  elseif(rel MATCHES "^game/frontend")
    set(labels frontend)
    set(timeout 120) # the front-end pack's death tests fork a child per rule
  elseif(rel MATCHES "^game/linkup")
    set(labels linkup) # link-up screens and messages between processes, a few seconds at most
  else()
    set(labels other)
  endif()
  # The card driver's programs are 32-bit and come from ddk_folder_tests (platform/ddk), which
  # labels them driver and gives them their time-out.
  set(${out_labels} ${labels} PARENT_SCOPE)
  set(${out_timeout} ${timeout} PARENT_SCOPE)
endfunction()

# ccache takes a precompiled header only when told to overlook the macros and time it may hide.
function(brevanox_pch_launcher name)
  if(BREVANOX_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_property(TARGET ${name} PROPERTY CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
                 CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endfunction()

# What every GoogleTest program of ours is compiled with; the shared precompiled header is only valid
# for programs whose flags are these.
function(brevanox_test_flags name)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${BREVANOX_WARNINGS})
  # _REENTRANT as SDL's flags give it to every program over the platform's host layer.
  target_compile_definitions(${name} PRIVATE BREVANOX_BUILD_DIR="${CMAKE_BINARY_DIR}"
                                             BREVANOX_SOURCE_DIR="${PROJECT_SOURCE_DIR}" _REENTRANT)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  brevanox_pch_launcher(${name})
  # Under the sanitizers the test files themselves compile unoptimised, in half the time: they only
  # call into the code under test, which keeps its optimisation, and the sanitizers check them as well.
  if(BREVANOX_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
endfunction()

# One precompiled header of GoogleTest, GoogleMock and the standard headers the tests use most, built
# once and taken by every test program: parsing them cost each test file some four seconds of a
# sanitizer build. Its own program only carries it.
option(BREVANOX_PCH "Precompile the headers every test program includes" ON)
function(brevanox_test_pch)
  if(NOT BREVANOX_PCH OR TARGET brevanox_test_pch)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(brevanox_test_pch ${PROJECT_SOURCE_DIR}/cmake/testpch.cpp)
  set_target_properties(brevanox_test_pch PROPERTIES EXCLUDE_FROM_ALL ON
                                                     RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/pch)
  brevanox_test_flags(brevanox_test_pch)
  target_precompile_headers(brevanox_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <set> <sstream> <string> <vector>)
endfunction()

# brevanox_folder_tests(NAME [LABEL area] LIBS lib... [SOURCES file...]): LABEL tags every case, so
# `ctest -L area` runs that area alone. SOURCES makes the program of those files of the folder alone,
# for a folder whose cases are split over several programs (which then run side by side).
function(brevanox_folder_tests name)
  cmake_parse_arguments(T "" "LABEL" "LIBS;SOURCES" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  if(T_SOURCES)
    list(TRANSFORM T_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  brevanox_test_flags(${name})
  if(TARGET brevanox_test_pch)
    target_precompile_headers(${name} REUSE_FROM brevanox_test_pch)
  endif()
  brevanox_test_area(labels timeout)
  if(T_LABEL)
    set(labels ${T_LABEL})
  endif()
  # The cases copy the sample disc the build wrote rather than writing it each (tools/makedisc).
  add_dependencies(${name} sample_disc)
  # Without the timings of an earlier run (a fresh build) CTest starts the cases by their cost, so the
  # whole races, the areas with the longest time-outs, start first rather than last.
  math(EXPR cost "${timeout} / 60")
  set(properties TIMEOUT ${timeout} COST ${cost} LABELS ${labels}
                 ENVIRONMENT BREVANOX_SAMPLE_DISC=${CMAKE_BINARY_DIR}/sample-disc)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# Fails the configuration when a .cpp of the current folder is in none of the programs named: a
# folder split over several programs must not leave a new test file out of all of them.
function(brevanox_check_folder_split)
  file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(taken)
  foreach(target ${ARGN})
    get_target_property(files ${target} SOURCES)
    foreach(f ${files})
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${f})
      list(APPEND taken ${rel})
    endforeach()
  endforeach()
  foreach(f ${sources})
    if(NOT f IN_LIST taken)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${f} is in no test program of this folder")
    endif()
  endforeach()
endfunction()
