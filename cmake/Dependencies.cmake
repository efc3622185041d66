# Finds every library Vandrel links. Debian 12 packages; see scripts/setup.

find_package(Qt5 REQUIRED COMPONENTS Core Gui Widgets OpenGL Xml Test)
find_package(OpenGL REQUIRED)
find_package(OpenMesh REQUIRED)

find_library(QGLVIEWER_LIBRARY NAMES QGLViewer-qt5 REQUIRED)
find_path(QGLVIEWER_INCLUDE_DIR QGLViewer/qglviewer.h REQUIRED)
add_library(Vandrel::QGLViewer UNKNOWN IMPORTED)
set_target_properties(Vandrel::QGLViewer PROPERTIES
  IMPORTED_LOCATION "${QGLVIEWER_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${QGLVIEWER_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "Qt5::Xml;Qt5::OpenGL;Qt5::Widgets;OpenGL::GL;OpenGL::GLU")

find_library(CHOLMOD_LIBRARY NAMES cholmod REQUIRED)
find_path(CHOLMOD_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse REQUIRED)
add_library(Vandrel::CHOLMOD UNKNOWN IMPORTED)
set_target_properties(Vandrel::CHOLMOD PROPERTIES
  IMPORTED_LOCATION "${CHOLMOD_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${CHOLMOD_INCLUDE_DIR}")

find_library(NEWMAT_LIBRARY NAMES newmat REQUIRED)
find_path(NEWMAT_INCLUDE_DIR newmat/newmat.h REQUIRED)
add_library(Vandrel::newmat UNKNOWN IMPORTED)
set_target_properties(Vandrel::newmat PROPERTIES
  IMPORTED_LOCATION "${NEWMAT_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${NEWMAT_INCLUDE_DIR}")

find_package(CGAL REQUIRED)
find_package(assimp REQUIRED)

if(VANDREL_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VANDREL_BENCH)
  find_package(benchmark REQUIRED)
endif()
