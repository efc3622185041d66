/*
 * Fills a closed loop of mesh vertices with a patch of triangles laid out on a triangular lattice.
 * The gridFill functions check their loops, form a flat stroke, snap it to a TriangleGrid and hand
 * the walk to a GridMeshAdaptor. There build plans the triangles once with scan, has
 * orientAndCheck approve them for each side, and just then writes vertices and faces. For
 * junctions and cuts, solveSide or solveCut next moves the new vertices off their cell centres,
 * and a failed solve is undone by removePatch. Planned corners are numbers: 0 or more for a token
 * of the loop, negative for a new vertex.
 */
#include "GridMeshAdaptor.h"

#include "GeometryHelpers.h"
#include "MeshStroke.h"
#include "Precondition.h"
#include "Shape3d.h"
#include "TorSkeletonBone.h"
#include "TriangleGrid.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{

// The segment ID written on the faces of both patches that gridFillCut makes.
const int cutSegmentID = 120;

// A cell that has no corner (yet) in a build's table.
const int noCorner = std::numeric_limits<int>::min();

bool isFinite(const OpenMesh::Vec3d& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Every entry names a vertex of the mesh, once, at a finite point.
bool loopIsUsable(const TriMesh& mesh, const std::vector<int>& loop, size_t count, QSet<int>& seen)
{
    // The loop may be longer than count; entries past count are not looked at.
    if (loop.size() < count)
        return false;
    for (size_t k = 0; k < count; ++k) {
        const int v = loop[k];
        // The set belongs to the caller. Passing the same one for two loops also refuses a vertex
        // that the loops share, as gridFillJunction does; gridFillCut uses two sets because its
        // loops index different shapes.
        if (v < 0 || static_cast<size_t>(v) >= mesh.n_vertices() || seen.contains(v))
            return false;
        if (!isFinite(mesh.point(TriMesh::VertexHandle(v))))
            return false;
        seen.insert(v);
    }
    return true;
}

// A flat loop that encloses next to no area (a collapsed or collinear ring) gives no patch.
bool enclosesArea(const MeshStroke& stroke)
{
    double twiceArea = 0.0;
    double perimeter = 0.0;
    const int n = stroke.tokens.size();
    for (int k = 0; k < n; ++k) {
        const OpenMesh::Vec3d& a = stroke.tokens[k].position;
        const OpenMesh::Vec3d& b = stroke.tokens[(k + 1) % n].position;
        // Shoelace sum: each edge adds the cross product of its ends, and the total is twice the
        // signed area.
        twiceArea += a[0] * b[1] - b[0] * a[1];
        perimeter += (b - a).norm();
    }
    // The limit grows with the perimeter squared, so the answer does not depend on the drawing's
    // scale. A unit square has 2 against 1.6e-8, while a collinear ring has about 0. An empty
    // stroke compares 0 > 0 and is refused.
    return std::isfinite(twiceArea) && std::fabs(twiceArea) > 1e-9 * perimeter * perimeter;
}

// The directed edge from -> to exists in the mesh and has a face.
bool halfedgeHasFace(const TriMesh& mesh, int from, int to)
{
    const int n = static_cast<int>(mesh.n_vertices());
    // An index at or past the vertex count belongs to no vertex yet, so it can have no edge, and
    // find_halfedge must not be asked about it.
    if (from >= n || to >= n)
        return false;
    const TriMesh::HalfedgeHandle h
        = mesh.find_halfedge(TriMesh::VertexHandle(from), TriMesh::VertexHandle(to));
    return h.is_valid() && mesh.face_handle(h).is_valid();
}

bool edgeExists(const TriMesh& mesh, int a, int b)
{
    const int n = static_cast<int>(mesh.n_vertices());
    if (a >= n || b >= n)
        return false;
    return mesh.find_halfedge(TriMesh::VertexHandle(a), TriMesh::VertexHandle(b)).is_valid();
}

// Copied to a vector so that position b names the same bone when the right-hand sides are filled
// and when the solution is read back.
std::vector<TorSkeletonBone*> bonesOf(const Shape3d* shape)
{
    return std::vector<TorSkeletonBone*>(shape->skeleton.bones.begin(), shape->skeleton.bones.end());
}

void reportSolveFailure(LeastSquaresStatus status)
{
    std::printf("Grid patch failed: %s\n", leastSquaresStatusText(status));
}

// The walk must stand for the stroke one to one: as many cells as tokens, each token once,
// consecutive cells (the last and the first too) next to each other on the lattice.
bool pathMatchesStroke(const TriangleGrid& grid, int tokenCount)
{
    const int n = grid.path.size();
    if (n != tokenCount || grid.cells.size() != n)
        return false;
    std::vector<bool> used(static_cast<size_t>(n), false);
    for (int k = 0; k < n; ++k) {
        // With n tokens, being in range and unused each time makes the indices a permutation of 0
        // .. n - 1.
        const int t = grid.path[k].tokenIndex;
        if (t < 0 || t >= n || used[static_cast<size_t>(t)])
            return false;
        used[static_cast<size_t>(t)] = true;
        if (!TriangleGrid::isNeighbour(grid.path[k], grid.path[(k + 1) % n]))
            return false;
    }
    return true;
}

// The directed edges between a patch's corners (numbers below 2^31), by open addressing: the
// checks of a patch ask about each of its edges several times.
class CornerEdgeSet
{
public:
    // Room for `capacity` edges.
    explicit CornerEdgeSet(size_t capacity)
    {
        // The size is a power of two so that a mask can wrap the slot, and at least twice the
        // capacity so that probing soon meets an empty slot. A capacity of 30 gives 64 slots.
        size_t size = 16;
        while (size < 2 * capacity)
            size *= 2;
        slots_.assign(size, empty);
    }
    bool contains(int from, int to) const { return slots_[find(key(from, to))] != empty; }
    void insert(int from, int to)
    {
        const quint64 k = key(from, to);
        quint64& slot = slots_[find(k)];
        // At most half the slots may fill, because find stops just at the key or at an empty slot.
        // Inserting an edge again takes no new slot and is allowed at the limit.
        VANDREL_PRECONDITION(slot == k || 2 * (count_ + 1) <= slots_.size());
        count_ += slot == empty ? 1 : 0;
        slot = k;
    }
    // Calls f(from, to) for every edge.
    template <typename F> void forEach(F f) const
    {
        for (quint64 k : slots_) {
            if (k != empty)
                f(static_cast<int>(k >> 32), static_cast<int>(k & 0xffffffffu));
        }
    }

private:
    // All bits set cannot be a real key, since corner numbers below 2^31 leave the top bit of
    // either half clear.
    static constexpr quint64 empty = ~static_cast<quint64>(0);
    static quint64 key(int from, int to)
    {
        // The start corner takes the high 32 bits and the end corner the low 32, so a -> b and b
        // -> a are different keys.
        return (static_cast<quint64>(static_cast<quint32>(from)) << 32) | static_cast<quint32>(to);
    }
    // The slot holding the key, else the empty slot where it would go.
    size_t find(quint64 k) const
    {
        const size_t mask = slots_.size() - 1;
        size_t slot = static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        // Linear probing. Edges are never removed, so an empty slot proves that the key is absent.
        while (slots_[slot] != k && slots_[slot] != empty)
            slot = (slot + 1) & mask;
        return slot;
    }

    std::vector<quint64> slots_;
    size_t count_ = 0;
};

} // namespace

