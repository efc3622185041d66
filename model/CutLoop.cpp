/*
 * Turns a stroke drawn on the screen into a closed loop of mesh vertices. The tracer finds the
 * first mesh edge the stroke crosses, then walks from face to face over further crossed edges
 * until it comes back over that edge. Neighbouring crossings nearest to the same vertex merge into
 * one token at their average position. Vertices are projected on first use and cached, so a vertex
 * that moves must be forgotten before the next lookup. A traced loop can still be too short to
 * cut, which a separate test decides.
 */
#include "CutLoop.h"

#include "Precondition.h"

#include <algorithm>
#include <cmath>

using OpenMesh::Vec3d;

// Solves p0 + along * (p1 - p0) = q0 + across * (q1 - q0) in x and y. For p from (0,0) to (4,0)
// and q from (1,-1) to (1,1), den is 8, along is 2 / 8 = 0.25 and across is 4 / 8 = 0.5. `t`
// receives the fraction along p and is left untouched when there is no crossing.
bool segmentCrossing2d(const Vec3d& p0, const Vec3d& p1, const Vec3d& q0, const Vec3d& q1, float* t)
{
    VANDREL_PRECONDITION(t != nullptr);
    const float p0x = float(p0[0]), p0y = float(p0[1]);
    const float dpx = float(p1[0]) - p0x, dpy = float(p1[1]) - p0y;
    const float dqx = float(q1[0]) - float(q0[0]), dqy = float(q1[1]) - float(q0[1]);
    const float den = dqy * dpx - dqx * dpy;
    // Parallel and very short segments end here; the negated form also turns away a NaN, which
    // would pass a plain <= test.
    if (!(std::fabs(den) > 1e-7f))
        return false;
    const float wx = float(q0[0]) - p0x, wy = float(q0[1]) - p0y;
    const float along = (dqy * wx - dqx * wy) / den;
    const float across = (dpy * wx - dpx * wy) / den;
    // Both ends count as part of a segment, so a stroke through a shared vertex can cross several
    // of its edges.
    if (!(along >= 0.0f && along <= 1.0f) || !(across >= 0.0f && across <= 1.0f))
        return false;
    *t = along;
    return true;
}

// Returns the crossing of the earliest stroke segment, not the one closest to `a`. A stroke of
// fewer than two points has no segment and gives false.
bool strokeCrossing(
    const Vec3d& a, const Vec3d& b, const std::vector<Vec3d>& stroke, int firstSegment, float* t)
{
    for (size_t k = static_cast<size_t>(std::max(firstSegment, 0)); k + 1 < stroke.size(); ++k) {
        if (segmentCrossing2d(a, b, stroke[k], stroke[k + 1], t))
            return true;
    }
    return false;
}

ProjectedVertices::ProjectedVertices(const TriMesh& mesh, ScreenProjection projection)
    : mesh_(mesh)
    , projection_(std::move(projection))
    , positions_(mesh.n_vertices())
    , known_(mesh.n_vertices(), 0)
{
}

Vec3d ProjectedVertices::at(int vertex)
{
    VANDREL_PRECONDITION(vertex >= 0 && static_cast<size_t>(vertex) < mesh_.n_vertices());
    const size_t v = static_cast<size_t>(vertex);
    // The mesh has gained vertices since the cache was sized; the new entries start as unknown.
    if (v >= known_.size()) {
        positions_.resize(mesh_.n_vertices());
        known_.resize(mesh_.n_vertices(), 0);
    }
    if (!known_[v]) {
        positions_[v] = projection_(mesh_.point(TriMesh::VertexHandle(vertex)));
        known_[v] = 1;
    }
    return positions_[v];
}

// Only clears the flag, so the next lookup projects the vertex again. An index beyond the cache
// has nothing stored and is ignored.
void ProjectedVertices::forget(int vertex)
{
    if (vertex >= 0 && static_cast<size_t>(vertex) < known_.size())
        known_[static_cast<size_t>(vertex)] = 0;
}

