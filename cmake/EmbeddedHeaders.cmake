# Header-only libraries compiled into the programs, taken from Debian's packages. Each is copied
# into the build on its own (so that a cross build for Windows sees no other header of the build
# machine) and recorded in embedded-libraries.txt: the packages' notices are made from that list,
# and a test fails when the copyright file misses one.
#   tandrel_embed_headers(TARGET NAME HEADER DEBIAN_PACKAGE)
# HEADER is the library's main header below /usr/include, such as nlohmann/json.hpp; its first
# folder is what is copied.
set(TANDREL_EMBEDDED_LIST ${CMAKE_BINARY_DIR}/embedded-libraries.txt)
file(WRITE ${TANDREL_EMBEDDED_LIST} "")

function(tandrel_embed_headers target name header package)
    string(MAKE_C_IDENTIFIER "${name}" id)
    find_path(TANDREL_${id}_INCLUDE ${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
    if(NOT TANDREL_${id}_INCLUDE)
        message(FATAL_ERROR "${name} not found: install ${package}")
    endif()
    string(REGEX REPLACE "/.*" "" folder "${header}")
    string(TOLOWER "${id}" copy)
    file(COPY ${TANDREL_${id}_INCLUDE}/${folder} DESTINATION ${CMAKE_BINARY_DIR}/${copy})
    target_include_directories(${target} SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/${copy})
    set_property(GLOBAL PROPERTY TANDREL_${id}_COPY ${CMAKE_BINARY_DIR}/${copy})
    file(APPEND ${TANDREL_EMBEDDED_LIST} "${name}\t${copy}/${folder}\t${package}\n")
endfunction()

# The folder a library's headers were copied to, for a test that reads what the program wrote.
function(tandrel_embedded_include target name)
    string(MAKE_C_IDENTIFIER "${name}" id)
    get_property(folder GLOBAL PROPERTY TANDREL_${id}_COPY)
    target_include_directories(${target} SYSTEM PRIVATE ${folder})
endfunction()
