# ccache (Debian's ccache) in front of the compilers when it is installed and nothing else was chosen: a build of a
# fresh clone then reuses what an earlier build of the same sources compiled, wherever the clone lies (paths are taken
# relative to the source folder, and precompiled headers are cached too). PARVELIN_CCACHE=OFF leaves it out.

option (PARVELIN_CCACHE "Compile through ccache when it is installed" ON)
find_program (PARVELIN_CCACHE_PROGRAM ccache)

if (PARVELIN_CCACHE AND PARVELIN_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    # One program, not a command line: a framework that hands the launcher on to a build of its own tools (JUCE 8
    # does) passes it as one argument.
    set (launcher "${CMAKE_BINARY_DIR}/ccache-launcher")
    file (CONFIGURE OUTPUT "${launcher}" CONTENT "#!/bin/sh
CCACHE_BASEDIR='${PROJECT_SOURCE_DIR}' CCACHE_NOHASHDIR=1 \\
CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime \\
    exec '${PARVELIN_CCACHE_PROGRAM}' \"$@\"
" @ONLY)
    file (CHMOD "${launcher}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                          WORLD_EXECUTE)
    set (CMAKE_C_COMPILER_LAUNCHER "${launcher}")
    set (CMAKE_CXX_COMPILER_LAUNCHER "${launcher}")

    # What ccache needs to cache compilations that take a precompiled header: GCC names the header in its
    # preprocessed output, clang leaves the time out of the header it makes.
    add_compile_options ($<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>
                         "$<$<CXX_COMPILER_ID:Clang,AppleClang>:SHELL:-Xclang -fno-pch-timestamp>")
endif()
