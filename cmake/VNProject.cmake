# Shared build settings: warnings, sanitizers, precompiled headers and the helpers
# every layer uses to declare its library, tests and benchmarks.

include(${CMAKE_CURRENT_LIST_DIR}/VNLayering.cmake)

add_library(vn_build_settings INTERFACE)
target_compile_options(vn_build_settings INTERFACE -Wall -Wextra)
if(VN_WARNINGS_AS_ERRORS)
  target_compile_options(vn_build_settings INTERFACE -Werror)
endif()
# Headers are included from the repository root ("VNNet/Core/VNNetMessage.h").
target_include_directories(vn_build_settings INTERFACE ${PROJECT_SOURCE_DIR})

if(VN_SANITIZER STREQUAL "address")
  target_compile_options(vn_build_settings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vn_build_settings INTERFACE -fsanitize=address,undefined)
elseif(VN_SANITIZER STREQUAL "thread")
  target_compile_options(vn_build_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vn_build_settings INTERFACE -fsanitize=thread)
elseif(NOT VN_SANITIZER STREQUAL "")
  message(FATAL_ERROR "VN_SANITIZER must be empty, 'address' or 'thread'")
endif()
if(VN_SANITIZER AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The code asks which sanitizer it runs under by GCC's macros; clang 14 defines none of them.
  string(TOUPPER "${VN_SANITIZER}" sanitizer)
  target_compile_definitions(vn_build_settings INTERFACE __SANITIZE_${sanitizer}__)
  # Numbers from the wire and from files reach enum types and are reported when they name no
  # enumerator. GCC, which builds the program, gives an enum its underlying type's whole range
  # (no -fstrict-enums); clang's check would hold it to the enumerators' bits.
  if(VN_SANITIZER STREQUAL "address")
    target_compile_options(vn_build_settings INTERFACE -fno-sanitize=enum)
  endif()
endif()

# Tests need no speed and take most of the compile time, so they are compiled at -O0 (passed on
# by the test support library, whose precompiled header they share). A sanitizer build exists
# only for the tests: the code under test is built at -O1 with line tables only (enough for the
# reports' file and line), through the configuration's flags, so that the tests' -O0 comes after.
set(VN_TEST_COMPILE_OPTIONS -O0)
# Test files per compiler run (0: a whole executable in one); see vn_add_test.
set(VN_TEST_UNITY_BATCH_SIZE 8 CACHE STRING "Test sources compiled together in one unity batch")
if(VN_SANITIZER)
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
endif()

# Linked with lld where the compiler can use it (scripts/deps.sh installs it): a sanitizer build
# links a hundred test programs against instrumented shared layers, and lld does that in a
# fraction of the CPU time of the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VN_HAVE_LLD)
if(VN_HAVE_LLD)
  target_link_options(vn_build_settings INTERFACE -fuse-ld=lld)
endif()

# Debug info names the build folder ".": with ccache's base_dir and hash_dir off (set by
# scripts/test.sh) a fresh clone elsewhere reuses this machine's compilations, and its debug
# info still points at its own files.
target_compile_options(vn_build_settings INTERFACE -fdebug-prefix-map=${PROJECT_BINARY_DIR}=.)

# A small, stable set of Qt and standard headers; project headers never go here.
set(VN_PRECOMPILED_HEADERS
  <cstdint> <cstring> <memory> <vector> <string> <functional>
  <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QList>
  <QtCore/QMutex> <QtCore/QHash>)

# A sanitizer build's layers are shared libraries. Linked statically, each of its hundred test
# programs carried its own instrumented copy of every layer beneath it (about 120 MB apiece, 8 GB
# in all), enough to fill a build machine's disk. The plain build, the one shipped, stays static.
if(VN_SANITIZER)
  set(VN_LAYER_LIBRARY_TYPE SHARED)
else()
  set(VN_LAYER_LIBRARY_TYPE STATIC)
endif()

# vn_add_layer(<target> SOURCES ... [DEPENDS ...])
# One library per layer; DEPENDS lists only layers beneath it (added before it, bottom
# up) and packages (Qt5::Core, ...), each of them used: the layering test checks the includes.
function(vn_add_layer target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  get_property(layers GLOBAL PROPERTY VN_LAYERS)
  foreach(dep IN LISTS ARG_DEPENDS)
    if(NOT dep MATCHES "::" AND NOT dep IN_LIST layers)
      message(FATAL_ERROR "${target} links ${dep}, which is not a layer beneath it")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VN_LAYERS ${target})
  add_library(${target} ${VN_LAYER_LIBRARY_TYPE} ${ARG_SOURCES})
  # Compiled a dozen files at a time: a cold build spends most of its time starting compilers and
  # loading the precompiled header, and CI builds three configurations cold. Names at file scope
  # (anonymous namespaces included) are therefore unique within a layer.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
  target_link_libraries(${target} PUBLIC vn_build_settings ${ARG_DEPENDS})
  target_precompile_headers(${target} PRIVATE ${VN_PRECOMPILED_HEADERS})
endfunction()

# vn_add_test(<target> [GUI] SOURCES ... DEPENDS ... [LABELS ...] [SHARDS n])
# One GoogleTest executable; LABELS pick the passes that run it: every test runs under
# AddressSanitizer + UBSan ("asan" marks the parsers of outside input, which must), "tsan" also
# under ThreadSanitizer, "unsanitized" instead without a sanitizer. GUI gives the process a
# QApplication and the QML test helpers instead of a QCoreApplication.
# WATCH_ERROR_TRACES ON|OFF (default: the variable VN_WATCH_ERROR_TRACES where the test is
# declared) fails a test on each error trace it does not expect (vntest::cExpectErrorTraces);
# an executable opts in once its tests expect every report they drive.
function(vn_add_test target)
  cmake_parse_arguments(ARG "GUI" "WATCH_ERROR_TRACES;SHARDS" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  if(NOT DEFINED ARG_WATCH_ERROR_TRACES)
    set(ARG_WATCH_ERROR_TRACES ${VN_WATCH_ERROR_TRACES})
  endif()
  if(ARG_WATCH_ERROR_TRACES)
    target_link_libraries(${target} PRIVATE vn_error_trace_watch)
  endif()
  set_property(GLOBAL APPEND PROPERTY VN_TESTS ${target})
  foreach(label IN LISTS ARG_LABELS)
    if(NOT label MATCHES "^(asan|tsan|unsanitized)$")
      message(FATAL_ERROR "${target}: unknown test label ${label}")
    endif()
    set_property(GLOBAL APPEND PROPERTY VN_TESTS_${label} ${target})
  endforeach()
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE vn_gui_test_main ${ARG_DEPENDS})
  else()
    target_link_libraries(${target} PRIVATE vn_test_main ${ARG_DEPENDS})
  endif()
  # One label naming every pass ("asan_tsan"): ctest -L takes a pattern.
  string(REPLACE ";" "_" labels "${ARG_LABELS}")
  target_precompile_headers(${target} REUSE_FROM vn_test_support)
  # Compiled a few files at a time, like the layers: each compiler loads the test precompiled
  # header and the headers under test once per batch instead of once per file. Every anonymous
  # namespace of one batch is the same one, so names at file scope must be unique within an
  # executable: a file whose helpers would clash keeps them in a namespace named after the file.
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VN_TEST_UNITY_BATCH_SIZE})
  # GCC warns of a class with a base or member from an anonymous namespace only outside the file
  # being compiled, as if it came from a header: in a batch that is every test file but the first.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # One CTest test per executable: a process per test case would cost more than most cases take
  # (a sanitizer process starts slowly), and GoogleTest's own output names any failing case. An
  # executable whose cases take minutes in all under a sanitizer runs as SHARDS tests instead, each
  # process taking every SHARDS-th case (GoogleTest's own sharding), so that a pass's parallel
  # tests share it out rather than wait for it at the end.
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    set(names ${target})
    set(shards 1)
  else()
    set(names "")
    set(shards ${ARG_SHARDS})
    foreach(index RANGE 1 ${shards})
      list(APPEND names ${target}.shard${index})
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY VN_CTEST_NAMES_${target} ${names})
  set(index 0)
  foreach(name IN LISTS names)
    add_test(NAME ${name} COMMAND ${target})
    set(environment "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
    if(shards GREATER 1)
      list(APPEND environment GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${index})
    endif()
    math(EXPR index "${index} + 1")
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT "${environment}")
    if(labels)
      set_tests_properties(${name} PROPERTIES LABELS "${labels}")
    endif()
  endforeach()
