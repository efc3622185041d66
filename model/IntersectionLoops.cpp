#include "IntersectionLoops.h"

#include "FaceGrid.h"
#include "GeometryHelpers.h"
#include "Model.h"
#include "Precondition.h"
#include "Shape3d.h"

#include <algorithm>
#include <memory>

namespace
{

typedef TriMesh::HalfedgeHandle Halfedge;

// Which side of a face normal a segment crosses: 1 against it, 0 along it.
int crossingSide(const TriMesh& mesh, int face, const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& p1)
{
    const Halfedge h0 = mesh.halfedge_handle(TriMesh::FaceHandle(face));
    const Halfedge h1 = mesh.next_halfedge_handle(h0);
    const Halfedge h2 = mesh.next_halfedge_handle(h1);
    const OpenMesh::Vec3d& c0 = mesh.point(mesh.to_vertex_handle(h0));
    const OpenMesh::Vec3d& c1 = mesh.point(mesh.to_vertex_handle(h1));
    const OpenMesh::Vec3d& c2 = mesh.point(mesh.to_vertex_handle(h2));
    const OpenMesh::Vec3d n = (c1 - c0) % (c2 - c1);
    return (n | (p1 - p0)) < 0.0 ? 1 : 0;
}

// Tests the edges of one traced part P against the other part Q, and traces P's loops.
class LoopTracer
{
public:
    // With `otherFaces` (a grid over Q's faces) every test is made against all of Q's faces,
    // otherwise against Q's KD model.
    LoopTracer(const MergingPart& traced, const MergingPart& other, const FaceGrid* otherFaces)
        : part(traced)
        , mesh(traced.shape->mesh)
        , model(otherFaces ? nullptr : other.shape->model.get())
        , grid(otherFaces)
        , toOther(*traced.frame, *other.frame)
    {
    }

    // Whether the models the KD search needs exist.
    bool ready() const { return grid || model; }

    // Whether P's segment from `from` to `to` crosses Q's surface; *hit in Q's coordinates.
    bool crosses(TriMesh::VertexHandle from, TriMesh::VertexHandle to, OpenMesh::Vec3d* hit, int* side) const
    {
        const OpenMesh::Vec3d p0 = toOther(mesh.point(from));
        const OpenMesh::Vec3d p1 = toOther(mesh.point(to));
        if (!grid)
            return !model->visibleTest(p0, p1, hit, side);
        double s = 0.0;
        const int face = grid->firstCrossedFace(p0, p1, &s);
        if (face < 0)
            return false;
        *hit = p0 + s * (p1 - p0);
        if (side)
            *side = crossingSide(grid->mesh(), face, p0, p1);
        return true;
    }

    // The first record of a loop at the crossing `hit` (Q's coordinates) of edge `edge`, `side`
    // telling whether from(2 edge) is outside (side 1: the edge enters Q) or inside: the crossing
    // halfedge runs from the inside end to the outside end. False when the edge has no length,
    // no face beyond it, or both its ends already belong to loops.
    bool start(int edge, const OpenMesh::Vec3d& hit, int side, std::vector<char>& usedVertices,
        std::vector<LoopCrossing>& crossings, IntersectionLoop& points, int& lastCount, int& firstCount) const
    {
        const Halfedge forward(2 * edge);
        const OpenMesh::Vec3d v = toOther(mesh.point(mesh.from_vertex_handle(forward)));
        const OpenMesh::Vec3d m = toOther(mesh.point(mesh.to_vertex_handle(forward)));
        const double length = (m - v).norm();
        if (!(length > 0.0))
            return false;
        const Halfedge h = side != 0 ? Halfedge(2 * edge + 1) : forward;
        const double t = side != 0 ? (hit - m).norm() / length : (hit - v).norm() / length;
        if (!mesh.face_handle(h).is_valid())
            return false;
        const OpenMesh::Vec3d& a = mesh.point(mesh.from_vertex_handle(h));
        const OpenMesh::Vec3d y = a + t * (mesh.point(mesh.to_vertex_handle(h)) - a);
        int n = t < 0.5 ? mesh.from_vertex_handle(h).idx() : mesh.to_vertex_handle(h).idx();
        if (usedVertices[n]) {
            n = otherEndVertex(mesh, h.idx(), n);
            if (usedVertices[n])
                return false;
        }
        usedVertices[n] = 1;
        crossings.assign(1, LoopCrossing { h.idx(), t });
        points.assign(1, LoopPoint { n, y });
        lastCount = 1;
        firstCount = 1;
        return true;
    }

