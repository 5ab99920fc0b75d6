# Target helpers shared by every folder.
#
# vmr_add_library(<name> ENGINE|WIDGETS [DEPENDS <targets>...] [QT <components>...] [EXCLUDE <regex>])
#   One static library from every .cpp/.h below the calling folder. ENGINE libraries link QtCore and QtGui
#   only and may never reach QtWidgets; WIDGETS libraries belong to the program.
# vmr_add_test_program(<folder> [DEPENDS <targets>...] [WIDGETS] [DISPLAY])
#   One GoogleTest program from every .cpp below tests/<folder> (its subfolders included), registered with
#   CTest: each test in a process of its own, and the whole program once in random order (the test
#   <folder>.shuffled, label "shuffled").
#   Programs that are not DISPLAY (label "engine") are also built by the target engine_tests.
# vmr_add_benchmark(<name> SOURCES <files>... DEPENDS <targets>...)

set_property(GLOBAL PROPERTY VMR_ENGINE_TARGETS "")
set_property(GLOBAL PROPERTY VMR_WIDGET_TARGETS "")

function(vmr_add_library name kind)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPENDS;QT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  if(kind STREQUAL "ENGINE")
    target_link_libraries(${name} ${scope} Qt6::Core Qt6::Gui)
    set_property(GLOBAL APPEND PROPERTY VMR_ENGINE_TARGETS ${name})
    vmr_scan_for_widgets(${name} "${sources}")
  elseif(kind STREQUAL "WIDGETS")
    target_link_libraries(${name} ${scope} Qt6::Core Qt6::Gui Qt6::Widgets)
    set_property(GLOBAL APPEND PROPERTY VMR_WIDGET_TARGETS ${name})
  else()
    message(FATAL_ERROR "vmr_add_library(${name}): kind must be ENGINE or WIDGETS")
  endif()
  foreach(component IN LISTS ARG_QT)
    find_package(Qt6 REQUIRED COMPONENTS ${component})
    target_link_libraries(${name} ${scope} Qt6::${component})
  endforeach()
  if(ARG_DEPENDS)
    target_link_libraries(${name} ${scope} ${ARG_DEPENDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VMR_LIBRARY_TARGETS ${name})
  set_property(GLOBAL PROPERTY VMR_SOURCES_${name} "${sources}")
endfunction()

# Engine sources may not even name QtWidgets headers (the module include folders are reachable through
# the common Qt include root, so the link rule alone would not catch <QtWidgets/...>).
function(vmr_scan_for_widgets name sources)
  foreach(s IN LISTS sources)
    file(STRINGS "${s}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](QtWidgets|QtOpenGLWidgets|QtPrintSupport)/")
    if(hits)
      message(FATAL_ERROR "${s} is part of the engine library ${name} and includes a widgets header: ${hits}")
    endif()
  endforeach()
endfunction()

# Walks what every engine library links, directly or through other targets, and stops the configure
# when a widgets module or a widgets library is among them.
function(_vmr_link_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(TARGET ${t})
      get_target_property(aliased ${t} ALIASED_TARGET)
      if(aliased)
        list(APPEND todo ${aliased})
      endif()
      get_target_property(type ${t} TYPE)
      set(props INTERFACE_LINK_LIBRARIES)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND props LINK_LIBRARIES)
      endif()
      foreach(p IN LISTS props)
        get_target_property(libs ${t} ${p})
        if(libs)
          foreach(l IN LISTS libs)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
            if(NOT l MATCHES "^\\$<")
              list(APPEND todo ${l})
            endif()
          endforeach()
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Includes run one way: a library's sources include headers of its own folder and of the libraries it links
# (directly or through others) only. The folder of an include names its library: "platform/ui/x.h" is
# vmr_platform_ui's, "kinds/graphs/axes.h" vmr_kinds'. Stops the configure at the first include that runs the
# other way.
function(vmr_check_include_layers)
  get_property(libraries GLOBAL PROPERTY VMR_LIBRARY_TARGETS)
  foreach(t IN LISTS libraries)
    _vmr_link_closure(${t} closure)
    get_property(sources GLOBAL PROPERTY VMR_SOURCES_${t})
    foreach(s IN LISTS sources)
      file(STRINGS "${s}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
      foreach(h IN LISTS hits)
        string(REGEX MATCH "\"([a-z_]+)/([a-z_]+/)?" m "${h}")
        set(folder "${CMAKE_MATCH_1}")
        set(owner "vmr_${folder}")
        if(folder STREQUAL "platform" AND CMAKE_MATCH_2 STREQUAL "ui/")
          set(owner vmr_platform_ui)
        endif()
        if(TARGET ${owner} AND NOT owner IN_LIST closure)
          message(FATAL_ERROR "${s} belongs to ${t} and includes a header of ${owner}, which ${t} does not link: ${h}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

function(vmr_check_engine_closure)
  get_property(engine GLOBAL PROPERTY VMR_ENGINE_TARGETS)
  get_property(widgets GLOBAL PROPERTY VMR_WIDGET_TARGETS)
  foreach(t IN LISTS engine)
    _vmr_link_closure(${t} closure)
    foreach(l IN LISTS closure)
      if(l MATCHES "^Qt6?::(Widgets|OpenGLWidgets|PrintSupport)$" OR l IN_LIST widgets)
        message(FATAL_ERROR "Engine library ${t} reaches ${l}; the engine links QtCore and QtGui only")
      endif()
    endforeach()
  endforeach()
endfunction()

# Test sources are most of what the test command compiles, and most of each one's time goes into the same
# headers (GoogleTest, the standard library, Qt): every test program precompiles those once, and its own
# sources compile without optimisation (the libraries under test keep the build type's). Qt's keyword macros
# are off in test sources (Q_EMIT, Q_SLOTS), so that the precompiled Qt headers cannot rename a member called
# "slots" or "emit" in an engine header included after them.
function(vmr_cheap_test_compiles name widgets)
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
  set(headers <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstdlib> <cstring> <functional> <string> <vector>
      <QByteArray> <QColor> <QImage> <QPainter> <QString>)
  if(widgets)
    list(APPEND headers <QAction> <QApplication> <QLineEdit> <QMenu> <QMouseEvent> <QTest> <QTimer>)
  endif()
  # One precompiled header serves every test program of a kind (engine or widgets): the first program of the
  # kind makes it, the others reuse it, as their compile flags are the same.
  if(widgets)
    set(owner_property VMR_TEST_PCH_WIDGETS)
  else()
    set(owner_property VMR_TEST_PCH_ENGINE)
  endif()
  get_property(owner GLOBAL PROPERTY ${owner_property})
  if(owner)
    target_precompile_headers(${name} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${name} PRIVATE ${headers})
    set_property(GLOBAL PROPERTY ${owner_property} ${name})
  endif()
endfunction()

# The test sources compile in batches of eight (a unity build): the headers of a batch are read once. Each test
# file keeps its helpers in a namespace named after the file, so that a batch joins them without clashes. A
# batch names its sources relative to the source root (which every target has on its include path), so that
# the batches of two clones in different folders are the same text and the compiler cache serves both. A source
# given definitions of its own (set before the program is added) compiles alone.
function(vmr_test_batches folder sources out)
  list(SORT sources)
  set(batches "")
  set(alone "")
  foreach(s IN LISTS sources)
    get_source_file_property(definitions "${s}" COMPILE_DEFINITIONS)
    if(definitions)
      list(APPEND alone "${s}")
    endif()
  endforeach()
  if(alone)
    list(REMOVE_ITEM sources ${alone})
  endif()
  set(text "")
  set(count 0)
  list(LENGTH sources total)
  set(seen 0)
  foreach(s IN LISTS sources)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${s}")
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR seen "${seen} + 1")
    if(count EQUAL 8 OR seen EQUAL total)
      list(LENGTH batches index)
      set(batch "${CMAKE_CURRENT_BINARY_DIR}/batches/${folder}_batch_${index}.cpp")
      file(CONFIGURE OUTPUT "${batch}" CONTENT "// The test sources of one batch.\n${text}")
      list(APPEND batches "${batch}")
      set(text "")
      set(count 0)
    endif()
  endforeach()
  set(${out} ${batches} ${alone} PARENT_SCOPE)
endfunction()

# Modules the program loads from its own folder when first used (the metafile reader, the OpenGL back
# buffer), copied beside a test, benchmark or fuzz program, so that it finds them there as the program does.
function(vmr_modules_beside name)
  add_dependencies(${name} vmr_metafile_reader vmr_gl_back_buffer)
  add_custom_command(TARGET ${name} POST_BUILD
                     COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:vmr_metafile_reader>"
                             "$<TARGET_FILE:vmr_gl_back_buffer>" "$<TARGET_FILE_DIR:${name}>")
endfunction()

function(vmr_add_test_program folder)
  cmake_parse_arguments(ARG "WIDGETS;DISPLAY" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(name test_${folder})
  if(ARG_WIDGETS)
    set(main_lib vmr_test_main_widgets)
  else()
    set(main_lib vmr_test_main)
  endif()
  vmr_test_batches(${folder} "${sources}" batches)
  add_executable(${name} ${batches})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} vmr_test_support ${main_lib} GTest::gtest GTest::gmock)
  vmr_modules_beside(${name})
  # The test programs link with LLVM's linker where it is installed: a few times quicker than the default one
  # on programs of this size. The program and the benchmarks keep the default linker.
  find_program(VMR_LLD ld.lld)
  if(VMR_LLD)
    target_link_options(${name} PRIVATE -fuse-ld=lld)
  endif()
  vmr_cheap_test_compiles(${name} ${ARG_WIDGETS})
  # Display tests share one X server, and with it the keyboard focus, the active window and the pointer: they
  # take turns (the lock), while engine tests run beside them.
  if(ARG_DISPLAY)
    set(platform xcb)
    set(labels display)
    set(lock RESOURCE_LOCK x_display)
  else()
    set(platform offscreen)
    set(labels engine)
    set(lock)
    set_property(GLOBAL APPEND PROPERTY VMR_ENGINE_TEST_PROGRAMS ${name})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform}" LABELS "${labels}" ${lock}
    TEST_PREFIX "${folder}.")
  # The whole program once more in one process, its tests in random order (GTEST_RANDOM_SEED picks the
  # order): a test that leans on what an earlier one left behind fails here.
  if(VMR_SANITIZE)
    set(runner "${PROJECT_SOURCE_DIR}/cmake/vmr-sanitized-run")
  else()
    set(runner)
  endif()
  add_test(NAME ${folder}.shuffled COMMAND ${runner} $<TARGET_FILE:${name}> --gtest_shuffle)
  set_tests_properties(${folder}.shuffled PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=${platform}" LABELS "${labels};shuffled" ${lock})
endfunction()

function(vmr_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark)
  vmr_modules_beside(${name})
endfunction()
