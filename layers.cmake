# Checks that every quoted include names its folder from the repository root and that no folder
# includes a layer above it. The layers, each using only those below it:
#   ui -> sources -> shell -> join/command -> join/copy -> join/platform
#   cli -> join/command
# A folder belongs to the layer of its longest listed prefix (join/platform/posix is in
# join/platform). A folder that holds a target's sources but no layer fails the check.
cmake_minimum_required(VERSION 3.25)
# Run as: cmake -DROOT=<repository root> -DFOLDERS=<file listing the targets' folders> -P layers.cmake
# A cycle needs an include against this order, so a cycle fails here too.

set(join "join/command;join/copy;join/platform")
# Each layer and the layers its includes may name (besides itself).
set(uses_join/platform "")
set(uses_join/copy "join/platform")
set(uses_join/command "join/copy;join/platform")
set(uses_shell "${join}")
set(uses_sources "shell;${join}")
set(uses_ui "sources;shell;${join}")
set(uses_app "ui;sources;shell;${join}")
set(uses_cli "${join}")
set(uses_bench "ui;sources;shell;${join}")
set(uses_tests/engine "tests/support;cli;${join}")
set(uses_tests/fuzz "${join}")
set(uses_tests/support "ui;sources;shell;${join}")
set(uses_tests/window "tests/support;ui;sources;shell;${join}")
set(layers join/platform join/copy join/command shell sources ui app cli bench tests/engine
    tests/fuzz tests/support tests/window)

# The layer of a folder (relative to ROOT), or "" when it has none.
function(layer_of folder out)
    set(found "")
    foreach(layer IN LISTS layers)
        string(FIND "${folder}/" "${layer}/" at)
        string(LENGTH "${layer}" n)
        string(LENGTH "${found}" best)
        if(at EQUAL 0 AND n GREATER best)
            set(found "${layer}")
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

file(STRINGS "${FOLDERS}" target_folders)
set(files "")
set(problems "")
foreach(folder IN LISTS target_folders)
    layer_of("${folder}" layer)
    if(layer STREQUAL "")
        list(APPEND problems "${folder}/: a folder of the build that has no place in the layer order")
    endif()
    file(GLOB_RECURSE found "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    list(APPEND files ${found})
endforeach()
list(REMOVE_DUPLICATES files)

foreach(file IN LISTS files)
    file(RELATIVE_PATH shown "${ROOT}" "${file}")
    get_filename_component(folder "${shown}" DIRECTORY)
    layer_of("${folder}" layer)
    if(layer STREQUAL "")
        list(APPEND problems "${shown}: a folder that has no place in the layer order")
        continue()
    endif()
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
        if(included MATCHES "\\.moc$")
            continue() # made by moc in the build folder
        endif()
        get_filename_component(included_folder "${included}" DIRECTORY)
        layer_of("${included_folder}" included_layer)
        if(included_folder STREQUAL "")
            list(APPEND problems "${shown}: \"${included}\" does not name its folder")
        elseif(NOT included_layer STREQUAL layer AND NOT included_layer IN_LIST uses_${layer})
            list(APPEND problems "${shown}: ${layer}/ may not include \"${included}\"")
        endif()
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Includes against the layer order:\n  ${text}")
endif()
