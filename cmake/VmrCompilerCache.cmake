# The compiler cache, when ccache is installed (-DVMR_CCACHE=OFF builds without it).
#
# Every build of the project shares one cache, whatever folder it was cloned into: paths below the source root
# reach the compiler relative to the build folder (base_dir), and the debug information names the build folder
# "." (so an object compiled in one clone is also correct in another, and the folder is kept out of the hash). In
# depend mode ccache takes the included files from the compiler's dependency list instead of preprocessing
# every file a second time. The test programs' precompiled headers are cached too: ccache takes a precompiled
# header's own contents into the hash of each file compiled with it (pch_defines, time_macros).
option(VMR_CCACHE "Compile through ccache when it is installed" ON)
if(VMR_CCACHE)
  find_program(VMR_CCACHE_PROGRAM ccache)
endif()
if(VMR_CCACHE AND VMR_CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
      CCACHE_SLOPPINESS=pch_defines,time_macros ${VMR_CCACHE_PROGRAM})
endif()
add_compile_options("-fdebug-prefix-map=${PROJECT_BINARY_DIR}=.")
