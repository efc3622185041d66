#pragma once

#include "SketchBranch.h"
#include "TriMesh.h"

#include <QGLViewer/vec.h>
#include <list>
#include <vector>

class QIODevice;
class QString;
class BranchGraph;
class Shape3d;
class SketchViewer;

// The analysed form of one closed outline: its points, the constrained triangulation of the
// region inside, a class for every triangle, the pruning marks, the branches with their cylinders
// and the branch graph. Owned by the 2D sketch view. All coordinates are the outline's: widget
// pixels of the view it was drawn in, z = 0.
//
// The analysis runs in stages: triangulatePolygon(); when `valid`, pruneTriangulation(); when that
// succeeds and `singleJunction` is false, extractBranches() and fitCylinders(0).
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
    // magnitude, at least 4 points, an outline that triangulatePolygon accepts); only then do they
    // replace the polygon and clear `valid`. On failure they print one line on standard output
    // saying why, change nothing and return false. Writers write full precision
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
    // The XML form from an open device, read to its end; loadXML opens the file and reads it so.
    bool readXML(QIODevice* device);
    // Triangulates the region inside `polygon` without adding points. On success the old branches
    // with their cylinders and the branch graph are destroyed, `mesh` is replaced (vertex i is
    // polygon point i, faces counter-clockwise), the classes are computed, the prune marks reset to
    // 0, "number of triangles: " is printed and `valid` is set; returns true. Returns false and
    // changes nothing for 3 points or fewer, or an outline that crosses, touches or overlaps
    // itself, repeats a point or has no area.
    bool triangulatePolygon();

    // Recomputes `triangleClasses` from the mesh by the number of outline edges of each face:
    // 1 terminal (two), 2 sleeve (one; also three), 3 junction (none). Always true.
    bool classifyTriangles();

    // The number of edges of the face that lie on the outline.
    int boundaryEdgeCount(int face) const;

    // Removes small side branches at junctions, reading the settings form's rho for every edge
    // tested: a junction with one small side is dissolved into sleeves by edge flips, one with two
    // small sides gets mark 2 and the faces beyond them mark 6, one with three small sides makes
    // the outline a single blob (mark 3, `singleJunction`). False when a flip is refused: the
    // flips made so far stay and `valid` is cleared. False without a triangulation.
    bool pruneTriangulation();

    // Flips the edge of `halfedge` and every interior edge beyond it (on the side of its opposite),
    // turning the faces there into a fan of sleeves round the apex of the halfedge's own face.
    // Prints the reason and returns false when a flip is refused.
    bool flipEdgesAround(int halfedge);

    // Gives every face beyond the edge of `halfedge` (on the side of its opposite) prune mark 6.
    void markBeyond(int halfedge);

    // Rebuilds `branches`, `visitMarks`, `triangleClasses` and the branch graph from the pruned
    // triangulation. Needs a triangulation.
    void extractBranches();

    // Extends `branch` from `face` through sleeves until a terminal, a junction or a face cut away
    // by pruning (each of which ends the branch and is included in it).
    void walkBranch(int face, SketchBranch* branch);

    // Refits every branch: deletes its cylinders, rebuilds and simplifies its axis and, unless it
    // is a connector, fits straight pieces with the fitter the view and the settings form choose,
    // then the Bezier chain, printing the count. n < 1 fits to the fixed tolerance 500; otherwise
    // to n pieces, or to the tolerance 4 n when the view does not simplify to a number. The caller
    // repaints, so that no handle of a deleted piece stays listed.
    void fitCylinders(int n);

    // A new 3D part from the analysed outline (generatePartMesh); the caller owns it. Null, with
    // one line saying so, when no part can be built from the outline. The outline itself is only
    // read; the build refills the rib lists and the branches' end rings.
    Shape3d* buildShape3d();

    // Drawing into the 2D sketch view, in the outline's pixel coordinates under the caller's
    // transformation; immediate-mode GL with a current context. The outline as an open line strip.
    void drawPolygon();
    // The axis of every branch that has cylinders to fit.
    void drawSkeleton();
    // The chord of every sample of every branch that is not a connector.
    void drawChords();
    // The unpruned junctions and the sleeves of connector branches, filled: the triangles that
    // become junction patches of the part. A single-junction blob, which becomes a sphere part,
    // fills the whole outline.
    void drawTriangulation();
    // Every straight piece filled, then outlined, with its caps when `caps`; registers the pieces.
    void drawCylinders(bool caps);
    // The axis of every straight piece; registers them.
    void drawCylinderAxes();
    // Every Bezier piece; registers them.
    void drawBezierCylinders();
    // The curved axis of every Bezier piece; registers them.
    void drawBezierAxes();
    // The inner control points of every Bezier axis; registers them.
    void drawBezierControlPoints();
    // The rings of the last part build: a line across each rib and its origin as a point.
    void drawRibs();
    // The same with the ribs perpendicular to the local axis direction.
    void drawOriginalRibs();

    // Destroys every branch with its cylinders and the branch graph, so that nothing refers to the
    // current mesh's faces any more. Called before the mesh is replaced.
    void discardBranches();

    // The class and the prune mark of a face; 0 for an index the per-face vectors do not cover.
    int triangleClass(int face) const;
    int pruneMark(int face) const;

    // A triangulation is in place.
    bool valid = false;
    // The branches in extraction order; an index into it is a branch index.
    std::vector<SketchBranch> branches;
    // Junction and branch connectivity. Owned; null until the first branch extraction.
    BranchGraph* branchGraph = nullptr;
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
