# Build settings shared by every target of the project.

# Assertions stay on in every build type: CMake's defaults put NDEBUG in every optimised configuration, not
# only Release.
foreach(lang C CXX)
    foreach(config RELEASE RELWITHDEBINFO MINSIZEREL DEBUG)
        string(REGEX REPLACE "(^| )[-/]DNDEBUG( |$)" " " CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
endforeach()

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
    # Coverage for every library, not only the fuzzer's own entry file; the fuzzers add the driver itself.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# df_add_tests(<name> SOURCES ... LIBS ... [LABELS label]): one GoogleTest program registered with CTest, its tests
# labelled "unit" unless another label is given (the program tests are "smoke").
function(df_add_tests name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} df::test_support GTest::gtest_main GTest::gmock df::warnings)
    # One label per program: the discovered tests take their properties as a flat list, which splits a list value.
    set(label unit)
    if(ARG_LABELS)
        set(label ${ARG_LABELS})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${label})
endfunction()
