# Linux builds are made as Debian builds its own packages: with the stack protector, fortified
# libc calls, stack clash and control-flow protection, and relocations made read-only before the
# program starts. Sanitizer and fuzz builds keep their own instrumentation instead.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND NOT (TANDREL_SANITIZE OR TANDREL_TSAN OR TANDREL_FUZZ))
    add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
    # Fortified calls need an optimised build; an unoptimised one would only warn. Level 3 also
    # checks copies whose size is known only at run time, which are most of the window's.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=3>)
    add_link_options(-Wl,-z,relro,-z,now)
endif()

# No build path in the objects, the debug data or the build id, so that two builds of one
# commit in two folders give the same bytes. The build folder, usually inside the source
# folder, is named last: the compiler applies the last mapping that matches.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                        -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
endif()
