# The layers of the game, bottom first, as the build links them (docs/architecture.md draws them). Each layer is one
# or more top-level folders, and a folder holds one layer. A folder links and includes only folders of lower layers:
# never one above it, never a neighbour on its own layer. Each folder of the tree that builds a library or a program
# must be placed here; tests/, bench/, fuzz/, tools/ and content/ stand outside the layers and may link anything.
set(DF_LAYERS
    "platform"
    "messages d3d8driver"
    "settings aiengine"
    "control kf2 shareddb curves aibehaviours"
    "animationmessages"
    "leveldb"
    "levelimport"
    "runtime"
    "audio"
    "effects"
    "camerainterface"
    "weapons"
    "scripting"
    "characters levelitems"
    "projectiles"
    "player"
    "cameras"
    "level"
    "ai"
    "modes"
    "gamemode hud menus app"
    "program"
)
set(DF_OUTSIDE_LAYERS tests bench fuzz tools content)

# df_layer_of(<out> <folder> <layers...>): the folder's layer (0 at the bottom), or -1 when it has none.
function(df_layer_of out folder)
    set(rank 0)
    foreach(layer IN LISTS ARGN)
        string(REPLACE " " ";" folders "${layer}")
        if(folder IN_LIST folders)
            set(${out} ${rank} PARENT_SCOPE)
            return()
        endif()
        math(EXPR rank "${rank} + 1")
    endforeach()
    set(${out} -1 PARENT_SCOPE)
endfunction()

# df_layer_violations(<out> LAYERS <layer...> LINKS <from>><to>...): the texts of the links that break the order.
# Kept apart from the walk over the targets so that the rule itself can be run on made-up links.
function(df_layer_violations out)
    cmake_parse_arguments(ARG "" "" "LAYERS;LINKS" ${ARGN})
    set(found "")
    foreach(link IN LISTS ARG_LINKS)
        string(REPLACE ">" ";" ends "${link}")
        list(GET ends 0 from)
        list(GET ends 1 to)
        df_layer_of(fromRank ${from} ${ARG_LAYERS})
        df_layer_of(toRank ${to} ${ARG_LAYERS})
        if(fromRank EQUAL -1)
            list(APPEND found "${from}/ has no layer")
        elseif(from STREQUAL to)
            continue()
        elseif(toRank EQUAL -1)
            list(APPEND found "${from}/ links ${to}/, which has no layer")
        elseif(toRank EQUAL fromRank)
            list(APPEND found "${from}/ links ${to}/ on its own layer")
        elseif(toRank GREATER fromRank)
            list(APPEND found "${from}/ links ${to}/ above it")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES found)
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# df_include_violations(<out> ROOT <dir> LAYERS <layer...>): the texts of the includes of the game's code that break
# the order. Every header and source under a folder of the layers is read; an include "folder/..." whose first folder
# is a folder of the tree counts as a link from the including file's folder to that one, under the rule of
# df_layer_violations. So a header used without a link is caught too, and so is the game's code reaching into
# tests/, tools/ or the like, which stand outside the layers.
function(df_include_violations out)
    cmake_parse_arguments(ARG "" "ROOT" "LAYERS" ${ARGN})
    set(found "")
    set(includeLine "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/([^\"]*)\"")
    foreach(layer IN LISTS ARG_LAYERS)
        string(REPLACE " " ";" folders "${layer}")
        foreach(folder IN LISTS folders)
            file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${ARG_ROOT}
                ${ARG_ROOT}/${folder}/*.h ${ARG_ROOT}/${folder}/*.cpp)
            foreach(file IN LISTS files)
                file(STRINGS ${ARG_ROOT}/${file} lines REGEX "${includeLine}")
                foreach(line IN LISTS lines)
                    string(REGEX MATCH "${includeLine}" included "${line}")
                    set(to ${CMAKE_MATCH_1})
                    if(NOT IS_DIRECTORY ${ARG_ROOT}/${to})
                        continue()
                    endif()
                    df_layer_violations(broken LAYERS ${ARG_LAYERS} LINKS "${folder}>${to}")
                    string(REPLACE "/ links " "/ includes " broken "${broken}")
                    if(broken)
                        list(APPEND found "${file} includes \"${to}/${CMAKE_MATCH_2}\": ${broken}")
                    endif()
                endforeach()
            endforeach()
        endforeach()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(df_collect_targets out dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        df_collect_targets(subTargets ${sub})
        list(APPEND targets ${subTargets})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The top-level folder a target of ours is declared in.
function(df_target_folder out target)
    get_target_property(aliased ${target} ALIASED_TARGET)
    if(aliased)
        set(target ${aliased})
    endif()
    get_target_property(sourceDir ${target} SOURCE_DIR)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${sourceDir})
    string(REGEX REPLACE "/.*" "" folder "${relative}")
    set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# Walks every target and every include of the tree and fails the configuration on what breaks the order.
function(df_check_layers)
    df_collect_targets(targets ${CMAKE_SOURCE_DIR})
    set(links "")
    foreach(target IN LISTS targets)
        df_target_folder(from ${target})
        if(from STREQUAL "" OR from IN_LIST DF_OUTSIDE_LAYERS)
            continue()
        endif()
        get_target_property(direct ${target} LINK_LIBRARIES)
        get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
        # Generator expressions such as $<LINK_LIBRARY:WHOLE_ARCHIVE,df_modes> name our targets inside them.
        string(REGEX MATCHALL "df(::|_)[A-Za-z0-9_]+" names "${direct};${interface}")
        set(linksHere "${from}>${from}")
        foreach(name IN LISTS names)
            if(TARGET ${name})
                get_target_property(imported ${name} IMPORTED)
                df_target_folder(to ${name})
                # The build settings every target takes (warnings, include root) live at the top, in no folder.
                if(NOT imported AND NOT to STREQUAL "")
                    list(APPEND linksHere "${from}>${to}")
                endif()
            endif()
        endforeach()
        list(APPEND links ${linksHere})
    endforeach()
    list(REMOVE_DUPLICATES links)
    df_layer_violations(violations LAYERS ${DF_LAYERS} LINKS ${links})
    df_include_violations(includes ROOT ${CMAKE_SOURCE_DIR} LAYERS ${DF_LAYERS})
    list(APPEND violations ${includes})
    if(violations)
        list(JOIN violations "\n  " text)
        message(FATAL_ERROR "The folders break the layer order of cmake/DuskfallLayers.cmake:\n  ${text}")
    endif()
endfunction()

# Included from the top CMakeLists.txt after every folder: the check runs with each configuration, so CI fails on a
# wrong link or include before it builds anything. Run as a script (the test of the rule), it only defines the functions.
if(NOT CMAKE_SCRIPT_MODE_FILE)
    df_check_layers()
endif()