GridMeshAdaptor::GridMeshAdaptor(
    Shape3d* a, Shape3d* b, const std::vector<int>* loop0, const std::vector<int>* loop1, int segment)
    : meshA(a)
    , meshB(b)
    , loops { loop0, loop1 }
    , segmentID(segment)
{
}

GridMeshAdaptor::~GridMeshAdaptor() = default;

// Returns the cell's corner, creating a new vertex number if it has none. The first new cell gets
// -1, the second -2, and so on; newCells_[k] therefore belongs to corner -k - 1, which vertexOf
// and build count on.
int GridMeshAdaptor::gridVertex(const GridCell& cell, GridCellTable<int>& table)
{
    int& corner = table[cell];
    if (corner != noCorner)
        return corner;
    newCells_.push_back(cell);
    corner = -static_cast<int>(newCells_.size());
    return corner;
}

void GridMeshAdaptor::addTriangle(int p, int q, int r)
{
    triangles_.push_back({ p, q, r });
}

// Walks the lattice row by row and plans at most two triangles on the edge from x to its neighbour
// r: one with u and one with d. The corner at d is looked up but never created, while x, u and r
// get corners as needed. Winding is not settled here; orientAndCheck turns each triangle for its
// side.
void GridMeshAdaptor::scan(const TriangleGrid& grid, GridCellTable<int>& table)
{
    const int n = tokenCount_;
    for (int j = grid.minCell.j; j <= grid.maxCell.j; ++j) {
        bool inside = false;
        for (int i = grid.minCell.i; i <= grid.maxCell.i; ++i) {
            const GridCell x(i, j);
            const GridCell r = TriangleGrid::neighbour(x, 4);
            const GridCell u = TriangleGrid::neighbour(x, 3);
            const GridCell d = TriangleGrid::neighbour(x, 5);
            // A path cell's corner is its token (0 or more), a new vertex's is negative.
            const int tokenX = table.value(x);
            const bool xOnPath = tokenX >= 0;
            const int tokenR = table.value(r);
            if (xOnPath && tokenR >= 0) {
                // The distance between the two tokens round the closed stroke. For n = 10, tokens
                // 0 and 9 give ((0 - 9) % 10 + 10) % 10 = 1, so the closing edge counts as
                // consecutive like any other.
                const int step = ((tokenX - tokenR) % n + n) % n;
                if (step == 1 || step == n - 1) {
                    const int below = table.value(d);
                    // A loop edge borders the patch on one side, so it gets one triangle. If d has
                    // no corner, the triangle is made with u; otherwise the one with d is used.
                    if (below == noCorner) {
                        // Corners are fetched in separate statements because the first fetch of a
                        // cell numbers it, and the order in which function arguments are evaluated
                        // is not fixed.
                        const int vx = gridVertex(x, table);
                        const int vu = gridVertex(u, table);
                        const int vr = gridVertex(r, table);
                        addTriangle(vx, vu, vr);
                    } else {
                        const int vx = gridVertex(x, table);
                        const int vr = gridVertex(r, table);
                        addTriangle(vx, vr, below);
                    }
                }
                continue;
            }
            // On leaving the path, the row is inside if the next cell already has a corner. As r
            // is not on the path here, that corner was given to it by a triangle planned earlier;
            // a cell not met before is taken as outside.
            if (xOnPath)
                inside = table.value(r) != noCorner;
            if (inside) {
                const int below = table.value(d);
                const int vx = gridVertex(x, table);
                const int vu = gridVertex(u, table);
                const int vr = gridVertex(r, table);
                if (below != noCorner)
                    addTriangle(vx, vr, below);
                addTriangle(vx, vu, vr);
            }
        }
    }
}

