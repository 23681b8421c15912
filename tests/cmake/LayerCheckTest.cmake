# The layer rule on made-up links: each case is "<links>|<expected violations>", links ("from>to") separated by
# spaces and violations by "&". Run with cmake -P; any mismatch fails the run.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DuskfallLayers.cmake)

set(layers "low" "mid other" "mid/sub" "high")
set(cases
    "mid>low high>mid high>low|"
    "low>low mid>mid|"
    "low>mid|low/ links mid/ above it"
    "low>high mid>high|low/ links high/ above it&mid/ links high/ above it"
    "mid>other|mid/ links other/ on its own layer"
    "stray>low|stray/ has no layer"
    "stray>stray|stray/ has no layer"
    "high>stray|high/ links stray/, which has no layer"
    "low>mid low>mid|low/ links mid/ above it"
    "mid/sub>mid high>mid/sub|"
    "mid/sub>high|mid/sub/ links high/ above it"
)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 links)
    list(LENGTH parts count)
    set(expected "")
    if(count GREATER 1)
        list(GET parts 1 expected)
        string(REPLACE "&" ";" expected "${expected}")
    endif()
    string(REPLACE " " ";" links "${links}")
    df_layer_violations(found LAYERS ${layers} LINKS ${links})
    if(NOT "${found}" STREQUAL "${expected}")
        message(SEND_ERROR "links '${links}': expected '${expected}', found '${found}'")
    endif()
endforeach()

# The real order must place every folder that builds a target, and the program on top of the game.
df_layer_of(programRank program ${DF_LAYERS})
df_layer_of(appRank app ${DF_LAYERS})
df_layer_of(modesRank modes ${DF_LAYERS})
if(NOT programRank GREATER modesRank OR NOT modesRank GREATER appRank)
    message(SEND_ERROR "the layers must put app/ below modes/ below program/")
endif()