endfunction()

# vn_test_properties(<target>... PROPERTIES <name> <value>...): set_tests_properties on the CTest
# tests of test executables, one test or its shards (vn_add_test SHARDS).
function(vn_test_properties)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  set(names "")
  foreach(target IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_property(tests GLOBAL PROPERTY VN_CTEST_NAMES_${target})
    if(NOT tests)
      message(FATAL_ERROR "vn_test_properties: ${target} is no test executable declared before")
    endif()
    list(APPEND names ${tests})
  endforeach()
  set_tests_properties(${names} PROPERTIES ${ARG_PROPERTIES})
endfunction()

# vn_test_cost(<target> <thread seconds> <address seconds>): how long the executable took in all
# in the thread and the address pass of a CI run, shared out over its shards as their COST: CTest
# starts the costliest tests first where it has no timings of its own (a fresh clone), so that no
# long one is left running alone at the end of a pass. The plain pass goes by the address figures.
function(vn_test_cost target thread address)
  if(VN_SANITIZER STREQUAL "thread")
    set(seconds ${thread})
  else()
    set(seconds ${address})
  endif()
  get_property(tests GLOBAL PROPERTY VN_CTEST_NAMES_${target})
  if(NOT tests)
    message(FATAL_ERROR "vn_test_cost: ${target} is no test executable declared before")
  endif()
  list(LENGTH tests count)
  math(EXPR cost "${seconds} / ${count}")
  set_tests_properties(${tests} PROPERTIES COST ${cost})
endfunction()

# vn_test_private_network(<target>...): test executables whose cases bind the unit's fixed ports
# or run offline units (whose one-per-size locks are System V segments, keyed computer-wide):
# each process, every shard on its own, moves into namespaces of its own before main
# (vn_private_network), so they run side by side with each other and beside the program. Where
# the computer refuses such namespaces (probed when configuring) they run on the host's loopback
# and IPC instead and take turns (RESOURCE_LOCK unit_port).
function(vn_test_private_network)
  get_property(probed GLOBAL PROPERTY VN_PRIVATE_NETWORK_PROBED)
  if(NOT probed)
    execute_process(COMMAND unshare -rnim sh -c "ip link set lo up"
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0)
      set(available ON)
    else()
      set(available OFF)
      message(STATUS "No private network namespaces here: the suites on the unit port take turns")
    endif()
    set_property(GLOBAL PROPERTY VN_PRIVATE_NETWORK_PROBED ON)
    set_property(GLOBAL PROPERTY VN_PRIVATE_NETWORK_AVAILABLE ${available})
  endif()
  get_property(available GLOBAL PROPERTY VN_PRIVATE_NETWORK_AVAILABLE)
  foreach(target IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE vn_private_network)
  endforeach()
  if(NOT available)
    vn_test_properties(${ARGN} PROPERTIES RESOURCE_LOCK unit_port)
  endif()
endfunction()

# vn_add_pass_targets(): one target per CI pass, each building only what that pass runs:
#   vn_pass_asan   every test not labelled "unsanitized" (run in build-asan)
#   vn_pass_tsan   the tests labelled "tsan" (run in build-tsan)
#   vn_pass_plain  everything outside tests/ (layers, the program, benchmarks) and the tests
#                  labelled "unsanitized" (run in build)
# Called once at the end of the top-level CMakeLists.txt, when every target exists.
function(vn_add_pass_targets)
  get_property(tests GLOBAL PROPERTY VN_TESTS)
  get_property(tsan GLOBAL PROPERTY VN_TESTS_tsan)
  get_property(unsanitized GLOBAL PROPERTY VN_TESTS_unsanitized)
  set(asan ${tests})
  if(unsanitized)
    list(REMOVE_ITEM asan ${unsanitized})
  endif()
  _vn_collect_targets("${PROJECT_SOURCE_DIR}" all)
  set(plain ${unsanitized})
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    get_target_property(dir ${target} SOURCE_DIR)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY)$"
       AND NOT dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)")
      list(APPEND plain ${target})
    endif()
  endforeach()
  foreach(pass IN ITEMS asan tsan plain)
    add_custom_target(vn_pass_${pass})
    if(${pass})
      add_dependencies(vn_pass_${pass} ${${pass}})
    endif()
  endforeach()