// Turns a corner into a vertex index of the side's mesh. For a new corner whose vertex does not
// exist yet, it predicts the index the vertex will get, so that the checks can run before the mesh
// is changed.
int GridMeshAdaptor::vertexOf(int side, int corner) const
{
    if (corner >= 0)
        return (*loops[side])[static_cast<size_t>(corner)];
    const int k = -corner - 1;
    if (static_cast<size_t>(k) < newVertices[side].size())
        return newVertices[side][static_cast<size_t>(k)];
    // Build adds vertices cell by cell, side 0 before side 1, so on a shared mesh the two sides
    // alternate. With 100 vertices before, corner -3 (k = 2) on side 1 becomes 100 + 2 * 2 + 1 =
    // 105.
    return base_[side] + stride_ * k + (sharedMesh_ ? side : 0);
}

// Decides whether the planned triangles can join this side's mesh, and with which winding. It
// first turns triangles to agree with their neighbours, then checks that the edges close the loop,
// then that the triangles round each corner form one fan. The mesh is only read, and oriented is
// filled just when everything has passed.
bool GridMeshAdaptor::orientAndCheck(int side, std::vector<std::array<int, 3>>& oriented) const
{
    const TriMesh& mesh = shape(side)->mesh;
    const int n = tokenCount_;
    // The checks work on corners numbered 0 .. count - 1 (tokens, then new vertices), which stand
    // for the side's vertices one to one.
    auto number = [n](int corner) { return corner >= 0 ? corner : n - corner - 1; };
    auto vertex = [&](int c) { return vertexOf(side, c < n ? c : n - c - 1); };
    auto onLoop = [n](int c) { return c < n; };
    // A directed edge between two loop vertices that already has a face in the mesh.
    auto hasFace
        = [&](int a, int b) { return onLoop(a) && onLoop(b) && halfedgeHasFace(mesh, vertex(a), vertex(b)); };
    CornerEdgeSet planned(3 * triangles_.size());
    std::vector<std::array<int, 3>> numbered;
    numbered.reserve(triangles_.size());
    for (const PlannedTriangle& t : triangles_) {
        std::array<int, 3> v = { number(t[0]), number(t[1]), number(t[2]) };
        // A triangle with a repeated corner has no area and no valid edges.
        if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0])
            return false;
        // The winding is settled greedily in planning order: if one of the three directed edges is
        // already taken by an earlier triangle or by a face of the mesh, the triangle is turned.
        bool turn = false;
        for (int e = 0; e < 3; ++e) {
            if (planned.contains(v[e], v[(e + 1) % 3]) || hasFace(v[e], v[(e + 1) % 3]))
                turn = true;
        }
        // Swapping two corners reverses all three edges: 1-2-3 has 1 -> 2, 2 -> 3, 3 -> 1, and
        // 3-2-1 has the opposite of each.
        if (turn)
            std::swap(v[0], v[2]);
        // The turned triangle can clash too, with another neighbour, and then neither winding
        // fits.
        for (int e = 0; e < 3; ++e) {
            // A directed edge used twice, or one that already has a face, makes an edge with
            // more than two faces or a patch turned against its surroundings.
            if (planned.contains(v[e], v[(e + 1) % 3]) || hasFace(v[e], v[(e + 1) % 3]))
                return false;
            planned.insert(v[e], v[(e + 1) % 3]);
        }
        numbered.push_back(v);
    }
    if (numbered.empty())
        return false;

    // Loop edges once, every other edge twice (each way once, given the test above); an inner
    // edge between two loop vertices must not be an edge of the mesh already.
    std::vector<char> loopEdgeUsed(static_cast<size_t>(n), 0);
    int loopEdgesUsed = 0;
    bool closes = true;
    planned.forEach([&](int from, int to) {
        // Loop edge k joins tokens k and k + 1.
        const bool forward = onLoop(from) && onLoop(to) && (from + 1) % n == to;
        const bool backward = onLoop(from) && onLoop(to) && (to + 1) % n == from;
        if (forward || backward) {
            // A loop edge used both ways would have patch triangles on both of its sides, leaving
            // no room for the surface outside.
            if (planned.contains(to, from))
                closes = false;
            // Both directions are filed under the token that comes first in the stroke: with n =
            // 10, 9 -> 0 and 0 -> 9 both mark edge 9.
            char& used = loopEdgeUsed[static_cast<size_t>(forward ? from : to)];
            loopEdgesUsed += used ? 0 : 1;
            used = 1;
        } else if (!planned.contains(to, from)
            || (onLoop(from) && onLoop(to) && edgeExists(mesh, vertex(from), vertex(to)))) {
            closes = false;
        }
    });
    // An unmarked loop edge would leave a gap between the patch and the loop.
    if (!closes || loopEdgesUsed != n)
        return false;

    // One fan round every vertex: the edges opposite a vertex in its triangles form one cycle
    // round a new vertex and one chain round a loop vertex.
    struct LinkEdge {
        int from;
        int to;
    };
    // The link edges grouped by corner (a counting sort: corners are numbered densely).
    const size_t corners = static_cast<size_t>(n) + newCells_.size();
    // Counts are stored one slot late, so that the running sum below makes groupStart[c] the
    // beginning of corner c's group and groupStart[c + 1] its end.
    std::vector<size_t> groupStart(corners + 1, 0);
    for (const auto& v : numbered) {
        for (int c = 0; c < 3; ++c)
            ++groupStart[static_cast<size_t>(v[c]) + 1];
    }
    for (size_t c = 0; c < corners; ++c)
        groupStart[c + 1] += groupStart[c];
    std::vector<LinkEdge> links(3 * numbered.size());
    std::vector<size_t> next(groupStart.begin(), groupStart.end() - 1);
    // In a triangle a, b, c, the edge opposite a is b -> c. The cyclic order keeps the winding, so
    // neighbouring triangles link end to start.
    for (const auto& v : numbered) {
        for (int c = 0; c < 3; ++c)
            links[next[static_cast<size_t>(v[c])]++] = { v[(c + 1) % 3], v[(c + 2) % 3] };
    }
    for (size_t corner = 0; corner < corners; ++corner) {
        const size_t first = groupStart[corner];
        const size_t last = groupStart[corner + 1];
        if (first == last)
            continue;
        // The link of one corner: edges from -> to, one per triangle round it.
        auto edgeFrom = [&](int from) -> const LinkEdge* {
            for (size_t k = first; k < last; ++k) {
                if (links[k].from == from)
                    return &links[k];
            }
            return nullptr;
        };
        int start = -1;
        int smallest = links[first].from;
        for (size_t k = first; k < last; ++k) {
            bool isTarget = false;
            for (size_t l = first; l < last; ++l) {
                // Two edges leaving the same point mean that the fan branches.
                if (l < k && links[l].from == links[k].from)
                    return false;
                isTarget = isTarget || links[l].to == links[k].from;
            }
            if (!isTarget) {
                // A point that no edge leads to begins a chain. A second one means two separate
                // fans that meet just at this corner.
                if (start != -1)
                    return false;
                start = links[k].from;
            }
            smallest = std::min(smallest, links[k].from);
        }
        // Refuses a loop vertex whose link is a closed cycle, since it would have no open side
        // left for the surface outside, and a new vertex whose link has an end, since it would sit
        // on a hole.
        if (onLoop(static_cast<int>(corner)) == (start == -1))
            return false;
        // A cycle has no natural beginning, so the smallest number is taken.
        if (start == -1)
            start = smallest;
        int current = start;
        size_t walked = 0;
        // Follows the link from end to start. Coming back early, or running out of edges, leaves
        // walked short of the group's size, which shows that a separate cycle remains.
        while (walked < last - first) {
            const LinkEdge* step = edgeFrom(current);
            if (!step)
                break;
            current = step->to;
            ++walked;
            if (current == start)
                break;
        }
        if (walked != last - first)
            return false;
    }

    oriented.clear();
    oriented.reserve(numbered.size());
    // Kept in the order of triangles_, so that build can use one index t for both sides.
    for (const auto& v : numbered)
        oriented.push_back({ vertex(v[0]), vertex(v[1]), vertex(v[2]) });
    return true;
}