    bool trace(std::vector<LoopCrossing>& crossings, std::vector<char>& usedVertices,
        std::vector<char>& visitedEdges, IntersectionLoop& points, int& lastCount, int& firstCount) const;

    const MergingPart& part;
    const TriMesh& mesh;
    const Ovel::Model* model;
    // Null when the tests go through the model.
    const FaceGrid* grid;
    PartTransform toOther;

private:
    // A face that leads nowhere: the search without the model keeps the longest such trace for
    // the debug drawing.
    void deadEnd(const std::vector<LoopCrossing>& crossings) const
    {
        if (!grid || !part.tracedHalfedges || crossings.size() <= part.tracedHalfedges->size())
            return;
        part.tracedHalfedges->clear();
        for (const LoopCrossing& crossing : crossings)
            part.tracedHalfedges->push_back(crossing.halfedge);
    }
};

// A depth-first search with backtracking, on an explicit stack (a fine mesh's loop has thousands
// of crossings). Each step is one face, entered through its crossing `h`; its other halfedges are
// tried in turn as the way out.
bool LoopTracer::trace(std::vector<LoopCrossing>& crossings, std::vector<char>& usedVertices,
    std::vector<char>& visitedEdges, IntersectionLoop& points, int& lastCount, int& firstCount) const
{
    VANDREL_PRECONDITION(!crossings.empty() && !points.empty());
    struct Step {
        Halfedge h;
        Halfedge b;
        // A way out through b is taken and the face beyond it is being traced; what to undo.
        bool pending = false;
        bool merged = false;
        bool mergedIntoFirst = false;
        bool addedUsed = false;
        int vertex = -1;
        int oldCount = 1;
        OpenMesh::Vec3d oldPoint = OpenMesh::Vec3d(0.0, 0.0, 0.0);
        OpenMesh::Vec3d y = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    };
    auto enter = [this](Halfedge h) {
        Step step;
        step.h = h;
        step.b = mesh.next_halfedge_handle(h);
        return step;
    };
    const Halfedge first(crossings.front().halfedge);
    const Halfedge last(crossings.back().halfedge);
    std::vector<Step> stack;
    stack.push_back(enter(last));

    while (!stack.empty()) {
        Step& step = stack.back();
        if (step.pending) {
            // The face beyond b led nowhere: take the crossing back and try the next way out.
            LoopPoint& tail = points.back();
            if (step.merged) {
                tail.point -= step.y;
                --lastCount;
                if (step.mergedIntoFirst)
                    --firstCount;
            } else {
                points.pop_back();
                points.back().point = step.oldPoint;
                lastCount = step.oldCount;
                if (step.addedUsed)
                    usedVertices[step.vertex] = 0;
            }
            crossings.pop_back();
            visitedEdges[step.b.idx() / 2] = 0;
            step.pending = false;
            step.b = mesh.next_halfedge_handle(step.b);
        }
        if (step.b == step.h) {
            deadEnd(crossings);
            stack.pop_back();
            continue;
        }
        const Halfedge b = step.b;
        const Halfedge c = mesh.opposite_halfedge_handle(b);
        if (c == first)
            return true;
        const int edge = b.idx() / 2;
        if (visitedEdges[edge]) {
            step.b = mesh.next_halfedge_handle(b);
            continue;
        }
        OpenMesh::Vec3d hit;
        const TriMesh::VertexHandle bFrom = mesh.from_vertex_handle(b);
        const TriMesh::VertexHandle bTo = mesh.to_vertex_handle(b);
        if (!crosses(bFrom, bTo, &hit, nullptr)) {
            visitedEdges[edge] = 1;
            step.b = mesh.next_halfedge_handle(b);
            continue;
        }
        if (!mesh.face_handle(c).is_valid()) {
            // Nothing beyond this edge to trace into.
            step.b = mesh.next_halfedge_handle(b);
            continue;
        }
        // c runs from to(b) to from(b); t is measured from its start.
        const OpenMesh::Vec3d start = toOther(mesh.point(bTo));
        const double length = (toOther(mesh.point(bFrom)) - start).norm();
        const double t = length > 0.0 ? (hit - start).norm() / length : 0.0;
        const OpenMesh::Vec3d& a = mesh.point(bTo);
        const OpenMesh::Vec3d y = a + t * (mesh.point(bFrom) - a);
        int n = t < 0.5 ? bTo.idx() : bFrom.idx();

        const int lastVertex = points.back().vertex;
        const int firstVertex = points.front().vertex;
        bool merge = n == lastVertex;
        if (!merge && usedVertices[n] && n != firstVertex) {
            n = otherEndVertex(mesh, c.idx(), n);
            // Never two consecutive records on one vertex: a crossing whose free end is the last
            // record's vertex joins that record.
            merge = n == lastVertex;
            if (!merge && usedVertices[n] && n != firstVertex) {
                deadEnd(crossings);
                stack.pop_back();
                continue;
            }
        }
        if (!merge && points.size() > 1 && lastVertex == firstVertex) {
            // Back on its first vertex, the loop may only close, never run on into a figure eight.
            step.b = mesh.next_halfedge_handle(b);
            continue;
        }

        step.pending = true;
        step.merged = merge;
        step.y = y;
        if (merge) {
            points.back().point += y;
            ++lastCount;
            step.mergedIntoFirst = points.size() == 1;
            if (step.mergedIntoFirst)
                ++firstCount;
        } else {
            step.vertex = n;
            step.addedUsed = !usedVertices[n];
            usedVertices[n] = 1;
            LoopPoint& tail = points.back();
            step.oldPoint = tail.point;
            step.oldCount = lastCount;
            if (lastCount != 1) {
                tail.point /= lastCount;
                lastCount = 1;
            }
            points.push_back(LoopPoint { n, y });
        }
        crossings.push_back(LoopCrossing { c.idx(), t });
        visitedEdges[edge] = 1;
        stack.push_back(enter(c));
    }
    return false;
}

// Closes a traced loop: a last record on the first vertex joins the first record; otherwise the
// last record's sum becomes its mean. A loop whose crossings all fell on one vertex ends empty.
void closeLoop(IntersectionLoop& points, int lastCount, int firstCount)
{
    if (points.size() == 1) {
        points.clear();
        return;
    }
    LoopPoint& last = points.back();
    LoopPoint& first = points.front();
    if (last.vertex == first.vertex) {
        first.point = (first.point * firstCount + last.point) / (firstCount + lastCount);
        points.pop_back();
    } else if (lastCount != 1) {
        last.point /= lastCount;
    }
}

bool traceMatching(const MergingPart& B, const MergingPart& A, std::vector<char>& usedVertices,
    std::vector<char>& visitedEdges, const std::vector<LoopCrossing>& crossingsA, IntersectionLoop& pointsB,
    const FaceGrid* facesA)
{
    const LoopTracer tracer(B, A, facesA);
    if (!tracer.ready())
        return false;
    const TriMesh& mesh = B.shape->mesh;
    const TriMesh& meshA = A.shape->mesh;
    // Only B's edges near the faces of A's loop can start B's loop.
    OpenMesh::Vec3d low(0.0, 0.0, 0.0);
    OpenMesh::Vec3d high(0.0, 0.0, 0.0);
    bool first = true;
    for (const LoopCrossing& crossing : crossingsA) {
        const TriMesh::FaceHandle f = meshA.face_handle(Halfedge(crossing.halfedge));
        if (!f.is_valid())
            continue;
        for (TriMesh::VertexHandle vh : meshA.fv_range(f)) {
            const OpenMesh::Vec3d& p = meshA.point(vh);
            if (first) {
                low = high = p;
                first = false;
            }
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], p[k]);
                high[k] = std::max(high[k], p[k]);
            }
        }
    }
    if (first)
        return false;
    const double pad = 1e-9 * (1.0 + (high - low).max());
    std::vector<LoopCrossing> crossings;
    for (size_t e = 0; e < mesh.n_edges(); ++e) {
        // An edge that misses the loop's faces is not marked visited: it may still cross A
        // elsewhere, on another curve, which a later loop's trace must be able to follow.
        if (visitedEdges[e])
            continue;
        const TriMesh::EdgeHandle eh(static_cast<int>(e));
        if (mesh.status(eh).deleted())
            continue;
        const Halfedge forward(static_cast<int>(2 * e));
        const OpenMesh::Vec3d v = tracer.toOther(mesh.point(mesh.from_vertex_handle(forward)));
        const OpenMesh::Vec3d m = tracer.toOther(mesh.point(mesh.to_vertex_handle(forward)));
        bool near = true;
        for (int k = 0; k < 3 && near; ++k)
            near = std::max(v[k], m[k]) >= low[k] - pad && std::min(v[k], m[k]) <= high[k] + pad;
        OpenMesh::Vec3d hit;
        int side = 0;
        if (!near || !segmentCrossesLoopFaces(v, m, meshA, crossingsA, &hit, &side))
            continue;
        visitedEdges[e] = 1;
        int lastCount = 1;
        int firstCount = 1;
        if (!tracer.start(
                static_cast<int>(e), hit, side, usedVertices, crossings, pointsB, lastCount, firstCount))
            continue;
        if (!tracer.trace(crossings, usedVertices, visitedEdges, pointsB, lastCount, firstCount)) {
            // The start vertex stays taken.
            pointsB.clear();
            continue;
        }
        closeLoop(pointsB, lastCount, firstCount);
        if (!pointsB.empty())
            return true;
    }
    pointsB.clear();
    return false;
}

