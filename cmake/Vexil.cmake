# SPDX-License-Identifier: GPL-3.0-or-later
# Shared build settings and the helpers every folder uses to declare its targets.

add_library(vexil_warnings INTERFACE)
target_compile_options(vexil_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                       -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 at -O3 reports a false -Wrestrict inside std::string's operator+ (its bug 105329).
  target_compile_options(vexil_warnings INTERFACE -Wno-restrict)
endif()
if(VEXIL_WERROR)
  target_compile_options(vexil_warnings INTERFACE -Werror)
endif()

if(VEXIL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VEXIL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(VEXIL_FUZZ)
  # Every library is instrumented for coverage; only the fuzz targets link the fuzzer's main.
  # Files the targets run but do not explore are built without it (link/CMakeLists.txt).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# vexil_library(NAME [DEPS lib...]) — a static library from the *.cpp files of the current folder.
function(vexil_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT sources)
    # A layer that has no code yet still gives its dependents the include path.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vexil_warnings)
endfunction()

# vexil_executable(NAME SOURCES... [DEPS lib...]) — a program in build/bin.
function(vexil_executable name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vexil_warnings)
endfunction()

# vexil_test(NAME [DEPS lib...]) — one GoogleTest program from the *.cpp files of the current folder.
function(vexil_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vexil_test_support GTest::gtest GTest::gmock
                        GTest::gtest_main vexil_warnings)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "VEXIL_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

# A part left out for want of a Debian package says so; the build then configures again after
# the next package installation (./test.sh installs the test tools), so that it comes back.
function(vexil_left_out what part)
  message(STATUS "${what} not found: ${part} are not built (scripts/setup-deps.sh test installs it)")
  if(EXISTS /var/lib/dpkg/status)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                              /var/lib/dpkg/status)
  endif()
endfunction()
