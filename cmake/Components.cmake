# vxc_test(NAME <name> LIBS <libs...> [LABELS <labels...>])
# One GoogleTest program per component: every .cpp in the calling folder but
# those that vxc_test_objects compiles for several programs (the program
# names that object library among its LIBS).
# The program's tests are listed once its folder is read to the end, so that
# what the folder links to it afterwards counts too (see vxc_discover_tests).
function(vxc_test)
  cmake_parse_arguments(T "" "NAME" "LIBS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  get_directory_property(shared VXC_TEST_OBJECT_SOURCES)
  if(shared)
    list(REMOVE_ITEM srcs ${shared})
  endif()
  add_executable(${T_NAME} ${srcs})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  vxc_test_compile_setup(${T_NAME})
  cmake_language(EVAL CODE "cmake_language(DEFER CALL vxc_discover_tests [[${T_NAME}]] [[${T_LABELS}]])")
endfunction()

# A program over the simulated camera (the simulated bus, the camera
# fixture of tests/support, or the test application's simulation switch)
# starts threads of its own for the bus, the transport and the camera core:
# each of its tests counts as two of the parallel jobs ctest runs (-j), so
# that a small machine runs few of them at once. The programs labelled
# "threads" are what the ThreadSanitizer build builds (target
# vxc_threads_tests).
#
# Every test runs headless (VXC_HEADLESS=1), whether or not the machine
# has a display; the tests that need a screen start an X server of their
# own and ask for it themselves.
function(vxc_discover_tests name labels)
  get_target_property(libs ${name} LINK_LIBRARIES)
  set(props TIMEOUT 300 ENVIRONMENT VXC_HEADLESS=1)
  if(platform_fw1394_sim IN_LIST libs OR vxc_test_simcamera IN_LIST libs OR twainapp_core IN_LIST libs)
    list(APPEND props PROCESSORS 2)
  endif()
  list(LENGTH labels label_count)
  if(label_count EQUAL 1)
    list(APPEND props LABELS "${labels}")
  endif()
  if(threads IN_LIST labels)
    set_property(GLOBAL APPEND PROPERTY VXC_THREADS_PROGRAMS ${name})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
  if(label_count GREATER 1)
    # A list cannot travel through the discovery's properties: the labels
    # are set on the discovered tests (listed in <name>_TESTS) by a file
    # CTest reads after the discovery's own.
    set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${label_file}
         "foreach(test IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${labels}\")\nendforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
  endif()
endfunction()

# vxc_test_objects(NAME <target> [MODULES] SOURCES <files...> [LIBS <libs...>])
# Test code that several test programs or test modules use (a fixture, the
# module globals a program of the data source's code needs, the description
# a test program and its satellites share): an object library, so that it
# is compiled once. A program names it among its LIBS; a module takes
# $<TARGET_OBJECTS:<target>> or links it.
# Without MODULES it is compiled as the test programs are (position-
# independent as a program is, with their precompiled header); with MODULES,
# for test modules and programs alike, as the test modules are (position-
# independent as a library is, hidden visibility, no precompiled header).
# The files are the calling folder's; its own vxc_test leaves them out.
function(vxc_test_objects)
  cmake_parse_arguments(O "MODULES" "NAME" "SOURCES;LIBS" ${ARGN})
  set(srcs)
  foreach(f ${O_SOURCES})
    get_filename_component(f ${f} ABSOLUTE)
    list(APPEND srcs ${f})
  endforeach()
  add_library(${O_NAME} OBJECT ${srcs})
  set_property(DIRECTORY APPEND PROPERTY VXC_TEST_OBJECT_SOURCES ${srcs})
  if(O_LIBS)
    target_link_libraries(${O_NAME} PRIVATE ${O_LIBS})
  endif()
  if(O_MODULES)
    set_target_properties(${O_NAME} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  else()
    # A program's own code is compiled -fPIE, and the precompiled header
    # with it: an object library would be -fPIC, which the header refuses.
    set_target_properties(${O_NAME} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${O_NAME} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    target_link_libraries(${O_NAME} PRIVATE GTest::gtest GTest::gmock Threads::Threads)
    vxc_test_compile_setup(${O_NAME})
  endif()
endfunction()

# vxc_test_compile_setup(<target>): GoogleTest and GoogleMock, which every
# test source includes, are parsed once for all test programs: each reuses
# the precompiled header of vxc_test_pch (tests/CMakeLists.txt), which is
# compiled with the same flags as they are.
function(vxc_test_compile_setup target)
  if(TARGET vxc_test_pch)
    target_precompile_headers(${target} REUSE_FROM vxc_test_pch)
  endif()
endfunction()

# vxc_bench(NAME <name> LIBS <libs...>): one Google Benchmark program.
function(vxc_bench)
  cmake_parse_arguments(B "" "NAME" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${B_NAME} ${srcs})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# vxc_library(NAME <target> TYPE SHARED|STATIC|MODULE DIRS <dirs...>
#             INCLUDE <public include root> LIBS <libs...> [OUTPUT_NAME n] [PREFIX p] [SUFFIX s])
# Sources are every .cpp below the given folders, so a new file needs no edit here.
function(vxc_library)
  cmake_parse_arguments(L "" "NAME;TYPE;INCLUDE;OUTPUT_NAME;PREFIX;SUFFIX" "DIRS;LIBS" ${ARGN})
  set(srcs)
  foreach(d ${L_DIRS})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  add_library(${L_NAME} ${L_TYPE} ${srcs})
  target_include_directories(${L_NAME} PUBLIC ${L_INCLUDE})
  if(L_LIBS)
    target_link_libraries(${L_NAME} PUBLIC ${L_LIBS})
  endif()
  if(L_OUTPUT_NAME)
    set_target_properties(${L_NAME} PROPERTIES OUTPUT_NAME ${L_OUTPUT_NAME})
  endif()
  # An empty value ("" for no "lib" prefix) reaches us only as a keyword
  # without value.
  if("PREFIX" IN_LIST L_KEYWORDS_MISSING_VALUES)
    set_target_properties(${L_NAME} PROPERTIES PREFIX "")
  elseif(DEFINED L_PREFIX)
    set_target_properties(${L_NAME} PROPERTIES PREFIX "${L_PREFIX}")
  endif()
  if("SUFFIX" IN_LIST L_KEYWORDS_MISSING_VALUES)
    set_target_properties(${L_NAME} PROPERTIES SUFFIX "")
  elseif(DEFINED L_SUFFIX)
    set_target_properties(${L_NAME} PROPERTIES SUFFIX "${L_SUFFIX}")
  endif()
endfunction()

# vxc_no_unique_symbols(<target>): a module that must really go when it is
# unloaded (and be fresh when it is loaded again) must not carry unique
# global symbols, which pin it in memory. Only GCC makes them; Clang has no
# such option.
function(vxc_no_unique_symbols target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
endfunction()

# VXC_NO_UNDEFINED: the link option that lets a module leave no symbol
# unresolved. Clang links the sanitizer runtimes into programs only, so a
# sanitized module of its build leaves the runtime's symbols to the program.
set(VXC_NO_UNDEFINED -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (VXC_SANITIZE OR VXC_TSAN))
  set(VXC_NO_UNDEFINED)
endif()

find_package(Threads REQUIRED)
if(VXC_TESTS OR VXC_BENCH)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VXC_BENCH)
  find_package(benchmark REQUIRED)
endif()

# vxc_demo_scene(<target>): the demo's known scene (tools/demo/TestSzene) in
# a test or benchmark program, for outputs pinned on a realistic frame.
# The scene is compiled once, where the demo is built (tools/demo), and the
# demo and all of them link that object.
function(vxc_demo_scene target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:vxc_demo_scene_objects>)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/demo)
endfunction()
