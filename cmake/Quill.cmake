# Module helpers.
#
# Game code is built as OBJECT libraries so that every object file (and with
# it every static registration of classes, console variables and packet
# types) reaches each executable. Object libraries do not pass their objects
# on transitively, so executables link through quill_link, which walks the
# recorded module dependencies.

set_property(GLOBAL PROPERTY QUILL_MODULES "")

# quill_add_tree(<folder>): adds every folder below <folder> (and <folder>
# itself) that has a CMakeLists.txt. Module folders do not nest.
function(quill_add_tree folder)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR}
       ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt ${CMAKE_SOURCE_DIR}/${folder}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(dir ${l} DIRECTORY)
    add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
  endforeach()
endfunction()

# quill_module(<name> [DEPS <module>...] [LIBS <imported target>...])
# Builds every .cpp below the calling folder (except Main.cpp files) into the
# OBJECT library <name>.
function(quill_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/Main\\.cpp$")
  if(NOT sources)
    # An empty module still needs one source for CMake.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// empty module\n")
    set(sources ${stub})
  endif()
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Source)
  # DEPS are recorded for quill_link only (modules may depend on each other
  # in a cycle). Public headers therefore include no external header that
  # needs an include path of its own; LIBS carry those for the module itself.
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
  set_property(GLOBAL PROPERTY QUILL_DEPS_${name} ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY QUILL_MODULES ${name})
endfunction()

# Collects <module> and everything it depends on, dependencies first.
function(_quill_closure out)
  set(result "")
  set(stack ${ARGN})
  while(stack)
    list(POP_FRONT stack m)
    if(m IN_LIST result)
      continue()
    endif()
    get_property(deps GLOBAL PROPERTY QUILL_DEPS_${m})
    list(APPEND result ${m})
    list(APPEND stack ${deps})
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# quill_link(<target> <module>...): links the objects of the modules and of
# everything they depend on. The walk runs once every folder has declared its
# modules (deferred to the end of the top-level folder), so a module declared
# in a later folder still brings its dependencies.
function(quill_link target)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _quill_link_now [[${target}]] ${ARGN})")
endfunction()

function(_quill_link_now target)
  _quill_closure(mods ${ARGN})
  foreach(m IN LISTS mods)
    target_link_libraries(${target} PRIVATE ${m})
  endforeach()
endfunction()

# Set-up shared by every executable: <sources> (default: every .cpp in the
# calling folder), the include paths, the modules with their dependencies,
# then LIBS in the order given.
function(_quill_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;MODULES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${QUILL_ASAN_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/Source)
  quill_link(${name} ${ARG_MODULES})
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# quill_executable(<name> SOURCES <files>... MODULES <module>... [GAME])
# GAME puts the executable into the game folder.
function(quill_executable name)
  cmake_parse_arguments(ARG "GAME" "" "SOURCES;MODULES;LIBS" ${ARGN})
  _quill_add_executable(${name} SOURCES ${ARG_SOURCES} MODULES ${ARG_MODULES} LIBS ${ARG_LIBS})
  if(ARG_GAME)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUILL_GAME_DIR})
    add_dependencies(${name} game_data)
  endif()
endfunction()

# quill_test(<name> MODULES <module>... [SOURCES <files>...] [NO_MAIN] [LOCK <resource>])
# One GoogleTest executable from every .cpp in the calling folder (or the
# given sources). Tests run with the game folder as working directory unless
# they change it themselves. LOCK names the resource its tests hold instead of
# the executable's own name (for tests that share a fixed port).
function(quill_test name)
  cmake_parse_arguments(ARG "NO_MAIN" "LOCK" "SOURCES;MODULES;LIBS" ${ARGN})
  set(lock ${name})
  if(ARG_LOCK)
    set(lock ${ARG_LOCK})
  endif()
  set(gtest GTest::gtest GTest::gmock)
  if(NOT ARG_NO_MAIN)
    list(APPEND gtest GTest::gtest_main)
  endif()
  _quill_add_executable(${name} SOURCES ${ARG_SOURCES} MODULES ${ARG_MODULES} LIBS ${gtest} ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QUILL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUILL_GAME_DIR="${QUILL_GAME_DIR}"
    QUILL_TEST_TMP="${CMAKE_BINARY_DIR}/test-tmp")
  add_dependencies(${name} game_data)
  # Tests of one executable share its temporary folders: they never run at
  # the same time as each other, only alongside other executables' tests.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                       PROPERTIES ENVIRONMENT "QUILL_UNATTENDED=1" RESOURCE_LOCK ${lock})
endfunction()

# quill_benchmark(<name> MODULES <module>... [SOURCES <files>...])
function(quill_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;MODULES;LIBS" ${ARGN})
  _quill_add_executable(${name} SOURCES ${ARG_SOURCES} MODULES ${ARG_MODULES}
                        LIBS benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
  # Benchmarks share the tests' fixtures (tests/Support).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endfunction()

# quill_test_dir(<prefix> MODULES <module>... [LIBS ...]): one test executable
# <prefix>_<stem> per .cpp file in the calling folder, so that one broken test
# file does not stop the others from building.
function(quill_test_dir prefix)
  cmake_parse_arguments(ARG "NO_MAIN" "" "MODULES;LIBS" ${ARGN})
  set(no_main "")
  if(ARG_NO_MAIN)
    set(no_main NO_MAIN)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(stem ${src} NAME_WE)
    quill_test(${prefix}_${stem} SOURCES ${src} MODULES ${ARG_MODULES} LIBS ${ARG_LIBS} ${no_main})
  endforeach()
endfunction()

# quill_bench_dir(<prefix> MODULES <module>...): one benchmark executable per
# .cpp file in the calling folder.
function(quill_bench_dir prefix)
  cmake_parse_arguments(ARG "" "" "MODULES;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(stem ${src} NAME_WE)
    quill_benchmark(${prefix}_${stem} SOURCES ${src} MODULES ${ARG_MODULES} LIBS ${ARG_LIBS})
  endforeach()
endfunction()
