# The compiler cache, when ccache is installed (-DVMR_CCACHE=OFF builds without it).
#
# Every build of the project shares one cache, whatever folder it was cloned into: paths below the source root
# reach the compiler relative to the build folder (base_dir), and the debug information names the build folder
# "." (so an object compiled in one clone is also correct in another, and the folder is kept out of the hash). In
# depend mode ccache takes the included files from the compiler's dependency list instead of preprocessing
# every file a second time. The test programs' precompiled headers are cached too. A precompiled header's bytes
# differ from folder to folder (it names the folder it was made in) and from one compile to the next, so the
# launcher (cmake/vmr-compile) writes beside it a digest of what it was made from, and ccache hashes that digest
# into each file compiled with the header instead of the header itself (pch_external_checksum, with
# pch_defines and time_macros): a test source compiled in one clone is reused in any other, and a cache hit
# no longer reads the whole precompiled header.
option(VMR_CCACHE "Compile through ccache when it is installed" ON)
if(VMR_CCACHE)
  find_program(VMR_CCACHE_PROGRAM ccache)
endif()
if(VMR_CCACHE AND VMR_CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 CCACHE_PCH_EXTSUM=1
      CCACHE_SLOPPINESS=pch_defines,time_macros "${PROJECT_SOURCE_DIR}/cmake/vmr-compile" ${VMR_CCACHE_PROGRAM})
endif()
add_compile_options("-fdebug-prefix-map=${PROJECT_BINARY_DIR}=.")