bool findLoops(const MergingPart& A, const MergingPart& B, std::list<IntersectionLoop>& loopsA,
    std::list<IntersectionLoop>& loopsB, bool useModel)
{
    VANDREL_PRECONDITION(A.shape && B.shape && A.frame && B.frame);
    std::unique_ptr<FaceGrid> facesA;
    std::unique_ptr<FaceGrid> facesB;
    if (!useModel) {
        facesA.reset(new FaceGrid(A.shape->mesh));
        facesB.reset(new FaceGrid(B.shape->mesh));
    }
    const LoopTracer tracer(A, B, facesB.get());
    if (!tracer.ready() || (useModel && !A.shape->model))
        return false;
    const TriMesh& mesh = A.shape->mesh;
    const TriMesh& meshB = B.shape->mesh;
    std::vector<char> usedA(mesh.n_vertices(), 0);
    std::vector<char> visitedA(mesh.n_edges(), 0);
    std::vector<char> usedB(meshB.n_vertices(), 0);
    std::vector<char> visitedB(meshB.n_edges(), 0);

    std::vector<LoopCrossing> crossings;
    IntersectionLoop points;
    for (size_t e = 0; e < mesh.n_edges(); ++e) {
        if (visitedA[e])
            continue;
        visitedA[e] = 1;
        const TriMesh::EdgeHandle eh(static_cast<int>(e));
        if (mesh.status(eh).deleted())
            continue;
        const Halfedge forward(static_cast<int>(2 * e));
        OpenMesh::Vec3d hit;
        int side = 0;
        if (!tracer.crosses(mesh.from_vertex_handle(forward), mesh.to_vertex_handle(forward), &hit, &side))
            continue;
        int lastCount = 1;
        int firstCount = 1;
        if (!tracer.start(static_cast<int>(e), hit, side, usedA, crossings, points, lastCount, firstCount))
            continue;
        if (!tracer.trace(crossings, usedA, visitedA, points, lastCount, firstCount))
            continue;
        closeLoop(points, lastCount, firstCount);
        IntersectionLoop pointsB;
        if (!traceMatching(B, A, usedB, visitedB, crossings, pointsB, facesA.get())) {
            loopsA.clear();
            loopsB.clear();
            return false;
        }
        loopsA.push_back(points);
        loopsB.push_back(pointsB);
    }
    return !loopsA.empty();
}

} // namespace