// Plans, checks and then writes the patch on one or two sides. Returns false with the meshes as
// they were when the plan is refused, and removes what was written when a face cannot be added.
bool GridMeshAdaptor::build(const TriangleGrid& grid, const std::vector<bool>& tokenRecorded, int sides)
{
    tokenCount_ = static_cast<int>(tokenRecorded.size());
    if (!pathMatchesStroke(grid, tokenCount_))
        return false;
    // A token without a vertex would leave a corner of the patch with nothing to join to.
    for (bool recorded : tokenRecorded) {
        if (!recorded)
            return false;
    }

    // The corner of every cell met so far (a path cell's token first), held densely over the
    // walk's bounding box and the cells next to it, which the scan looks at; by hash beyond (a box
    // too large to hold).
    GridCellTable<int> table(noCorner);
    // The box plus one cell on each side: a walk over i = 0 .. 10 needs 13 columns. Counted in 64
    // bits, since a long, wide walk can overflow an int.
    const qint64 area
        = static_cast<qint64>(grid.maxCell.i - grid.minCell.i + 3) * (grid.maxCell.j - grid.minCell.j + 3);
    if (area <= (1 << 22))
        table.useWindow(grid.minCell.i - 1, grid.minCell.j - 1, grid.maxCell.i + 1, grid.maxCell.j + 1);
    // Must come before the scan, which tells path cells from the others by their tokens of 0 or
    // more.
    for (const GridCell& cell : grid.path)
        table[cell] = cell.tokenIndex;
    newCells_.clear();
    triangles_.clear();
    scan(grid, table);

    // Set before the checks, because vertexOf uses base_, stride_ and sharedMesh_ to predict the
    // new indices.
    sharedMesh_ = sides == 2 && meshA == meshB;
    stride_ = sharedMesh_ ? 2 : 1;
    for (int s = 0; s < sides; ++s)
        base_[s] = static_cast<int>(shape(s)->mesh.n_vertices());

    std::vector<std::array<int, 3>> oriented[2];
    // Both sides are checked before either is written, so a refusal on side 1 does not leave a
    // patch on side 0.
    for (int s = 0; s < sides; ++s) {
        if (!orientAndCheck(s, oriented[s]))
            return false;
    }

    // Written as planned: new vertices at their cell centres (side 0, then side 1, cell by cell),
    // then the faces (side 0, then side 1, triangle by triangle).
    for (int s = 0; s < sides; ++s) {
        // The counts are taken for both sides before the first vertex is added. On a shared mesh
        // the two sides thus record the same numbers, and removePatch can tell old elements from
        // new.
        const TriMesh& mesh = shape(s)->mesh;
        verticesBefore_[s] = mesh.n_vertices();
        edgesBefore_[s] = mesh.n_edges();
        facesBefore_[s] = mesh.n_faces();
    }
    // Both sides get a vertex for the same cell in turn, so newVertices[0][k] and
    // newVertices[1][k] are partners; solveCut depends on this pairing.
    for (const GridCell& cell : newCells_) {
        const OpenMesh::Vec3d centre = grid.cellCentre(cell);
        for (int s = 0; s < sides; ++s) {
            Shape3d* target = shape(s);
            const TriMesh::VertexHandle vh = target->addVertex(centre);
            target->mesh.property(target->positionWeightHandle, vh) = 0.0;
            newVertices[s].push_back(vh.idx());
            VANDREL_PRECONDITION(vh.idx() == vertexOf(s, -static_cast<int>(newVertices[s].size())));
        }
    }
    for (size_t t = 0; t < triangles_.size(); ++t) {
        for (int s = 0; s < sides; ++s) {
            Shape3d* target = shape(s);
            const auto& v = oriented[s][t];
            const TriMesh::FaceHandle fh = target->mesh.add_face(
                TriMesh::VertexHandle(v[0]), TriMesh::VertexHandle(v[1]), TriMesh::VertexHandle(v[2]));
            // The mesh can still refuse a face. The triangles already written on both sides are
            // then taken out again.
            if (!fh.is_valid()) {
                removePatch();
                return false;
            }
            target->mesh.property(target->segmentIDHandle, fh) = segmentID;
            addedFaces_[s].push_back(fh.idx());
        }
    }
    return true;
}

