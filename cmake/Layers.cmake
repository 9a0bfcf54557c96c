# The layer check of layers.cmake, run before anything compiles, over every folder that holds
# sources of a target of this build (and the folders below it): a new folder cannot slip by.

function(tandrel_collect_target_folders directory out)
    set(folders "")
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<|^${CMAKE_BINARY_DIR}" OR NOT source MATCHES "\\.(cpp|h)$")
                continue() # generated, or not C++
            endif()
            get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${source_dir}")
            file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${absolute}")
            get_filename_component(folder "${relative}" DIRECTORY)
            if(NOT folder STREQUAL "")
                list(APPEND folders "${folder}")
            endif()
        endforeach()
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        tandrel_collect_target_folders("${subdirectory}" below)
        list(APPEND folders ${below})
    endforeach()
    set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# Call at the end of the top-level list file, once every target exists.
function(tandrel_check_layers before)
    tandrel_collect_target_folders("${PROJECT_SOURCE_DIR}" folders)
    list(REMOVE_DUPLICATES folders)
    list(SORT folders)
    list(JOIN folders "\n" text)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/layers-folders.txt" CONTENT "${text}\n")
    set(globs "")
    foreach(folder IN LISTS folders)
        list(APPEND globs "${PROJECT_SOURCE_DIR}/${folder}/*.h" "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
    endforeach()
    file(GLOB_RECURSE layered CONFIGURE_DEPENDS ${globs})
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layers.checked
        COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}
            -DFOLDERS=${CMAKE_BINARY_DIR}/layers-folders.txt -P ${PROJECT_SOURCE_DIR}/layers.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layers.checked
        DEPENDS ${PROJECT_SOURCE_DIR}/layers.cmake ${CMAKE_BINARY_DIR}/layers-folders.txt ${layered}
        COMMENT "Checking includes against the layer order")
    add_custom_target(tandrel-layers DEPENDS ${CMAKE_BINARY_DIR}/layers.checked)
    add_dependencies(${before} tandrel-layers)
endfunction()
