# The layer rule on made-up links and includes, and the real order's shape. Each link case is "<links>|<expected
# violations>", links ("from>to") separated by spaces and violations by "&". Run with
#     cmake -DWORK_DIR=<scratch folder> -P LayerCheckTest.cmake
# any mismatch fails the run.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/DuskfallLayers.cmake)

set(layers "low" "mid other" "high")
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

# Includes on a made-up tree: the including file's folder against the included one; an include whose first folder is
# no folder of the tree (a platform header by its own name, a library's "sub/header.h") is left alone.
set(tree ${WORK_DIR}/include-tree)
file(REMOVE_RECURSE ${tree})
file(WRITE ${tree}/low/Low.h "#pragma once\n#include \"mid/Mid.h\"\n#include <other/Angle.h>\n")
file(WRITE ${tree}/low/Low.cpp "#include \"low/Low.h\"\n  #  include \"sub/Vendor.h\"\n")
file(WRITE ${tree}/mid/Mid.cpp "#include \"low/Low.h\"\n#include \"other/Other.h\"\n#include \"tests/Fake.h\"\n")
file(WRITE ${tree}/other/Other.h "#pragma once\n")
file(WRITE ${tree}/high/deep/High.cpp "#include \"mid/Mid.h\"\n#include \"low/Low.h\"\n")
file(WRITE ${tree}/tests/Fake.h "#include \"high/deep/High.h\"\n")
df_include_violations(found ROOT ${tree} LAYERS ${layers})
list(SORT found)
set(expected
    "low/Low.h includes \"mid/Mid.h\": low/ includes mid/ above it"
    "mid/Mid.cpp includes \"other/Other.h\": mid/ includes other/ on its own layer"
    "mid/Mid.cpp includes \"tests/Fake.h\": mid/ includes tests/, which has no layer"
)
if(NOT "${found}" STREQUAL "${expected}")
    message(SEND_ERROR "includes: expected '${expected}', found '${found}'")
endif()

# The real order: settings below everything of the game that reads them, the shell beside the modes' users and
# under the program, and the real tree free of includes against it.
df_layer_of(programRank program ${DF_LAYERS})
df_layer_of(appRank app ${DF_LAYERS})
df_layer_of(modesRank modes ${DF_LAYERS})
df_layer_of(gamemodeRank gamemode ${DF_LAYERS})
df_layer_of(settingsRank settings ${DF_LAYERS})
df_layer_of(controlRank control ${DF_LAYERS})
if(NOT programRank GREATER appRank OR NOT appRank GREATER modesRank OR NOT appRank EQUAL gamemodeRank)
    message(SEND_ERROR "the layers must put modes/ below app/, beside gamemode/, below program/")
endif()
if(NOT settingsRank LESS controlRank)
    message(SEND_ERROR "the layers must put settings/ below control/ and the rest of the game")
endif()
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
df_include_violations(found ROOT ${root} LAYERS ${DF_LAYERS})
if(found)
    list(JOIN found "\n  " text)
    message(SEND_ERROR "the tree's includes break the order:\n  ${text}")
endif()