endfunction()

# vn_automoc_only_where_needed(): most test and benchmark programs declare no QObject of their
# own, yet AUTOMOC gives each a moc step and an empty moc file, compiled against the test
# precompiled header (seconds each, for nothing). A target none of whose files declares one gets
# no AUTOMOC. AUTOMOC reads the listed files and the header beside each source, so those are the
# files read here; a target whose first Q_OBJECT goes into a file it already lists needs CMake to
# run again (touch its CMakeLists.txt). Called once at the end of the top-level CMakeLists.txt.
# A target whose QObjects are all declared in its sources (which include their own ".moc") still
# gets a moc compilation file, with nothing in it: that one is compiled without the precompiled
# header, which would cost more than all the rest of it.
function(vn_automoc_only_where_needed)
  _vn_collect_targets("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(sources ${target} SOURCES)
    if(NOT automoc OR NOT sources)
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(declares "")
    set(header_declares "")
    foreach(source IN LISTS sources)
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
      get_filename_component(dir "${path}" DIRECTORY)
      get_filename_component(stem "${path}" NAME_WE)
      foreach(file IN ITEMS "${path}" "${dir}/${stem}.h" "${dir}/${stem}_p.h")
        if(NOT header_declares AND EXISTS "${file}")
          file(STRINGS "${file}" found REGEX "Q_(OBJECT|GADGET|NAMESPACE)" LIMIT_COUNT 1)
          if(found)
            set(declares TRUE)
            if(file MATCHES "\\.(h|hpp|hxx)$")
              set(header_declares TRUE)
            endif()
          endif()
        endif()
      endforeach()
      if(header_declares)
        break()
      endif()
    endforeach()
    if(NOT declares)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    elseif(NOT header_declares)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# vn_add_benchmark(<target> SOURCES ... DEPENDS ...)
function(vn_add_benchmark target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE vn_bench_support ${ARG_DEPENDS})
endfunction()
