# Checks that every quoted include names its folder from the repository root and that no folder
# includes a folder above it. The window's folders are layers, each using only those below it:
#   ui -> sources -> shell -> join
cmake_minimum_required(VERSION 3.25)
# Run as: cmake -DROOT=<repository root> -P layers.cmake
# A cycle needs an include against this order, so a cycle fails here too.

# Each folder and the folders its includes may name (besides itself).
set(uses_join "")
set(uses_shell "join")
set(uses_sources "shell;join")
set(uses_ui "sources;shell;join")
set(uses_app "ui;sources;shell;join")
set(uses_cli "join")
set(uses_bench "ui;sources;shell;join")
set(uses_tests/engine "tests/support;cli;join")
set(uses_tests/fuzz "join")
set(uses_tests/support "ui;sources;shell;join")
set(uses_tests/window "tests/support;ui;sources;shell;join")

set(folders join shell sources ui app cli bench tests/engine tests/fuzz tests/support tests/window)
set(problems "")
foreach(folder IN LISTS folders)
    file(GLOB sources_of_folder "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(file IN LISTS sources_of_folder)
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
            if(included MATCHES "\\.moc$")
                continue() # made by moc in the build folder
            endif()
            get_filename_component(included_folder "${included}" DIRECTORY)
            file(RELATIVE_PATH shown "${ROOT}" "${file}")
            if(included_folder STREQUAL "")
                list(APPEND problems "${shown}: \"${included}\" does not name its folder")
            elseif(NOT included_folder STREQUAL folder AND NOT included_folder IN_LIST uses_${folder})
                list(APPEND problems "${shown}: ${folder}/ may not include \"${included}\"")
            endif()
        endforeach()
    endforeach()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "Includes against the layer order:\n  ${text}")
endif()
