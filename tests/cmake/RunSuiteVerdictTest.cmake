# scripts/run-suite.sh on made-up projects: tests that are not GoogleTest programs, so that every one of them runs
# through CTest (a test that skips itself is skipped, not failed, and one that could not run at all is failed), and a
# stand-in GoogleTest program whose test fails when its process repeats it.
#     cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch folder> -P RunSuiteVerdictTest.cmake
cmake_minimum_required(VERSION 3.25)

# run_suite(<name> <tests> <expected summary> <expected to pass>): <tests> is CMake code adding the project's tests.
function(run_suite name tests expected expectPass)
    set(project ${WORK_DIR}/${name})
    file(REMOVE_RECURSE ${project})
    file(MAKE_DIRECTORY ${project})
    file(WRITE ${project}/CMakeLists.txt
        "cmake_minimum_required(VERSION 3.25)\nproject(${name} NONE)\nenable_testing()\n${tests}\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${name}: the project did not configure: ${errors}")
    endif()
    # The rounds are the script's default whatever the calling suite asked for, so the leaky program is repeated.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DF_TEST_UNIT_ROUNDS=2
        bash ${SOURCE_DIR}/scripts/run-suite.sh ${project}/build
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    file(STRINGS ${project}/build/Testing/whole/summary.txt summary)
    if(NOT summary STREQUAL "suite: ${expected}")
        message(SEND_ERROR "${name}: expected 'suite: ${expected}', found '${summary}'\n${output}")
    endif()
    if(expectPass AND NOT status EQUAL 0)
        message(SEND_ERROR "${name}: the suite failed (${status}) with nothing failing\n${output}")
    elseif(NOT expectPass AND status EQUAL 0)
        message(SEND_ERROR "${name}: the suite passed with tests failing\n${output}")
    endif()
endfunction()

set(passing [=[
add_test(NAME passes COMMAND ${CMAKE_COMMAND} -E true)
add_test(NAME skipsByCode COMMAND ${CMAKE_COMMAND} -E false)
set_tests_properties(skipsByCode PROPERTIES SKIP_RETURN_CODE 1)
add_test(NAME skipsLikeGoogleTest COMMAND ${CMAKE_COMMAND} -E echo "[  SKIPPED ] Suite.Test")
set_tests_properties(skipsLikeGoogleTest PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME switchedOff COMMAND ${CMAKE_COMMAND} -E true)
set_tests_properties(switchedOff PROPERTIES DISABLED ON)
]=])
run_suite(skipsOnly "${passing}" "1 passed, 0 failed, 3 skipped" TRUE)

set(failing [=[
add_test(NAME fails COMMAND ${CMAKE_COMMAND} -E false)
add_test(NAME notBuilt COMMAND ${CMAKE_BINARY_DIR}/no_such_program)
add_test(NAME setsUp COMMAND ${CMAKE_COMMAND} -E false)
set_tests_properties(setsUp PROPERTIES FIXTURES_SETUP world)
add_test(NAME needsTheSetUp COMMAND ${CMAKE_COMMAND} -E true)
set_tests_properties(needsTheSetUp PROPERTIES FIXTURES_REQUIRED world)
]=])
run_suite(failures "${passing}${failing}" "1 passed, 4 failed, 3 skipped" FALSE)

# A GoogleTest program whose one test passes in a process of its own and fails when the process repeats it, as a test
# that leaves state behind does: its program fails whole when it is labelled as unit tests, which run twice over
# (the test alone then passes through CTest), and passes when it is labelled as program tests, which run once.
set(leaky ${WORK_DIR}/leaky)
file(WRITE ${leaky} [=[#!/usr/bin/env bash
repeat=1
xml=
for argument in "$@"; do
    case $argument in
        --gtest_repeat=*) repeat=${argument#*=} ;;
        --gtest_output=xml:*) xml=${argument#--gtest_output=xml:} ;;
    esac
done
[ "$repeat" -eq 1 ] || exit 1
[ -z "$xml" ] || echo '<testcase name="once" status="run" result="completed" classname="Leaky" />' >"$xml"
]=])
file(CHMOD ${leaky} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
foreach(label unit smoke)
    set(leakyTest "add_test(NAME Leaky.once COMMAND ${leaky} \"--gtest_filter=Leaky.once\" \"--gtest_also_run_disabled_tests\")
set_tests_properties(Leaky.once PROPERTIES LABELS ${label})")
    if(label STREQUAL "unit")
        run_suite(leaky${label} "${leakyTest}" "1 passed, 1 failed, 0 skipped" FALSE)
    else()
        run_suite(leaky${label} "${leakyTest}" "1 passed, 0 failed, 0 skipped" TRUE)
    endif()
endforeach()