int halfedgeVertex(const TriMesh& mesh, int halfedge, bool head)
{
    const TriMesh::HalfedgeHandle h(halfedge);
    return head ? mesh.to_vertex_handle(h).idx() : mesh.from_vertex_handle(h).idx();
}

// A loop passes if it has at least three tokens, each on a different existing vertex, with a mesh
// edge between neighbours.
bool isCuttableLoop(const TriMesh& mesh, const MeshStroke& loop)
{
    const int n = loop.tokens.size();
    if (n < 3)
        return false;
    QSet<int> seen;
    for (const MeshStrokeToken& token : loop.tokens) {
        const int v = token.vertex;
        if (v < 0 || static_cast<size_t>(v) >= mesh.n_vertices() || seen.contains(v))
            return false;
        seen.insert(v);
    }
    // The modulo also pairs the last token with the first, so the closing edge must exist as well.
    for (int i = 0; i < n; ++i) {
        const TriMesh::HalfedgeHandle h = mesh.find_halfedge(TriMesh::VertexHandle(loop.tokens[i].vertex),
            TriMesh::VertexHandle(loop.tokens[(i + 1) % n].vertex));
        if (!h.is_valid())
            return false;
    }
    return true;
}

CutLoopTracer::CutLoopTracer(const TriMesh& mesh, ProjectedVertices& screen, const std::vector<Vec3d>& stroke)
    : mesh_(mesh)
    , screen_(screen)
    , stroke_(stroke)
{
}

// Stroke order comes before depth: the first segment that crosses any edge decides, and depth only
// chooses among the edges crossed by that segment.
CutCrossing CutLoopTracer::findFirstCrossing(int firstSegment)
{
    CutCrossing found;
    for (int k = std::max(firstSegment, 0); k <= lastSegment(); ++k) {
        const Vec3d& s0 = stroke_[static_cast<size_t>(k)];
        const Vec3d& s1 = stroke_[static_cast<size_t>(k) + 1];
        // An edge wholly to one side of the segment's box cannot cross it (a pixel of slack keeps
        // the single-precision test the judge of the rest).
        const double left = std::min(s0[0], s1[0]) - 1.0, right = std::max(s0[0], s1[0]) + 1.0;
        const double top = std::min(s0[1], s1[1]) - 1.0, bottom = std::max(s0[1], s1[1]) + 1.0;
        // An edge must be strictly nearer than the best so far, so of two at equal depth the
        // earlier one stays. An edge with both ends at depth 2.0 or more is never chosen.
        double bestDepth = 2.0;
        for (TriMesh::EdgeHandle e : mesh_.edges()) {
            const TriMesh::HalfedgeHandle h = mesh_.halfedge_handle(e, 0);
            const int a = mesh_.from_vertex_handle(h).idx();
            const int b = mesh_.to_vertex_handle(h).idx();
            const Vec3d pa = screen_.at(a);
            const Vec3d pb = screen_.at(b);
            if ((pa[0] < left && pb[0] < left) || (pa[0] > right && pb[0] > right)
                || (pa[1] < top && pb[1] < top) || (pa[1] > bottom && pb[1] > bottom))
                continue;
            const double depth = std::min(pa[2], pb[2]);
            float t = 0.0f;
            if (!(bestDepth > depth) || !segmentCrossing2d(pa, pb, s0, s1, &t))
                continue;
            const Vec3d& ma = mesh_.point(TriMesh::VertexHandle(a));
            const Vec3d& mb = mesh_.point(TriMesh::VertexHandle(b));
            found.halfedge = h.idx();
            // The fraction found on the screen is applied to the edge in model space; at exactly
            // 0.5 the second end counts as nearer, as in the walk below.
            found.point = ma + double(t) * (mb - ma);
            found.nearerVertex = t >= 0.5f ? b : a;
            bestDepth = depth;
        }
        if (found.halfedge >= 0)
            break;
    }
    return found;
}

