#pragma once

#include "LeastSquares.h"

#include <QHash>
#include <QString>
#include <array>
#include <vector>

class MeshStroke;
class Shape3d;
class TorSkeletonBone;
class TriangleGrid;
struct GridCell;
template <typename T> class GridCellTable;

// Grid patches: an opening of a shape's mesh (its boundary loop, as vertex indices in loop order)
// is laid flat as a mesh stroke, snapped onto the triangle grid, and the lattice inside the
// snapped walk becomes triangles: boundary cells stand for the loop's vertices, inner cells
// become new vertices. A patch is written only when it closes the opening exactly (every loop
// edge used once on its open side, every inner edge twice, one fan round every vertex); otherwise
// the entry point answers false and the mesh is as it was, so that the caller can close the
// opening another way.
//
// New vertices get "weight of the positional constraint" 0; new faces get the given segment id.

// Closes the free end of a limb of a part under construction. The new vertices keep their
// lattice positions until the part's least-squares smoothing places them. False (nothing added)
// for a loop of fewer than six vertices, a loop with a vertex index out of range or repeated, a
// point that is not finite, a loop that cannot be laid flat, or a loop on which no patch closes
// at any turn of the lattice (the flat loop is tried at several turns: rings of 6 to 64
// vertices, as the part build makes them, all close).
bool gridFillCap(Shape3d* shape, const std::vector<int>& loop, int segmentID);

// Closes the two holes of a junction of a part under construction with one lattice: the loops
// are the holes on the two sides, of equal length, entry k of one facing entry k of the other;
// the stroke is the first loop seen from above (depth dropped). Each side's new vertices are
// then placed as a membrane over its hole (and weighted when the shape is skinned). Prints
// "snapStroke() returned true\n" after a successful snap. False, with nothing added, for loops
// of different lengths or the faults listed for gridFillCap, or when a placement solve fails
// (with one line saying why).
bool gridFillJunction(
    Shape3d* shape, std::vector<int>& firstLoop, std::vector<int>& secondLoop, int segmentID);

// Closes both openings of a cut: `stroke` holds the cut loop of `cutShape` (token k: the flat
// position and the vertex), `newLoop` entry k is `newShape`'s vertex for token k. New faces get
// segment id 120. With `together` both sides are placed in one square solve, otherwise each
// side on its own. Prints "--snapStroke() returned true\n" after a successful snap. False, with
// neither shape changed, for the faults listed above or when a solve fails.
bool gridFillCut(
    MeshStroke& stroke, Shape3d* cutShape, Shape3d* newShape, std::vector<int>* newLoop, bool together);

// What one patch build shares: the shapes receiving side 0 and side 1, the boundary loops, the
// new vertices, the segment id of the new faces and the CHOLMOD workspace. Made on the stack by
// an entry point after a successful snap; destroyed before it returns.
//
// The build plans every triangle before it touches a mesh: a path cell stands for the loop
// vertex of its token, any other cell inside the walk for a new vertex; the plan is checked, and
// only a plan that closes the opening is written.
class GridMeshAdaptor
{
public:
    // `meshB` and `loop1` are null for a one-sided patch; `meshB` may equal `meshA`. The loops
    // are borrowed and must hold at least as many entries as the stroke has tokens.
    GridMeshAdaptor(Shape3d* meshA, Shape3d* meshB, const std::vector<int>* loop0,
        const std::vector<int>* loop1, int segmentID);
    virtual ~GridMeshAdaptor();
    GridMeshAdaptor(const GridMeshAdaptor&) = delete;
    GridMeshAdaptor& operator=(const GridMeshAdaptor&) = delete;

    // One-sided build onto meshA from a snapped grid and its stroke (token k naming loop entry
    // k). True when the patch was written; false, with the mesh unchanged, when it would
    // not close the opening.
    bool gridToMesh(const TriangleGrid& grid, const MeshStroke& stroke);
    // Two-sided build: the same lattice patch on side 0 (loop 0 in meshA, one entry per stroke
    // token) and side 1 (loop 1 in meshB), each side oriented by its own mesh. True when both were written;
    // false, with both meshes unchanged, when either would not close its opening.
    bool gridToMeshPair(const TriangleGrid& grid);

    // Places the new vertices of one side so that every new vertex is the mean of its
    // neighbours and the umbrella Laplacian also vanishes at the loop vertices; when that side's
    // shape is skinned, the same solve gives the new vertices weights. On failure nothing is
    // written and the reason is returned.
    LeastSquaresStatus solveSide(int side);
    // Places (and, when the cut shape is skinned, weights) the new vertices of both sides of a
    // cut in one square solve over side 0's Laplacian. On failure nothing is written.
    LeastSquaresStatus solveCut();
    // Takes the written patch out again: its faces and new vertices are deleted, and the garbage
    // is collected when the mesh held no other deleted element (indices of all other elements
    // are then as before the patch).
    void removePatch();

    Shape3d* meshA;
    Shape3d* meshB;
    // Per side: the vertices the patch added, in the order they were made.
    std::vector<int> newVertices[2];
    // Per side: the opening's loop, entry k standing for stroke token k; not owned.
    const std::vector<int>* loops[2];
    int segmentID;
    CholmodCommon common;

private:
    // A planned corner: a stroke token (>= 0), or new vertex k as -(k + 1).
    typedef std::array<int, 3> PlannedTriangle;

    // The shared build: plan from the grid (path cells whose token is recorded stand for loop
    // vertices), orient and check every side, write.
    bool build(const TriangleGrid& grid, const std::vector<bool>& tokenRecorded, int sides);
    // The planned corner of a cell: from the table, else a new vertex recorded there.
    int gridVertex(const GridCell& cell, GridCellTable<int>& table);
    void addTriangle(int p, int q, int r);
    // The row scan that turns the lattice inside the walk into triangles; `table` holds the corner
    // of each cell met, to start with the token of each path cell.
    void scan(const TriangleGrid& grid, GridCellTable<int>& table);
    // The vertex index a planned corner has (or will have, once written) on a side.
    int vertexOf(int side, int corner) const;
    // The side's triangles, each turned where it would repeat a directed edge that has a face,
    // and checked to close the side's opening exactly.
    bool orientAndCheck(int side, std::vector<std::array<int, 3>>& oriented) const;
    Shape3d* shape(int side) const { return side == 0 ? meshA : meshB; }
    // Enters every bone whose solved value exceeds 1e-8 into the vertex's map, scaled to sum 1.
    static void weightsFromSolution(Shape3d* target, int vertex, const SparseLeastSquares& system, int row,
        int firstColumn, const std::vector<TorSkeletonBone*>& bones);

    // Token count of the stroke the build came from.
    int tokenCount_ = 0;
    // Vertex index of planned new vertex k on side s: base_[s] + stride_ * k + (s when both sides
    // share one mesh, whose new vertices are made alternately).
    int base_[2] = { 0, 0 };
    int stride_ = 1;
    bool sharedMesh_ = false;
    // Cells of the new vertices in the order they are made, and the triangles in scan order.
    std::vector<GridCell> newCells_;
    std::vector<PlannedTriangle> triangles_;
    // Per side: the faces written, and the element counts of the mesh before the patch.
    std::vector<int> addedFaces_[2];
    size_t verticesBefore_[2] = { 0, 0 };
    size_t edgesBefore_[2] = { 0, 0 };
    size_t facesBefore_[2] = { 0, 0 };
};
