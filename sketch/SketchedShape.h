#pragma once

#include "TriMesh.h"

#include <QGLViewer/vec.h>
#include <list>
#include <vector>

class QIODevice;
class QString;
class SketchViewer;

// The analysed form of one closed outline: its points, the constrained triangulation of the
// region inside, a class for every triangle, the pruning marks, and (added by the branch
// analysis) the branches with their cylinders and the branch graph. Owned by the 2D sketch view.
// All coordinates are the outline's: widget pixels of the view it was drawn in, z = 0.
class SketchedShape
{
public:
    // An empty shape (a stroke file is read into it).
    explicit SketchedShape(SketchViewer* viewer);
    // A shape of the given outline points, in drawing order; the outline closes from the last
    // point back to the first.
    SketchedShape(SketchViewer* viewer, std::vector<qglviewer::Vec> points);
    ~SketchedShape();

    SketchedShape(const SketchedShape&) = delete;
    SketchedShape& operator=(const SketchedShape&) = delete;

    // Stroke files: the polygon alone. The XML form is a "SketchedShape" root with the attribute
    // "numVertices" and one "Point" element ("x", "y", "z") per point; the older ".str" form is a
    // big-endian 32-bit count, then x, y, z of every point as big-endian 64-bit doubles. Which
    // form a file name means is the caller's choice. Readers read into a temporary outline and
    // check all of it (stream status, count, every coordinate present, finite and at most 1e6 in
    // magnitude); only then do they replace the polygon and clear `valid`. On failure they print
    // one line on standard output, change nothing and return false. Writers write full precision
    // through a temporary file that replaces the target only once complete, so a failed save
    // leaves a previous file as it was; they print a line and return false on failure.
    bool saveXML(const QString& fileName) const;
    bool loadXML(const QString& fileName);
    bool saveStr(const QString& fileName) const;
    bool loadStr(const QString& fileName);
    // The ".str" stream on an open device: writes from the current position, or reads up to the
    // device's end (data after the last point is refused).
    bool writeStr(QIODevice* device) const;
    bool readStr(QIODevice* device);

    // A triangulation is in place.
    bool valid = false;
    // The outline, closed implicitly; only x and y are used.
    std::vector<qglviewer::Vec> polygon;
    // The view that made the shape; borrowed.
    SketchViewer* viewer = nullptr;
    // The flat triangulation: vertex i is polygon point i at (x, y, 0), faces counter-clockwise.
    // Owned; null until the first successful triangulation.
    TriMesh* mesh = nullptr;
    // Drawing aids of the last part build: the axis points of its rings, and per ring the
    // cross-section half vector turned a quarter turn and one perpendicular to the local axis.
    std::list<OpenMesh::Vec3d> ribOrigins;
    std::list<OpenMesh::Vec3d> ribVectors;
    std::list<OpenMesh::Vec3d> originalRibVectors;
    // Pruning found one junction whose three sides are all small: the outline is one blob.
    bool singleJunction = false;
    // Per face, indexed by face handle index: -1 not visited, 1 visited (branch extraction).
    std::vector<int> visitMarks;
    // Per face: 1 terminal, 2 sleeve, 3 junction.
    std::vector<int> triangleClasses;
    // Per face: 0 untouched; 2 junction whose two other sides were cut away; 3 the single junction
    // of a blob; 6 cut away by pruning.
    std::vector<int> pruneMarks;
};
