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

# A small, stable set of Qt and standard headers; project headers never go here.
set(VN_PRECOMPILED_HEADERS
  <cstdint> <cstring> <memory> <vector> <string> <functional>
  <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QList>
  <QtCore/QMutex> <QtCore/QHash>)

# vn_add_layer(<target> SOURCES ... [DEPENDS ...])
# One static library per layer; DEPENDS lists only layers beneath it (added before it, bottom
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
  add_library(${target} STATIC ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC vn_build_settings ${ARG_DEPENDS})
  target_precompile_headers(${target} PRIVATE ${VN_PRECOMPILED_HEADERS})
endfunction()

# vn_add_test(<target> [GUI] SOURCES ... DEPENDS ... [LABELS ...])
# One GoogleTest executable; LABELS picks sanitizer passes ("asan", "tsan"). GUI gives the
# process a QApplication and the QML test helpers instead of a QCoreApplication.
function(vn_add_test target)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE vn_gui_test_main ${ARG_DEPENDS})
  else()
    target_link_libraries(${target} PRIVATE vn_test_main ${ARG_DEPENDS})
  endif()
  # One label naming every pass ("asan_tsan"): ctest -L takes a pattern.
  string(REPLACE ";" "_" labels "${ARG_LABELS}")
  target_precompile_headers(${target} REUSE_FROM vn_test_support)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}"
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
endfunction()

# vn_add_benchmark(<target> SOURCES ... DEPENDS ...)
function(vn_add_benchmark target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE vn_bench_support ${ARG_DEPENDS})
endfunction()