bool findIntersectionLoops(const MergingPart& A, const MergingPart& B, std::list<IntersectionLoop>& loopsA,
    std::list<IntersectionLoop>& loopsB)
{
    return findLoops(A, B, loopsA, loopsB, true);
}

bool findIntersectionLoopsNoKD(const MergingPart& A, const MergingPart& B,
    std::list<IntersectionLoop>& loopsA, std::list<IntersectionLoop>& loopsB)
{
    return findLoops(A, B, loopsA, loopsB, false);
}

bool traceLoop(const MergingPart& P, const MergingPart& Q, std::vector<LoopCrossing>& crossings,
    std::vector<char>& usedVertices, std::vector<char>& visitedEdges, IntersectionLoop& points,
    int& lastCount, int& firstCount)
{
    const LoopTracer tracer(P, Q, nullptr);
    return tracer.ready()
        && tracer.trace(crossings, usedVertices, visitedEdges, points, lastCount, firstCount);
}

bool traceLoopNoKD(const MergingPart& P, const MergingPart& Q, std::vector<LoopCrossing>& crossings,
    std::vector<char>& usedVertices, std::vector<char>& visitedEdges, IntersectionLoop& points,
    int& lastCount, int& firstCount)
{
    const FaceGrid faces(Q.shape->mesh);
    const LoopTracer tracer(P, Q, &faces);
    return tracer.trace(crossings, usedVertices, visitedEdges, points, lastCount, firstCount);
}