namespace
{

// How one crossing changed the loop, kept so that a failed branch can be taken back exactly.
struct TokenChange {
    // Appended a token (else merged into the last one).
    bool appended = false;
    // The last token's position and both counts before the change.
    Vec3d lastPosition;
    int lastCount = 1;
    int firstCount = 1;
};

// One face of the walk: entered across `entry`; `step` counts the other halfedges tried (0, 1, 2).
struct WalkFrame {
    explicit WalkFrame(int entered)
        : entry(entered)
    {
    }

    int entry;
    int step = 0;
    // While the walk is in the face across the last halfedge tried, how that crossing changed
    // the loop.
    bool inChild = false;
    TokenChange change;
};

} // namespace

// A depth-first walk over triangles with an explicit stack. While a token is last, its position is
// the sum of its crossings and lastCount is their number; it becomes an average when the next
// token starts or the loop closes. On failure each crossing is undone, so the loop is back to its
// starting token, but visitedEdges stays filled.
bool CutLoopTracer::traceCutLoop(int firstSegment, std::list<int>& crossedHalfedges, QSet<int>& visitedEdges,
    QSet<int>& usedVertices, MeshStroke& cutLoop, int& lastCount, int& firstCount)
{
    VANDREL_PRECONDITION(!crossedHalfedges.empty() && cutLoop.tokens.size() == 1);
    const int first = crossedHalfedges.front();
    QVector<MeshStrokeToken>& tokens = cutLoop.tokens;
    // A boundary halfedge has no face to walk into.
    if (!mesh_.face_handle(TriMesh::HalfedgeHandle(crossedHalfedges.back())).is_valid())
        return false;

    // The walk's recursion, kept on the heap: a long loop on a fine mesh is thousands of faces deep.
    std::vector<WalkFrame> stack;
    stack.emplace_back(crossedHalfedges.back());
    while (!stack.empty()) {
        WalkFrame& frame = stack.back();
        if (frame.inChild) {
            // The branch through the last halfedge did not close: take its crossing back.
            const TokenChange& change = frame.change;
            // The appended token must go first, so that tokens.back() is again the token whose
            // position was saved. That saved value is the sum before division, which lets merging
            // carry on exactly.
            if (change.appended) {
                usedVertices.remove(tokens.back().vertex);
                tokens.removeLast();
            }
            tokens.back().position = change.lastPosition;
            lastCount = change.lastCount;
            firstCount = change.firstCount;
            crossedHalfedges.pop_back();
            frame.inChild = false;
        }
        // Both ways out of this face have failed. The frame below still has inChild set and takes
        // back the crossing that led here.
        if (frame.step == 2) {
            stack.pop_back();
            continue;
        }
        const TriMesh::HalfedgeHandle entry(frame.entry);
        // In a triangle the two halfedges after the entry are the only other ways out.
        const TriMesh::HalfedgeHandle g = frame.step == 0
            ? mesh_.next_halfedge_handle(entry)
            : mesh_.next_halfedge_handle(mesh_.next_halfedge_handle(entry));
        // Advanced before the tests, so each `continue` below goes on to the next side instead of
        // repeating this one.
        ++frame.step;
        const TriMesh::HalfedgeHandle across = mesh_.opposite_halfedge_handle(g);
        if (across.idx() == first) {
            // Back across the first crossed edge: close the loop.
            MeshStrokeToken& last = tokens.back();
            // The loop ended on its starting vertex, so both tokens become one. The head is
            // already an average and is scaled back to a sum: an average x of 2 from 2 crossings
            // and a last sum of 5 from 1 give (2 * 2 + 5) / 3 = 3. With a single token there is
            // nothing to merge, and its sum is just divided.
            if (tokens.size() > 1 && last.vertex == tokens.front().vertex) {
                MeshStrokeToken& head = tokens.front();
                head.position
                    = (head.position * double(firstCount) + last.position) / double(lastCount + firstCount);
                tokens.removeLast();
            } else {
                last.position /= double(lastCount);
            }
            return true;
        }
        const TriMesh::EdgeHandle edge = mesh_.edge_handle(g);
        if (visitedEdges.contains(edge.idx()))
            continue;
        // The mark is not removed on backtracking, so an edge is tested against the stroke at most
        // once and the walk is bounded by the number of edges.
        visitedEdges.insert(edge.idx());
        if (mesh_.status(edge).deleted() || !mesh_.face_handle(across).is_valid())
            continue;

        const TriMesh::HalfedgeHandle h = mesh_.halfedge_handle(edge, 0);
        const int a = mesh_.from_vertex_handle(h).idx();
        const int b = mesh_.to_vertex_handle(h).idx();
        float t = 0.0f;
        if (!strokeCrossing(screen_.at(a), screen_.at(b), stroke_, firstSegment, &t))
            continue;
        const Vec3d& pa = mesh_.point(TriMesh::VertexHandle(a));
        const Vec3d& pb = mesh_.point(TriMesh::VertexHandle(b));
        const Vec3d crossing = pa + double(t) * (pb - pa);
        const int nearer = t < 0.5f ? a : b;

        MeshStrokeToken& last = tokens.back();
        TokenChange change;
        // Saved before either branch below alters the token or the counts.
        change.lastPosition = last.position;
        change.lastCount = lastCount;
        change.firstCount = firstCount;
        if (nearer == last.vertex) {
            last.position += crossing;
            ++lastCount;
            // While the first token is the only one, both counts rise together; firstCount then
            // keeps its value for the merge at closing.
            if (tokens.size() == 1)
                ++firstCount;
        } else {
            // Once back on the first token's vertex only closing is accepted, and no other vertex
            // stands for two tokens: the loop never passes through a vertex twice.
            const bool onFirst = tokens.size() > 1 && last.vertex == tokens.front().vertex;
            if (onFirst || (usedVertices.contains(nearer) && nearer != tokens.front().vertex))
                continue;
            usedVertices.insert(nearer);
            // The previous token is complete, so its sum becomes an average: x values 1, 2 and 6
            // add up to 9 and give 3. The count starts again at 1 for the new token.
            if (lastCount != 1) {
                last.position /= double(lastCount);
                lastCount = 1;
            }
            tokens.append(MeshStrokeToken(crossing, nearer));
            change.appended = true;
        }
        crossedHalfedges.push_back(across.idx());
        // The frame is updated before the push, because emplace_back may move the stack's storage
        // and leave `frame` dangling.
        frame.change = change;
        frame.inChild = true;
        stack.emplace_back(across.idx());
    }
    return false;
}

// The loop must come in empty. On false it is either still empty, when nothing was crossed, or
// holds just the starting token. True means that the walk closed, not that the loop can be cut: a
// small stroke around one vertex may give a single token, which isCuttableLoop refuses.
bool CutLoopTracer::trace(int firstSegment, MeshStroke& cutLoop)
{
    VANDREL_PRECONDITION(cutLoop.tokens.isEmpty());
    const CutCrossing crossing = findFirstCrossing(firstSegment);
    if (crossing.halfedge < 0)
        return false;
    cutLoop.append(MeshStrokeToken(crossing.point, crossing.nearerVertex));
    std::list<int> crossedHalfedges { crossing.halfedge };
    QSet<int> visitedEdges;
    visitedEdges.reserve(static_cast<int>(mesh_.n_edges()));
    QSet<int> usedVertices;
    usedVertices.reserve(static_cast<int>(mesh_.n_vertices()));
    // The first crossing is already in the first token, so both counts start at 1.
    int lastCount = 1;
    int firstCount = 1;
    return traceCutLoop(
        firstSegment, crossedHalfedges, visitedEdges, usedVertices, cutLoop, lastCount, firstCount);
}
