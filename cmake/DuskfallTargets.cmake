# Build settings shared by every target of the project.

# Assertions stay on in every build type: CMake's defaults put NDEBUG in every optimised configuration, not
# only Release.
foreach(lang C CXX)
    foreach(config RELEASE RELWITHDEBINFO MINSIZEREL DEBUG)
        string(REGEX REPLACE "(^| )[-/]DNDEBUG( |$)" " " CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
endforeach()

# Unity builds: most of a unit's compile time goes to the headers it includes (the standard library, GoogleTest,
# the message templates), so each target compiles as one unit (CMAKE_UNITY_BUILD_BATCH_SIZE 0 unless given),
# paying for those headers once. Batches of eight cost GCC half as much again over the whole build; clang, whose
# test programs take their headers precompiled, gains little either way. A file that cannot share a unit with its
# neighbours (it defines a third-party library's implementation macros; a name of its own clashes with theirs; or
# programs that link it alone out of its archive must not take in what its neighbours call) stays on its own, with
# its reason, in its folder's CMakeLists.txt:
#     set_source_files_properties(File.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Any batch size of one's own (-DCMAKE_UNITY_BUILD_BATCH_SIZE=8) rebuilds less when one file changes.
if(NOT DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 0)
endif()
set(CMAKE_UNITY_BUILD ${DF_UNITY_BUILD})

# The linker: the test, fuzz and benchmark programs are many, each linking much of the game, and lld links them
# several times faster than the default one (scripts/setup.sh installs it).
set(df_linker "${DF_LINKER}")
if(df_linker STREQUAL "")
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld" DF_LINKER_LLD_WORKS)
    if(DF_LINKER_LLD_WORKS)
        set(df_linker lld)
    endif()
endif()
if(NOT df_linker STREQUAL "")
    add_link_options(-fuse-ld=${df_linker})
endif()

# -Wall -Wextra for our own code only; linked PRIVATE so they never reach a consumer's flags.
add_library(df_warnings INTERFACE)
target_compile_options(df_warnings INTERFACE -Wall -Wextra)
if(DF_WERROR)
    target_compile_options(df_warnings INTERFACE -Werror)
endif()
add_library(df::warnings ALIAS df_warnings)

# The repository root is the include root for "folder/Header.h" includes.
add_library(df_root_includes INTERFACE)
target_include_directories(df_root_includes INTERFACE ${CMAKE_SOURCE_DIR})
add_library(df::root_includes ALIAS df_root_includes)

if(DF_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(DF_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "DF_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    # Coverage for every library, not only the fuzzer's own entry file; the fuzzers add the driver itself. The
    # tests take it off their own folder (tests/CMakeLists.txt).
    set(DF_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
    add_compile_options(${DF_FUZZ_COVERAGE})
endif()

# df_add_tests(<name> SOURCES ... LIBS ... [LABELS label]): one GoogleTest program registered with CTest, its tests
# labelled "unit" unless another label is given (the program tests are "smoke").
function(df_add_tests name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} df::test_support GTest::gtest_main GTest::gmock df::warnings)
    if(TARGET df_test_headers)
        target_precompile_headers(${name} REUSE_FROM df_test_headers)
    endif()
    # One label per program: the discovered tests take their properties as a flat list, which splits a list value.
    set(label unit)
    if(ARG_LABELS)
        set(label ${ARG_LABELS})
    endif()
    # CTest names a test as GoogleTest does (Suite.Test/0, not the parameter's printed bytes), so that the whole
    # runs of scripts/run-suite.sh find each CTest test in a program's results.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_TYPES NO_PRETTY_VALUES PROPERTIES LABELS ${label})
endfunction()