// Builds a patch on side 0 alone. A token whose vertex is missing or differs from its loop entry
// makes build refuse the whole patch.
bool GridMeshAdaptor::gridToMesh(const TriangleGrid& grid, const MeshStroke& stroke)
{
    // A token stands for its loop vertex only when it names it.
    std::vector<bool> recorded;
    for (int t = 0; t < stroke.tokens.size(); ++t) {
        const int v = stroke.tokens[t].vertex;
        recorded.push_back(
            v != -1 && static_cast<size_t>(t) < loops[0]->size() && (*loops[0])[static_cast<size_t>(t)] == v);
    }
    return build(grid, recorded, 1);
}

// Builds the same patch on both sides. Entry t of the two loops belongs to the same token, so the
// loops must run in step; a shorter second loop or an entry of -1 is refused by build.
bool GridMeshAdaptor::gridToMeshPair(const TriangleGrid& grid)
{
    // Loop 0 has one entry per stroke token.
    std::vector<bool> recorded;
    for (size_t t = 0; t < loops[0]->size(); ++t)
        recorded.push_back(t < loops[1]->size() && (*loops[0])[t] != -1 && (*loops[1])[t] != -1);
    return build(grid, recorded, 2);
}

// Undoes the writing part of build on the sides in use. The vertices and faces are marked deleted
// first, and the arrays are shrunk afterwards where that leaves the older indices valid.
void GridMeshAdaptor::removePatch()
{
    const int sides = meshB && loops[1] ? 2 : 1;
    for (int s = 0; s < sides; ++s) {
        TriMesh& mesh = shape(s)->mesh;
        // Faces go before vertices. The flag false keeps the mesh from deleting vertices that
        // become isolated, so loop vertices survive even if they had no other face.
        for (int f : addedFaces_[s])
            mesh.delete_face(TriMesh::FaceHandle(f), false);
        for (int v : newVertices[s])
            mesh.delete_vertex(TriMesh::VertexHandle(v), false);
    }
    for (int s = 0; s < sides; ++s) {
        // Side 0 has already dealt with the shared mesh, after the elements of both sides were
        // marked.
        if (s == 1 && sharedMesh_)
            break;
        TriMesh& mesh = shape(s)->mesh;
        // If something older was already marked deleted, collecting would renumber elements and
        // break the indices held in loops. The patch's elements then just stay marked.
        bool otherGarbage = false;
        for (size_t v = 0; v < verticesBefore_[s] && !otherGarbage; ++v)
            otherGarbage = mesh.status(TriMesh::VertexHandle(static_cast<int>(v))).deleted();
        for (size_t e = 0; e < edgesBefore_[s] && !otherGarbage; ++e)
            otherGarbage = mesh.status(TriMesh::EdgeHandle(static_cast<int>(e))).deleted();
        for (size_t f = 0; f < facesBefore_[s] && !otherGarbage; ++f)
            otherGarbage = mesh.status(TriMesh::FaceHandle(static_cast<int>(f))).deleted();
        // With only the patch's own elements deleted, all at the ends of the arrays, the
        // collection drops them without moving any other element.
        if (!otherGarbage)
            mesh.garbage_collection();
    }
    // Forgetting the removed elements makes a second call harmless: their indices may be reused by
    // later additions.
    for (int s = 0; s < 2; ++s) {
        addedFaces_[s].clear();
        newVertices[s].clear();
    }
}

