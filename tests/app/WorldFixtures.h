#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QGLViewer/vec.h>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

class QGLViewer;
class Shape3d;
class ShapeView;
class WorldView;

// Parts and helpers for the tests of the shape views in the world.

// A flat closed part over a rectangle of sketch pixels (y down), as a part build leaves it before
// placement: an outline ring at z = 0 with a vertex every `spacing` pixels or less, and one vertex
// `thickness` in front (z < 0, towards the viewer) and one behind, each joined to the ring by a fan.
// Its skeleton is one bone along the rectangle's long middle line at z = 0, between joints a
// quarter of the length in from either end. Not skinned; normals computed. The outline ring is
// vertices 0 .. outlineCount - 1.
struct PillowPart {
    std::unique_ptr<Shape3d> shape;
    std::vector<OpenMesh::Vec3d> outline;
};
PillowPart makePillowPart(const QRectF& pixels, double thickness = 10.0, double spacing = 10.0);

// Adds a pillow part over the rectangle to the view's world (addShape) and returns its view.
ShapeView* addPillowPart(WorldView* view, const QRectF& pixels);
// Analyses the outline, builds its part and adds it to the view's world; returns its view.
ShapeView* addBuiltPart(WorldView* view, const std::vector<qglviewer::Vec>& outline);

// Draws the outline in the view as a mouse stroke (sketching mode); returns the part it became,
// the world's newest, or null when none was added.
ShapeView* sketchPart(WorldView* view, const std::vector<qglviewer::Vec>& outline);
// A left press and release on the part without a move, which makes it the current shape.
void clickPart(WorldView* view, const ShapeView* part);

// Makes the unshown viewer an 800 x 600 view whose orthographic camera looks along -z and shows the
// world point (x, y, z) at the pixel (400 + x, 300 - y): one world unit a pixel.
void pixelCamera(QGLViewer& viewer);

// The points of the part's mesh in vertex order, in its shape's coordinates.
std::vector<OpenMesh::Vec3d> meshPoints(const ShapeView& part);

// Where a point of the part's shape shows in the viewer, in widget pixels (z: the depth).
qglviewer::Vec onScreen(const ShapeView& part, const QGLViewer& viewer, const OpenMesh::Vec3d& point);
// The widget pixel nearest a position in the viewer (x and y rounded half away from zero; z ignored).
QPoint rounded(const qglviewer::Vec& p);
// A widget position on the part in the viewer: its junction joint (the joint with most bones)
// when it has one, else its frame's origin.
QPoint pointOnPart(const ShapeView& part, const QGLViewer& viewer);
