#pragma once

#include <QtGui/qopengl.h>
#include <list>

class QGLViewer;
class ShapeView;
class WorldView;

// The world of shapes: one copy for the whole process, shared by every 3D view.

// Every placed part, in display order. A shape's position in this list is its GL selection name.
// The world owns the shape views in the list.
extern std::list<ShapeView*> worldShapes;
// The shape that keys, wheel and double-click act on; worldShapes.end() when there is none.
extern std::list<ShapeView*>::iterator currentShape;
// Every shape hit by the last selection, in the order of the hits, and their GL names.
extern std::list<ShapeView*> selectedShapes;
extern std::list<int> selectedNames;
// The name of the nearest hit of the last selection made by a press or a cut; -1 when nothing was
// hit. Meaningful only after a selection.
extern int selectedShapeIndex;
// Every 3D view, in construction order; a view adds itself when built and leaves when destroyed.
// The first one holds the GL context in which the shared scene is compiled.
extern std::list<WorldView*> worldViews;
// 1 while the world is in sketching mode (a press draws an outline), 0 in editing mode.
extern int sketchingMode;
// View flags: the axis overlay, the world grid, the depth pass chosen for translucent faces, and
// whether the three side views are shown.
extern bool drawAxisOverlay;
extern bool showGrid;
extern bool transparencyMode;
extern bool showSideViews;
// The 3D view a merge repaints; null until a merge names one.
extern QGLViewer* mergeViewer;

// The two display lists every 3D view draws from: the whole scene, and the translucent faces
// that the scene calls. 0 while they do not exist (before the first view's init, after the last
// view is destroyed).
extern GLuint sceneDisplayList;
extern GLuint transparentDisplayList;

// Destroys every shape view of the world and empties the selection; no shape is current after.
void clearWorld();

// Whether currentShape names a shape.
inline bool hasCurrentShape()
{
    return currentShape != worldShapes.end();
}