// Reads one skinning weight per bone from the solution, starting at firstColumn, and replaces the
// vertex's weights.
void GridMeshAdaptor::weightsFromSolution(Shape3d* target, int vertex, const SparseLeastSquares& system,
    int row, int firstColumn, const std::vector<TorSkeletonBone*>& bones)
{
    SkinningWeights& weights
        = target->mesh.property(target->skinningWeightsHandle, TriMesh::VertexHandle(vertex));
    weights.clear();
    double sum = 0.0;
    for (size_t b = 0; b < bones.size(); ++b) {
        const double value = system.solution(row, firstColumn + static_cast<int>(b));
        // The solution can hold slightly negative or tiny values, which are dropped before the
        // rest are scaled to sum to 1: 0.6, 0.3 and -0.1 become 0.667 and 0.333. If none passes,
        // the vertex has no weights and nothing is divided.
        if (value > 1e-8) {
            weights[bones[b]] = value;
            sum += value;
        }
    }
    for (auto& entry : weights)
        entry.second /= sum;
    target->skinningWeightsChanged();
}

// Places the new vertices of one side so that each new vertex, and each loop vertex as well, lies
// as near as possible to the average of its neighbours, in the least-squares sense. Skinning
// weights are solved for alongside the coordinates. It needs the faces that build wrote, since the
// neighbours come from the mesh.
LeastSquaresStatus GridMeshAdaptor::solveSide(int side)
{
    Shape3d* target = shape(side);
    TriMesh& mesh = target->mesh;
    const std::vector<int>& created = newVertices[side];
    const int m = static_cast<int>(created.size());
    // A patch made of loop vertices alone has nothing to place.
    if (m == 0)
        return LeastSquaresStatus::Solved;
    const int loopLength = tokenCount_;
    QHash<int, int> column;
    for (int k = 0; k < m; ++k)
        column.insert(created[static_cast<size_t>(k)], k);
    const bool skinned = target->isSkinned();
    const std::vector<TorSkeletonBone*> bones = skinned ? bonesOf(target) : std::vector<TorSkeletonBone*>();
    const int columns = 3 + static_cast<int>(bones.size());

    // One unknown per new vertex, one row per new or loop vertex, and one right-hand side for each
    // coordinate and each bone.
    SparseLeastSquares system(common, m + loopLength, m, columns);
    // Adds (1 / valence) times the point and weights of vertex u to row `row`.
    auto addKnown = [&](int row, int u, double factor) {
        const OpenMesh::Vec3d& p = mesh.point(TriMesh::VertexHandle(u));
        for (int c = 0; c < 3; ++c)
            system.addRightHandSide(row, c, factor * p[c]);
        for (size_t b = 0; b < bones.size(); ++b)
            system.addRightHandSide(
                row, 3 + static_cast<int>(b), factor * target->skinningWeight(u, bones[b]));
    };
    // Writes minus the average of v's neighbours into the row: new vertices as coefficients, known
    // ones moved to the right-hand side. A vertex of valence 6 with two known neighbours gets four
    // coefficients of -1/6 and (p1 + p2) / 6 on the right.
    auto addRow = [&](int row, int v) {
        const TriMesh::VertexHandle vh(v);
        const double inverseValence = 1.0 / static_cast<double>(mesh.valence(vh));
        for (TriMesh::ConstVertexVertexIter u = mesh.cvv_iter(vh); u.is_valid(); ++u) {
            const auto found = column.constFind(u->idx());
            if (found != column.constEnd())
                system.addEntry(row, found.value(), -inverseValence);
            else
                addKnown(row, u->idx(), inverseValence);
        }
    };
    for (int k = 0; k < m; ++k) {
        addRow(k, created[static_cast<size_t>(k)]);
        system.addEntry(k, k, 1.0);
    }
    // The loop vertices stay fixed, but their rows take in neighbours outside the patch, so the
    // surface beyond the loop influences the patch's shape.
    for (int r = 0; r < loopLength; ++r) {
        const int b = (*loops[side])[static_cast<size_t>(r)];
        addRow(m + r, b);
        // The loop vertex's own point is known too, so it moves to the right with its sign
        // changed.
        addKnown(m + r, b, -1.0);
    }

    const LeastSquaresStatus status = system.solveNormalEquations();
    // Returns before a point or weight is written, so a failed solve leaves the vertices at their
    // cell centres for removePatch.
    if (status != LeastSquaresStatus::Solved)
        return status;
    for (int k = 0; k < m; ++k) {
        const int v = created[static_cast<size_t>(k)];
        mesh.point(TriMesh::VertexHandle(v))
            = OpenMesh::Vec3d(system.solution(k, 0), system.solution(k, 1), system.solution(k, 2));
        if (skinned)
            weightsFromSolution(target, v, system, k, 3, bones);
    }
    return LeastSquaresStatus::Solved;
}

