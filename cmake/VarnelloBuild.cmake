# How the build is kept short: the compiler cache, precompiled headers of the
# outside libraries, and unity builds.
#
# Nothing here needs a call from the folder that adds a target: at the end of
# the top-level CMakeLists.txt, varnello_speed_up_targets() walks every target
# of the project and gives each its precompiled header (and, with
# VARNELLO_UNITY, its unity build). A target keeps out with the property
#   set_target_properties(t PROPERTIES VARNELLO_NO_PCH ON)     no precompiled header
#   set_target_properties(t PROPERTIES VARNELLO_NO_UNITY ON)   no unity build
# and a single source of a unity target with SKIP_UNITY_BUILD_INCLUSION.

# ---------------------------------------------------------------- the compiler cache
# ccache, when installed, keyed so that a checkout in another folder hits what
# this one compiled: paths under the source folder are taken relative to the
# build folder, and the build folder's own path is not hashed. The
# precompiled headers need the two sloppinesses (their defines and time
# macros are checked by the compiler itself); -fpch-preprocess lets the
# preprocessor mode see the header too.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
endif()

# ---------------------------------------------------------------- the linker
# lld links the large test programs in a third of the time of the default
# linker (scripts/setup installs it).
find_program(VARNELLO_LLD ld.lld)
if(VARNELLO_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# ---------------------------------------------------------------- debug information
# Each test program links every library with its debug information: about
# 200 MB apiece uncompressed, several gigabytes for a build folder. Compressed
# in the objects and in the programs it takes a fraction of that; debuggers
# read it as it is.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-gz=zlib")
set(CMAKE_REQUIRED_LINK_OPTIONS "-gz=zlib")
check_cxx_source_compiles("int main() { return 0; }" VARNELLO_HAS_GZ)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(VARNELLO_HAS_GZ)
  add_compile_options(-gz=zlib)
  add_link_options(-gz=zlib)
endif()

# ---------------------------------------------------------------- Qt's code generators
# A target's moc waits for nothing but its own sources (no target generates a
# header another one's moc reads): by default it would wait until every
# library the target links is built, which leaves cores idle.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# ---------------------------------------------------------------- options
option(VARNELLO_PCH "Precompile the headers of the standard library, Qt, Eigen and GoogleTest" ON)
# Unity builds compile a target's sources a few at a time in one unit: a whole
# build takes far less CPU, but a one-line change recompiles its whole group.
# The test command turns them on in a build folder it makes anew
# (scripts/test); iterative builds keep them off.
option(VARNELLO_UNITY "Compile the sources of a target in groups (unity build)" OFF)
set(VARNELLO_UNITY_BATCH 8 CACHE STRING "Sources in one unit of a unity build")

# ---------------------------------------------------------------- precompiled headers
# One header per kind of target, compiled once and reused by every target of
# that kind (GCC takes a precompiled header only with the same optimisation,
# sanitizers and position-independence: a static library without Qt, one
# with Qt (-fPIC) and a test program (-fPIE) each need their own).
set(VARNELLO_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <filesystem>
  <fstream> <functional> <iostream> <limits> <map> <memory> <mutex> <numeric> <optional> <random> <set>
  <sstream> <string> <string_view> <thread> <tuple> <unordered_map> <unordered_set> <utility> <vector>
  <log4cxx/logger.h>)
set(VARNELLO_PCH_QT
  <Eigen/Dense> <QApplication> <QWidget> <QPainter> <QLabel> <QLineEdit> <QPushButton> <QCheckBox> <QComboBox>
  <QGridLayout> <QVBoxLayout> <QHBoxLayout> <QMouseEvent> <QKeyEvent> <QTimer> <QPointer> <QImage> <QPixmap>
  <QString> <QScreen> <QWindow> <QOpenGLWidget> <QOpenGLFunctions>)
set(VARNELLO_PCH_TEST <gtest/gtest.h> <gmock/gmock.h> <QTest>)

set(VARNELLO_PCH_DIR ${CMAKE_BINARY_DIR}/pch)

function(_varnello_pch_host name type)
  cmake_parse_arguments(H "" "" "HEADERS;LIBS" ${ARGN})
  set(source ${VARNELLO_PCH_DIR}/${name}.cpp)
  if(type STREQUAL "EXECUTABLE")
    file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
    add_executable(${name} EXCLUDE_FROM_ALL ${source})
  else()
    file(CONFIGURE OUTPUT ${source} CONTENT "// the precompiled header's own unit\n")
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${source})
  endif()
  target_link_libraries(${name} PRIVATE ${H_LIBS})
  target_precompile_headers(${name} PRIVATE ${H_HEADERS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF VARNELLO_NO_PCH ON VARNELLO_NO_UNITY ON)
endfunction()

# Whether a target links Qt, itself or through a library of the project.
function(_varnello_links_qt target out)
  get_property(known GLOBAL PROPERTY _varnello_qt_${target} SET)
  if(known)
    get_property(v GLOBAL PROPERTY _varnello_qt_${target})
    set(${out} ${v} PARENT_SCOPE)
    return()
  endif()
  set(result OFF)
  get_target_property(libs ${target} LINK_LIBRARIES)
  get_target_property(ilibs ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS libs ilibs)
    string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,([^>]+)>$" "\\1" lib "${lib}")
    string(REGEX REPLACE "^\\$<LINK_ONLY:([^>]+)>$" "\\1" lib "${lib}")
    if(lib MATCHES "^Qt6::")
      set(result ON)
      break()
    endif()
    if(TARGET ${lib} AND NOT lib MATCHES "::")
      get_target_property(imported ${lib} IMPORTED)
      if(NOT imported)
        _varnello_links_qt(${lib} sub)
        if(sub)
          set(result ON)
          break()
        endif()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _varnello_qt_${target} ${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_varnello_targets_of dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _varnello_targets_of(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Whether a target is compiled as the others are: CGAL's units and units with
# an optimisation of their own cannot take the shared header.
function(_varnello_plain_flags target out)
  set(result ON)
  get_target_property(opts ${target} COMPILE_OPTIONS)
  foreach(opt IN LISTS opts)
    if(opt MATCHES "^-O|^-f(no-)?sanitize|rounding-math")
      set(result OFF)
    endif()
  endforeach()
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS libs)
    if(lib MATCHES "^CGAL::")
      set(result OFF)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The tests' header, made in the tests' folder: QtTest defines the folder of
# the target that uses it (QT_TESTCASE_BUILDDIR), which must be the tests'.
function(varnello_test_pch_host)
  if(VARNELLO_PCH)
    _varnello_pch_host(varnello_pch_test EXECUTABLE HEADERS ${VARNELLO_PCH_STD} ${VARNELLO_PCH_QT} ${VARNELLO_PCH_TEST}
      LIBS log4cxx Eigen3::Eigen Qt6::Widgets Qt6::OpenGLWidgets Qt6::Svg Qt6::Test GTest::gtest GTest::gmock)
  endif()
endfunction()

function(varnello_speed_up_targets)
  _varnello_targets_of(${CMAKE_SOURCE_DIR} targets)
  if(TARGET varnello_pch_test)
    # The test programs are linked to QtTest from here: its target must be known here too.
    find_package(Qt6 REQUIRED COMPONENTS Test)
  endif()
  if(VARNELLO_PCH)
    _varnello_pch_host(varnello_pch_lib STATIC HEADERS ${VARNELLO_PCH_STD} LIBS log4cxx)
    _varnello_pch_host(varnello_pch_qt STATIC HEADERS ${VARNELLO_PCH_STD} ${VARNELLO_PCH_QT}
      LIBS log4cxx Eigen3::Eigen Qt6::Widgets Qt6::OpenGLWidgets Qt6::Svg)
  endif()
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    _varnello_links_qt(${t} qt)
    if(NOT qt)
      # Nothing to moc: no code-generation step before its units compile.
      set_target_properties(${t} PROPERTIES AUTOMOC OFF)
    endif()
    get_target_property(no_pch ${t} VARNELLO_NO_PCH)
    get_target_property(no_unity ${t} VARNELLO_NO_UNITY)
    _varnello_plain_flags(${t} plain)
    if(NOT plain)
      continue()
    endif()
    if(VARNELLO_UNITY AND NOT no_unity)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VARNELLO_UNITY_BATCH})
    endif()
    if(NOT VARNELLO_PCH OR no_pch)
      continue()
    endif()
    get_target_property(test ${t} VARNELLO_TEST)
    if(test AND TARGET varnello_pch_test)
      target_link_libraries(${t} PRIVATE Eigen3::Eigen Qt6::Widgets Qt6::OpenGLWidgets Qt6::Svg Qt6::Test)
      target_precompile_headers(${t} REUSE_FROM varnello_pch_test)
    elseif(type STREQUAL "EXECUTABLE")
      # The programs' own units are few and small.
      continue()
    elseif(qt)
      target_link_libraries(${t} PRIVATE Eigen3::Eigen Qt6::Widgets Qt6::OpenGLWidgets Qt6::Svg)
      target_precompile_headers(${t} REUSE_FROM varnello_pch_qt)
    else()
      target_link_libraries(${t} PRIVATE log4cxx)
      target_precompile_headers(${t} REUSE_FROM varnello_pch_lib)
    endif()
  endforeach()
endfunction()