bool traceMatchingLoop(const MergingPart& B, const MergingPart& A, std::vector<char>& usedVertices,
    std::vector<char>& visitedEdges, const std::vector<LoopCrossing>& crossingsA, IntersectionLoop& pointsB)
{
    return traceMatching(B, A, usedVertices, visitedEdges, crossingsA, pointsB, nullptr);
}

bool traceMatchingLoopNoKD(const MergingPart& B, const MergingPart& A, std::vector<char>& usedVertices,
    std::vector<char>& visitedEdges, const std::vector<LoopCrossing>& crossingsA, IntersectionLoop& pointsB)
{
    const FaceGrid faces(A.shape->mesh);
    return traceMatching(B, A, usedVertices, visitedEdges, crossingsA, pointsB, &faces);
}

bool segmentCrossesLoopFaces(const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& p1, const TriMesh& mesh,
    const std::vector<LoopCrossing>& crossings, OpenMesh::Vec3d* hit, int* side)
{
    VANDREL_PRECONDITION(hit != nullptr);
    for (const LoopCrossing& crossing : crossings) {
        const TriMesh::FaceHandle f = mesh.face_handle(Halfedge(crossing.halfedge));
        if (!f.is_valid())
            continue;
        double s = 0.0;
        if (!segmentIntersectsFace(p0, p1, mesh, f.idx(), &s))
            continue;
        *hit = p0 + s * (p1 - p0);
        if (side)
            *side = crossingSide(mesh, f.idx(), p0, p1);
        return true;
    }
    return false;
}

bool segmentCrossesAnyFace(const TriMesh& mesh, const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& p1,
    OpenMesh::Vec3d* hit, int* side)
{
    VANDREL_PRECONDITION(hit != nullptr);
    for (size_t f = 0; f < mesh.n_faces(); ++f) {
        const int face = static_cast<int>(f);
        if (mesh.status(TriMesh::FaceHandle(face)).deleted())
            continue;
        double s = 0.0;
        if (!segmentIntersectsFace(p0, p1, mesh, face, &s))
            continue;
        *hit = p0 + s * (p1 - p0);
        if (side)
            *side = crossingSide(mesh, face, p0, p1);
        return true;
    }
    return false;
}

int otherEndVertex(const TriMesh& mesh, int halfedge, int vertex)
{
    const Halfedge h(halfedge);
    const int from = mesh.from_vertex_handle(h).idx();
    return from == vertex ? mesh.to_vertex_handle(h).idx() : from;
}