// Places the new vertices of both sides with one matrix. The two patches have the same
// connectivity, so they differ just in their right-hand sides. Unlike solveSide it has no rows for
// the loop vertices, and the surface outside the patch plays no part.
LeastSquaresStatus GridMeshAdaptor::solveCut()
{
    const int m = static_cast<int>(newVertices[0].size());
    VANDREL_PRECONDITION(meshB && static_cast<int>(newVertices[1].size()) == m);
    if (m == 0)
        return LeastSquaresStatus::Solved;
    const TriMesh& meshOfA = meshA->mesh;
    QHash<int, int> column;
    for (int k = 0; k < m; ++k)
        column.insert(newVertices[0][static_cast<size_t>(k)], k);
    // Leads from a loop vertex of side 0 to its token, and through the token to the partner vertex
    // in loop 1.
    QHash<int, int> loopIndex;
    for (int r = 0; r < tokenCount_; ++r)
        loopIndex.insert((*loops[0])[static_cast<size_t>(r)], r);
    const bool skinned = meshA->isSkinned();
    const std::vector<TorSkeletonBone*> bonesA = skinned ? bonesOf(meshA) : std::vector<TorSkeletonBone*>();
    const std::vector<TorSkeletonBone*> bonesB = skinned ? bonesOf(meshB) : std::vector<TorSkeletonBone*>();
    // Columns run: coordinates of A, weights of A, coordinates of B, weights of B. With 4 bones in
    // A and 5 in B, sideB is 7, B's weights start at 10 and there are 15 columns.
    const int sideB = 3 + static_cast<int>(bonesA.size());
    const int columns = sideB + 3 + static_cast<int>(bonesB.size());

    // Only the coefficients on and above the diagonal define the (symmetric) matrix.
    SparseLeastSquares system(common, m, m, columns);
    for (int k = 0; k < m; ++k) {
        const TriMesh::VertexHandle vh(newVertices[0][static_cast<size_t>(k)]);
        const double inverseValence = 1.0 / static_cast<double>(meshOfA.valence(vh));
        for (TriMesh::ConstVertexVertexIter u = meshOfA.cvv_iter(vh); u.is_valid(); ++u) {
            const auto found = column.constFind(u->idx());
            if (found != column.constEnd()) {
                system.addEntry(k, found.value(), -inverseValence);
                continue;
            }
            const auto r = loopIndex.constFind(u->idx());
            // A new vertex has neighbours just within the patch, so one that is not new has to lie
            // on the loop.
            VANDREL_PRECONDITION(r != loopIndex.constEnd());
            const int a = (*loops[0])[static_cast<size_t>(r.value())];
            const int b = (*loops[1])[static_cast<size_t>(r.value())];
            const OpenMesh::Vec3d& pa = meshOfA.point(TriMesh::VertexHandle(a));
            const OpenMesh::Vec3d& pb = meshB->mesh.point(TriMesh::VertexHandle(b));
            for (int c = 0; c < 3; ++c) {
                system.addRightHandSide(k, c, inverseValence * pa[c]);
                system.addRightHandSide(k, sideB + c, inverseValence * pb[c]);
            }
            for (size_t j = 0; j < bonesA.size(); ++j)
                system.addRightHandSide(
                    k, 3 + static_cast<int>(j), inverseValence * meshA->skinningWeight(a, bonesA[j]));
            for (size_t j = 0; j < bonesB.size(); ++j)
                system.addRightHandSide(
                    k, sideB + 3 + static_cast<int>(j), inverseValence * meshB->skinningWeight(b, bonesB[j]));
        }
        system.addEntry(k, k, 1.0);
    }

    const LeastSquaresStatus status = system.solveSymmetric();
    if (status != LeastSquaresStatus::Solved)
        return status;
    for (int k = 0; k < m; ++k) {
        const int a = newVertices[0][static_cast<size_t>(k)];
        const int b = newVertices[1][static_cast<size_t>(k)];
        meshA->mesh.point(TriMesh::VertexHandle(a))
            = OpenMesh::Vec3d(system.solution(k, 0), system.solution(k, 1), system.solution(k, 2));
        meshB->mesh.point(TriMesh::VertexHandle(b)) = OpenMesh::Vec3d(
            system.solution(k, sideB), system.solution(k, sideB + 1), system.solution(k, sideB + 2));
        if (skinned) {
            weightsFromSolution(meshA, a, system, k, 3, bonesA);
            weightsFromSolution(meshB, b, system, k, sideB + 3, bonesB);
        }
    }
    return LeastSquaresStatus::Solved;
}

// Closes a ring of vertices with a patch on one shape. It flattens the ring, then tries turned
// copies of it on the lattice until one gives a patch that the mesh accepts. No solve follows: the
// new vertices are left at cell centres in the flat ring's coordinates, not in those of the shape.
bool gridFillCap(Shape3d* shape, const std::vector<int>& loop, int segmentID)
{
    VANDREL_PRECONDITION(shape);
    const TriMesh& mesh = shape->mesh;
    const size_t n = loop.size();
    QSet<int> seen;
    if (n < 6 || !loopIsUsable(mesh, loop, n, seen))
        return false;

    // Across the limb end: the ring stands across the limb's axis, which lies in the sketch
    // plane, so the ring's normal c lies in that plane and d is the in-plane direction across.
    auto point = [&](size_t k) { return mesh.point(TriMesh::VertexHandle(loop[k])); };
    // Three points a third of the ring apart span its plane; for n = 9 they are entries 0, 3 and
    // 6.
    const OpenMesh::Vec3d a = point(n / 3) - point(0);
    const OpenMesh::Vec3d b = point(2 * n / 3) - point(n / 3);
    const OpenMesh::Vec3d c = a % b;
    const double length = c.norm();
    // Compares the sine of the angle between a and b with 1e-12, whatever the ring's size. Being
    // negated, the test also refuses NaN.
    if (!(length > 1e-12 * a.norm() * b.norm()))
        return false;
    const OpenMesh::Vec3d d = perpendicular2d(c) / length;

    MeshStroke flat(&shape->mesh);
    for (size_t k = 0; k < n; ++k) {
        const OpenMesh::Vec3d p = point(k);
        // The flat x is the point's z and the flat y its distance along d. The token keeps the
        // vertex index, which is how the patch finds its way back to the ring.
        flat.append(MeshStrokeToken(OpenMesh::Vec3d(p[2], p | d, 0.0), loop[k]));
    }
    const OpenMesh::Vec3d centre = flat.computeCentroid();
    flat.closed = true;
    if (!enclosesArea(flat))
        return false;

    // How a small ring falls on the lattice decides whether its walk closes with one cell per
    // vertex: a ring of 7 to 9 vertices seldom does at one turn and nearly always at another.
    // The flat ring is turned about its centre through a sixth of a turn (the lattice repeats
    // after that) until a patch fits; the new vertices are placed by the part's smoothing, so
    // the turn leaves no trace.
    const int turns = 96;
    for (int t = 0; t < turns; ++t) {
        // Steps of 60 / 96 = 0.625 degrees; t = 0 tries the ring unturned and t = 48 turns it by
        // 30 degrees.
        const double angle = (M_PI / 3.0) * t / turns;
        const double cosine = std::cos(angle);
        const double sine = std::sin(angle);
        MeshStroke stroke(&shape->mesh);
        // Each try turns the original flat ring, so rounding does not build up from turn to turn.
        for (const MeshStrokeToken& token : flat.tokens) {
            const OpenMesh::Vec3d r = token.position - centre;
            stroke.append(MeshStrokeToken(
                centre + OpenMesh::Vec3d(cosine * r[0] - sine * r[1], sine * r[0] + cosine * r[1], 0.0),
                token.vertex));
        }
        stroke.computeCentroid();
        stroke.closed = true;
        TriangleGrid grid;
        if (!grid.snapStroke(stroke))
            continue;
        // A fresh adaptor for each try. One that fails leaves no live vertex or face behind, so
        // the next turn meets the same ring.
        GridMeshAdaptor adaptor(shape, nullptr, &loop, nullptr, segmentID);
        if (adaptor.gridToMesh(grid, stroke))
            return true;
    }
    return false;
}

