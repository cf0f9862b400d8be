# How the build is kept short: the compiler cache, precompiled headers of the
# outside libraries for the libraries, unity builds, line-table debug
# information, and Qt's meta-object compiler only where it has work.
#
# Nothing here needs a call from the folder that adds a target: at the end of
# the top-level CMakeLists.txt, varnello_speed_up_targets() walks every target
# of the project and gives each library its precompiled header (and, with
# VARNELLO_UNITY, each test program its unity build). A target keeps out with the property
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

# A build that only runs (the test command's: a fresh build folder) takes
# line tables and function names only (-g1): all a stack trace, a sanitizer's
# report or a crash's backtrace needs. Without the types and variables a
# debugger shows, every unit compiles faster and the programs link smaller.
option(VARNELLO_DEBUG_LINES "Debug information of line tables and function names only (-g1)" OFF)
if(VARNELLO_DEBUG_LINES)
  add_compile_options(-g1)
endif()

# ---------------------------------------------------------------- Qt's code generators
# A target's moc waits for nothing but its own sources (no target generates a
# header another one's moc reads): by default it would wait until every
# library the target links is built, which leaves cores idle.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# ---------------------------------------------------------------- options
option(VARNELLO_PCH "Precompile the headers of the standard library, Qt and Eigen for the libraries" ON)
# Unity builds compile a test program's sources a few at a time in one unit
# (the libraries' sources are not written for it, and have their precompiled
# header): the tests take far less CPU to build, but a one-line change
# recompiles its whole group.
# The test command turns them on, with VARNELLO_DEBUG_LINES, in a build folder
# it makes anew (scripts/test: a fresh checkout, CI, the sanitizer builds);
# a folder that exists keeps its setting, and scripts/build alone keeps them
# off for iterative builds.
option(VARNELLO_UNITY "Compile the sources of a test program in groups (unity build)" OFF)
set(VARNELLO_UNITY_BATCH 8 CACHE STRING "Sources in one unit of a unity build")

# ---------------------------------------------------------------- precompiled headers
# One header per kind of library, compiled once and reused by every library
# of that kind (GCC takes a precompiled header only with the same
# optimisation, sanitizers and position-independence: a static library
# without Qt and one with Qt (-fPIC) each need their own). Measured on a
# unit of the main window, the header saves 40% of its compile; loading it
# costs an empty unit 0.7 s, which is why no unit without code of its own
# (Qt's empty moc units) is made to load it.
set(VARNELLO_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <filesystem>
  <fstream> <functional> <iostream> <limits> <map> <memory> <mutex> <numeric> <optional> <random> <set>
  <sstream> <string> <string_view> <thread> <tuple> <unordered_map> <unordered_set> <utility> <vector>
  <log4cxx/logger.h>)
set(VARNELLO_PCH_QT
  <Eigen/Dense> <QApplication> <QWidget> <QPainter> <QLabel> <QLineEdit> <QPushButton> <QCheckBox> <QComboBox>
  <QGridLayout> <QVBoxLayout> <QHBoxLayout> <QMouseEvent> <QKeyEvent> <QTimer> <QPointer> <QImage> <QPixmap>
  <QString> <QScreen> <QWindow> <QOpenGLWidget> <QOpenGLFunctions>)

set(VARNELLO_PCH_DIR ${CMAKE_BINARY_DIR}/pch)

function(_varnello_pch_host name)
  cmake_parse_arguments(H "" "" "HEADERS;LIBS" ${ARGN})
  set(source ${VARNELLO_PCH_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// the precompiled header's own unit\n")
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${source})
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
# an optimisation or sanitizer of their own cannot take the shared header
# (what every target is given, the sanitizers of a sanitizer build too, the
# header is given as well).
function(_varnello_plain_flags target out)
  set(result ON)
  get_target_property(opts ${target} COMPILE_OPTIONS)
  get_directory_property(everyones DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
  foreach(opt IN LISTS opts)
    if(opt IN_LIST everyones)
      continue()
    endif()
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

# Whether Qt's meta-object compiler has work in a target: a class declared
# with Q_OBJECT, Q_GADGET or Q_NAMESPACE in one of its sources or in the
# header beside a source (where AUTOMOC looks). Where it has none, AUTOMOC
# would still run its scan and compile an empty unit per target.
function(_varnello_needs_moc target out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(result OFF)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
    cmake_path(REMOVE_EXTENSION source LAST_ONLY OUTPUT_VARIABLE stem)
    foreach(file IN ITEMS ${source} ${stem}.h ${stem}.hpp ${stem}_p.h)
      if(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
        file(STRINGS ${file} declared REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(declared)
          set(result ON)
          break()
        endif()
      endif()
    endforeach()
    if(result)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(varnello_speed_up_targets)
  _varnello_targets_of(${CMAKE_SOURCE_DIR} targets)
  if(VARNELLO_PCH)
    _varnello_pch_host(varnello_pch_lib HEADERS ${VARNELLO_PCH_STD} LIBS log4cxx)
    _varnello_pch_host(varnello_pch_qt HEADERS ${VARNELLO_PCH_STD} ${VARNELLO_PCH_QT}
      LIBS log4cxx Eigen3::Eigen Qt6::Widgets Qt6::OpenGLWidgets Qt6::Svg)
  endif()
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    _varnello_links_qt(${t} qt)
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      set(moc OFF)
      if(qt)
        _varnello_needs_moc(${t} moc)
      endif()
      if(NOT moc)
        # Nothing to moc: no code-generation step before its units compile.
        set_target_properties(${t} PROPERTIES AUTOMOC OFF)
      endif()
    endif()
    get_target_property(no_pch ${t} VARNELLO_NO_PCH)
    get_target_property(no_unity ${t} VARNELLO_NO_UNITY)
    _varnello_plain_flags(${t} plain)
    if(NOT plain)
      continue()
    endif()
    # Unity builds for the test programs: each of their sources is a suite
    # of its own, written to be compiled beside the others.
    get_target_property(dir ${t} SOURCE_DIR)
    set(tests_dir ${CMAKE_SOURCE_DIR}/tests)
    cmake_path(IS_PREFIX tests_dir ${dir} in_tests)
    if(VARNELLO_UNITY AND in_tests AND NOT no_unity)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VARNELLO_UNITY_BATCH})
    endif()
    if(NOT VARNELLO_PCH OR no_pch)
      continue()
    endif()
    if(type STREQUAL "EXECUTABLE")
      # The programs' own units are few and small; a test program's units
      # spend their time on their own code, not on the outside headers
      # (measured: a header of the standard library, Qt, Eigen, GoogleTest and
      # QtTest, or of GoogleTest alone, made none of them faster and cost
      # every unit its loading).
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