// Fills two loops of one shape with matching patches. The layout comes from the first loop's x and
// y; the second loop gives just its vertices, paired with the first by position, so both must have
// the same length and run in step.
bool gridFillJunction(
    Shape3d* shape, std::vector<int>& firstLoop, std::vector<int>& secondLoop, int segmentID)
{
    VANDREL_PRECONDITION(shape);
    const TriMesh& mesh = shape->mesh;
    const size_t n = firstLoop.size();
    QSet<int> seen;
    if (n < 6 || secondLoop.size() != n || !loopIsUsable(mesh, firstLoop, n, seen)
        || !loopIsUsable(mesh, secondLoop, n, seen))
        return false;

    MeshStroke stroke(&shape->mesh);
    for (int v : firstLoop) {
        const OpenMesh::Vec3d& p = mesh.point(TriMesh::VertexHandle(v));
        // The z is dropped for the layout alone; solveSide later reads the true points from the
        // mesh.
        stroke.append(MeshStrokeToken(OpenMesh::Vec3d(p[0], p[1], 0.0), v));
    }
    stroke.computeCentroid();
    stroke.closed = true;
    if (!enclosesArea(stroke))
        return false;

    TriangleGrid grid;
    if (!grid.snapStroke(stroke))
        return false;
    std::printf("snapStroke() returned true\n");

    GridMeshAdaptor adaptor(shape, shape, &firstLoop, &secondLoop, segmentID);
    if (!adaptor.gridToMeshPair(grid))
        return false;
    // Each side is solved from its own loop and surroundings. If side 1 fails after side 0 has
    // been solved, both patches are removed.
    for (int side = 0; side < 2; ++side) {
        const LeastSquaresStatus status = adaptor.solveSide(side);
        if (status != LeastSquaresStatus::Solved) {
            reportSolveFailure(status);
            adaptor.removePatch();
            return false;
        }
    }
    return true;
}

// Closes the two shapes of a cut along the same stroke. The stroke's tokens name the vertices on
// cutShape, and newLoop names their partners on newShape in the same order.
bool gridFillCut(
    MeshStroke& stroke, Shape3d* cutShape, Shape3d* newShape, std::vector<int>* newLoop, bool together)
{
    VANDREL_PRECONDITION(cutShape && newShape && newLoop);
    const size_t n = static_cast<size_t>(stroke.tokens.size());
    std::vector<int> loopA;
    for (const MeshStrokeToken& token : stroke.tokens) {
        // The layout uses the token positions themselves, which loopIsUsable does not look at; it
        // checks the points of the mesh.
        if (!isFinite(token.position))
            return false;
        loopA.push_back(token.vertex);
    }
    QSet<int> seenA;
    QSet<int> seenB;
    if (n < 6 || !loopIsUsable(cutShape->mesh, loopA, n, seenA)
        || !loopIsUsable(newShape->mesh, *newLoop, n, seenB))
        return false;
    if (!enclosesArea(stroke))
        return false;

    stroke.computeCentroid();
    TriangleGrid grid;
    if (!grid.snapStroke(stroke))
        return false;
    std::printf("--snapStroke() returned true\n");

    GridMeshAdaptor adaptor(cutShape, newShape, &loopA, newLoop, cutSegmentID);
    if (!adaptor.gridToMeshPair(grid))
        return false;
    LeastSquaresStatus status = LeastSquaresStatus::Solved;
    // Solved together, the sides share one matrix and depend on their loops alone. Solved apart,
    // each side also follows the surface round its own loop.
    if (together) {
        status = adaptor.solveCut();
    } else {
        status = adaptor.solveSide(0);
        // Side 1 is tried just after a success on side 0, so status keeps the first failure for
        // the report.
        if (status == LeastSquaresStatus::Solved)
            status = adaptor.solveSide(1);
    }
    if (status != LeastSquaresStatus::Solved) {
        reportSolveFailure(status);
        adaptor.removePatch();
        return false;
    }
    return true;
}
