/*
 * Turns a drawn polygon into a triangle mesh, cuts off small side lobes, splits what remains into
 * branches and fits cylinders to them. The steps build on each other: triangulatePolygon,
 * optionally pruneTriangulation, extractBranches, then fitCylinders. They communicate through
 * three per-face arrays: classes count outline edges, prune marks record cuts, and visit marks
 * keep walks from repeating faces. A new triangulation discards the branches and the graph, and
 * new branches start without cylinders.
 */
#include "SketchedShape.h"

#include "BranchGraph.h"
#include "CylindricalDouglasPeucker.h"
#include "OutlineTriangulation.h"
#include "PartMeshBuilder.h"
#include "Precondition.h"
#include "SettingsForm.h"
#include "SketchViewer.h"

#include <array>
#include <cmath>
#include <iostream>
#include <memory>
#include <utility>

namespace
{

// signedArea2d with every step in single precision, as the orientation of a new face is decided:
// positive when a, b, c turn counter-clockwise.
float singlePrecisionSignedArea(const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b, const OpenMesh::Vec3d& c)
{
    const float abx = static_cast<float>(b[0]) - static_cast<float>(a[0]);
    const float aby = static_cast<float>(b[1]) - static_cast<float>(a[1]);
    const float acx = static_cast<float>(c[0]) - static_cast<float>(a[0]);
    const float acy = static_cast<float>(c[1]) - static_cast<float>(a[1]);
    return (abx * acy - acx * aby) / 2.0f;
}

// The faces beyond the edge of `start` (on the side of its opposite) are reached through the
// halfedges this walk takes off its stack, in depth-first order: `start` first, then every
// interior edge after the edge through which its face was reached. Because every vertex lies on
// the outline, the faces form a tree and each is reached once.
template <class Visit> void walkBeyond(const TriMesh& mesh, TriMesh::HalfedgeHandle start, Visit visit)
{
    std::vector<TriMesh::HalfedgeHandle> stack { start };
    size_t steps = 0;
    // The step limit ends the walk even if the faces do not form a tree.
    while (!stack.empty() && steps++ <= mesh.n_faces()) {
        const TriMesh::HalfedgeHandle g = stack.back();
        stack.pop_back();
        // The visitor runs before the connectivity beyond g is read, so it must not change the
        // mesh. That is why flipEdgesAround first collects and then flips.
        visit(g);
        const TriMesh::HalfedgeHandle across = mesh.opposite_halfedge_handle(g);
        if (!mesh.face_handle(across).is_valid())
            continue;
        for (TriMesh::HalfedgeHandle h = mesh.next_halfedge_handle(across); h != across;
             h = mesh.next_halfedge_handle(h))
            if (mesh.face_handle(mesh.opposite_halfedge_handle(h)).is_valid())
                stack.push_back(h);
    }
}

// The outgoing halfedge of an outline vertex that has no face, found by turning round the vertex.
TriMesh::HalfedgeHandle outgoingOutlineHalfedge(const TriMesh& mesh, TriMesh::VertexHandle vertex)
{
    const TriMesh::HalfedgeHandle first = mesh.halfedge_handle(vertex);
    TriMesh::HalfedgeHandle h = first;
    // A vertex without edges, or one with faces all round, gives an invalid handle, which
    // pruneTriangulation treats as not near.
    for (size_t turns = 0; h.is_valid() && turns <= mesh.n_halfedges(); ++turns) {
        if (!mesh.face_handle(h).is_valid())
            return h;
        h = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(h));
        if (h == first)
            break;
    }
    return TriMesh::HalfedgeHandle();
}

} // namespace

SketchedShape::SketchedShape(SketchViewer* viewer)
    : viewer(viewer)
{
}

SketchedShape::SketchedShape(SketchViewer* viewer, std::vector<qglviewer::Vec> points)
    : polygon(std::move(points))
    , viewer(viewer)
{
}

SketchedShape::~SketchedShape()
{
    discardBranches();
    delete mesh;
}

int SketchedShape::triangleClass(int face) const
{
    // 0 is none of the classes 1 to 3, so an index out of range, such as the -1 of an invalid
    // handle, matches no class test.
    return face >= 0 && face < static_cast<int>(triangleClasses.size()) ? triangleClasses[face] : 0;
}

int SketchedShape::pruneMark(int face) const
{
    return face >= 0 && face < static_cast<int>(pruneMarks.size()) ? pruneMarks[face] : 0;
}

void SketchedShape::discardBranches()
{
    branches.clear();
    delete branchGraph;
    // Reset so that a repeated call, as by extractBranches and later the destructor, deletes
    // nothing twice.
    branchGraph = nullptr;
}

bool SketchedShape::triangulatePolygon()
{
    const size_t n = polygon.size();
    if (n <= 3)
        return false;
    std::vector<std::array<double, 2>> points;
    points.reserve(n);
    for (const qglviewer::Vec& p : polygon)
        points.push_back({ p.x, p.y });
    std::vector<std::array<int, 3>> triangles;
    if (!triangulateOutline(points, triangles))
        return false;

    // Build the new mesh aside, so that a refused face leaves the shape as it was.
    std::unique_ptr<TriMesh> built(new TriMesh);
    std::vector<TriMesh::VertexHandle> vertices;
    vertices.reserve(n);
    for (const std::array<double, 2>& p : points)
        vertices.push_back(built->add_vertex(TriMesh::Point(p[0], p[1], 0.0)));
    for (std::array<int, 3> t : triangles) {
        // add_face needs neighbouring faces wound the same way, so a clockwise triangle gets two
        // corners swapped: (0,0), (0,1), (1,0) has area -0.5. A zero area is left as it is.
        if (singlePrecisionSignedArea(
                built->point(vertices[t[0]]), built->point(vertices[t[1]]), built->point(vertices[t[2]]))
            < 0.0f)
            std::swap(t[0], t[1]);
        // OpenMesh asserts on a face with a repeated corner.
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            return false;
        if (!built->add_face(vertices[t[0]], vertices[t[1]], vertices[t[2]]).is_valid())
            return false;
    }

    // From here on nothing is refused. The old branches index faces of the old mesh, so they go
    // with it, and classes and marks are refilled for the new faces.
    discardBranches();
    delete mesh;
    mesh = built.release();
    std::cout << "number of triangles: " << triangles.size() << std::endl;
    classifyTriangles();
    pruneMarks.assign(mesh->n_faces(), 0);
    visitMarks.clear();
    // After a failed flip pruneTriangulation refuses to run until this is set again.
    valid = true;
    return true;
}

int SketchedShape::boundaryEdgeCount(int face) const
{
    VANDREL_PRECONDITION(mesh && face >= 0 && face < static_cast<int>(mesh->n_faces()));
    int count = 0;
    const TriMesh::HalfedgeHandle first = mesh->halfedge_handle(TriMesh::FaceHandle(face));
    TriMesh::HalfedgeHandle h = first;
    do {
        if (mesh->is_boundary(mesh->edge_handle(h)))
            ++count;
        h = mesh->next_halfedge_handle(h);
    } while (h != first);
    return count;
}

bool SketchedShape::classifyTriangles()
{
    const int faceCount = mesh ? static_cast<int>(mesh->n_faces()) : 0;
    // The preset class 2 covers one outline edge and also three. A square split by its diagonal
    // gives two triangles with two outline edges each, both class 1.
    triangleClasses.assign(faceCount, 2);
    for (int f = 0; f < faceCount; ++f) {
        const int outlineEdges = boundaryEdgeCount(f);
        if (outlineEdges == 0)
            triangleClasses[f] = 3;
        else if (outlineEdges == 2)
            triangleClasses[f] = 1;
    }
    return true;
}

bool SketchedShape::flipEdgesAround(int halfedge)
{
    VANDREL_PRECONDITION(mesh && halfedge >= 0 && halfedge < static_cast<int>(mesh->n_halfedges()));
    std::vector<TriMesh::HalfedgeHandle> order;
    walkBeyond(
        *mesh, TriMesh::HalfedgeHandle(halfedge), [&](TriMesh::HalfedgeHandle g) { order.push_back(g); });
    // Starting from a junction's edge, the flips go outwards, and each ties one more outline
    // vertex to the junction's opposite corner. With junction c, a, b and a single triangle a, b,
    // d beyond it, edge ab becomes cd, leaving c, a, d and c, d, b. The result is a fan of faces
    // with one outline edge each, hence class 2.
    for (TriMesh::HalfedgeHandle g : order) {
        const TriMesh::EdgeHandle edge = mesh->edge_handle(g);
        if (!mesh->is_flip_ok(edge)) {
            std::cout << "Edge could not be flipped\n";
            if (!mesh->face_handle(g).is_valid())
                std::cout << "Halfedge is boundary\n";
            if (!mesh->face_handle(mesh->opposite_halfedge_handle(g)).is_valid())
                std::cout << "Opposite halfedge is boundary\n";
            std::cout << std::flush;
            // Flips already made stay, so the mesh is half changed; pruneTriangulation clears
            // `valid` for this.
            return false;
        }
        mesh->flip(edge);
        for (TriMesh::HalfedgeHandle side : { g, mesh->opposite_halfedge_handle(g) }) {
            const int face = mesh->face_handle(side).idx();
            if (face >= 0 && face < static_cast<int>(triangleClasses.size()))
                triangleClasses[face] = 2;
        }
    }
    return true;
}

void SketchedShape::markBeyond(int halfedge)
{
    VANDREL_PRECONDITION(mesh && halfedge >= 0 && halfedge < static_cast<int>(mesh->n_halfedges()));
    walkBeyond(*mesh, TriMesh::HalfedgeHandle(halfedge), [&](TriMesh::HalfedgeHandle g) {
        // The face across g is the one being entered, so the junction that owns the first halfedge
        // keeps its own mark. Mark 6 stops walkBranch and keeps a face from starting a branch.
        const int face = mesh->face_handle(mesh->opposite_halfedge_handle(g)).idx();
        if (face >= 0 && face < static_cast<int>(pruneMarks.size()))
            pruneMarks[face] = 6;
    });
}

// A side of a junction triangle is small when all the outline beyond that edge stays nearer to it
// than rhoSpinBox times its length. One small side is folded in at once by flips, two are settled
// after the scan, and three mean the whole outline hugs this one junction, which ends the pruning.
bool SketchedShape::pruneTriangulation()
{
    if (!mesh || !valid)
        return false;
    VANDREL_PRECONDITION(settingsForm);
    singleJunction = false;
    const int faceCount = static_cast<int>(mesh->n_faces());
    pruneMarks.assign(faceCount, 0);
    if (static_cast<int>(triangleClasses.size()) != faceCount)
        classifyTriangles();
    std::vector<std::pair<int, std::array<TriMesh::HalfedgeHandle, 2>>> pending;

    for (int f = 0; f < faceCount; ++f) {
        if (triangleClasses[f] != 3)
            continue;
        std::vector<TriMesh::HalfedgeHandle> recorded;
        const TriMesh::HalfedgeHandle first = mesh->halfedge_handle(TriMesh::FaceHandle(f));
        TriMesh::HalfedgeHandle h = first;
        do {
            const TriMesh::VertexHandle start = mesh->from_vertex_handle(h);
            const TriMesh::VertexHandle end = mesh->to_vertex_handle(h);
            const OpenMesh::Vec3d p0 = mesh->point(start);
            const OpenMesh::Vec3d p1 = mesh->point(end);
            const double length = (p1 - p0).norm();
            const double reach = settingsForm->rhoSpinBox->value() * length;
            // A factor of zero turns pruning off, and an edge of zero length would divide by zero
            // below.
            if (reach > 0.0) {
                const OpenMesh::Vec3d u = (p1 - p0) / length;
                // Walk the outline beyond the edge, from its end back round to its start.
                TriMesh::HalfedgeHandle b = outgoingOutlineHalfedge(*mesh, end);
                bool near = b.is_valid();
                for (size_t steps = 0; near && steps <= mesh->n_vertices(); ++steps) {
                    const TriMesh::VertexHandle w = mesh->to_vertex_handle(b);
                    if (w == start)
                        break;
                    const OpenMesh::Vec3d q = mesh->point(w) - p0;
                    double distance = std::abs(q[0] * u[1] - q[1] * u[0]);
                    if (distance < reach) {
                        const double along = OpenMesh::dot(q, u);
                        if (along < 0.0)
                            distance = q.norm();
                        else if (along > length)
                            distance = (mesh->point(w) - p1).norm();
                    }
                    if (!(distance < reach))
                        near = false;
                    b = mesh->next_halfedge_handle(b);
                }
                // The loop can also end on its step limit, so arrival at the start vertex is
                // checked too.
                if (near && mesh->to_vertex_handle(b) == start)
                    recorded.push_back(h);
            }
            h = mesh->next_halfedge_handle(h);
        } while (h != first);

        if (recorded.size() == 1) {
            // Flipping right away turns this face and those beyond into class 2, so the scan skips
            // them later.
            if (!flipEdgesAround(recorded[0].idx())) {
                valid = false;
                return false;
            }
        } else if (recorded.size() == 2) {
            pending.push_back({ f, { recorded[0], recorded[1] } });
        } else if (recorded.size() == 3) {
            // Flips made so far stay, while pending entries are dropped unmarked.
            pruneMarks[f] = 3;
            singleJunction = true;
            return true;
        }
    }

    // The delay matters: a later flip may have made the face class 2, or an earlier entry may have
    // marked it as cut away. Such faces are skipped.
    for (const auto& entry : pending) {
        if (triangleClasses[entry.first] != 3 || pruneMarks[entry.first] != 0)
            continue;
        // Mark 2 keeps the junction as a possible branch end, where buildAxis folds the outline
        // beyond into the tip.
        pruneMarks[entry.first] = 2;
        markBeyond(entry.second[0].idx());
        markBeyond(entry.second[1].idx());
    }
    return true;
}

void SketchedShape::walkBranch(int face, SketchBranch* branch)
{
    VANDREL_PRECONDITION(mesh && branch);
    const int faceCount = static_cast<int>(mesh->n_faces());
    int f = face;
    // Every step enters a face not yet visited or stops, so the walk ends within the face count.
    for (int steps = 0; f >= 0 && f < faceCount && steps <= faceCount; ++steps) {
        branch->addFace(f);
        visitMarks[f] = 1;
        // extractBranches adds a junction before walking from its neighbour, so the front is the
        // branch's start and not necessarily `face`.
        const int firstFace = branch->faces.front();
        const int faceClass = triangleClass(f);
        if (((faceClass == 1 || faceClass == 3) && f != firstFace) || pruneMark(f) > 3)
            return;
        int next = -1;
        const TriMesh::HalfedgeHandle first = mesh->halfedge_handle(TriMesh::FaceHandle(f));
        TriMesh::HalfedgeHandle h = first;
        do {
            if (!mesh->is_boundary(mesh->edge_handle(h))) {
                const int neighbour = mesh->face_handle(mesh->opposite_halfedge_handle(h)).idx();
                // A visited junction may be entered again because several branches meet there; the
                // start is excluded so that the walk cannot step back into it.
                if (visitMarks[neighbour] == -1
                    || (triangleClass(neighbour) == 3 && neighbour != firstFace)) {
                    next = neighbour;
                    break;
                }
            }
            h = mesh->next_halfedge_handle(h);
        } while (h != first);
        f = next;
    }
}

void SketchedShape::extractBranches()
{
    discardBranches();
    if (!mesh)
        return;
    classifyTriangles();
    const int faceCount = static_cast<int>(mesh->n_faces());
    if (static_cast<int>(pruneMarks.size()) != faceCount)
        pruneMarks.assign(faceCount, 0);
    visitMarks.assign(faceCount, -1);

    for (int i = 0; i < faceCount; ++i) {
        if (triangleClasses[i] == 1 && pruneMarks[i] < 3) {
            SketchBranch branch(this);
            // A terminal in which an earlier walk ended is already visited and leaves the branch
            // empty, so it is not listed from both ends.
            if (visitMarks[i] == -1)
                walkBranch(i, &branch);
            if (branch.faces.size() >= 2)
                branches.push_back(branch);
        } else if (triangleClasses[i] == 3 && pruneMarks[i] < 4) {
            visitMarks[i] = 1;
            const TriMesh::HalfedgeHandle first = mesh->halfedge_handle(TriMesh::FaceHandle(i));
            TriMesh::HalfedgeHandle h = first;
            do {
                const int neighbour = mesh->face_handle(mesh->opposite_halfedge_handle(h)).idx();
                if (neighbour >= 0) {
                    if (visitMarks[neighbour] == -1) {
                        SketchBranch branch(this);
                        branch.addFace(i);
                        walkBranch(neighbour, &branch);
                        const int last = branch.faces.back();
                        // A walk may stall in a class 2 face or stop in a cut-away one; neither
                        // counts as an end.
                        if (branch.faces.size() >= 2 && triangleClasses[last] != 2 && pruneMarks[last] < 4)
                            branches.push_back(branch);
                    } else if (triangleClasses[neighbour] == 3 && i < neighbour) {
                        // The two junctions touch and the neighbour was already visited. Only the
                        // lower index lists the pair here, which avoids a duplicate; an unvisited
                        // neighbour is handled by the walk above.
                        SketchBranch branch(this);
                        branch.addFace(i);
                        branch.addFace(neighbour);
                        branches.push_back(branch);
                    }
                }
                h = mesh->next_halfedge_handle(h);
            } while (h != first);
        }
    }
    branchGraph = new BranchGraph(this);
}

void SketchedShape::fitCylinders(int n)
{
    VANDREL_PRECONDITION(settingsForm);
    for (SketchBranch& branch : branches) {
        // Cylinders go first, because buildAxis clears the axis they point into and
        // buildBezierChain demands an empty Bezier list.
        branch.deleteCylinders();
        if (branch.faces.size() < 2)
            continue;
        branch.buildAxis();
        branch.simplifyAxis();
        // Connectors keep their axis and simplified points but get no cylinders.
        if (branch.connector)
            continue;

        // Without a view, the view's own defaults.
        const FitterChoice choice = viewer ? viewer->fitterChoice() : FitterChoice::SimpleLinear;
        const bool toNumber = viewer ? viewer->simplifyToNum() : true;
        const bool axisOffset = settingsForm->simpleDP->isChecked();
        std::unique_ptr<CylindricalDouglasPeucker> fitter;
        std::vector<OpenMesh::Vec3d>* samples[3] = { &branch.axis, &branch.sideA, &branch.sideB };
        switch (choice) {
        case FitterChoice::Linear:
            if (axisOffset)
                fitter.reset(new LinearCylindricalSDP(samples[0], samples[1], samples[2]));
            else
                fitter.reset(new LinearCylindricalDP(samples[0], samples[1], samples[2]));
            break;
        case FitterChoice::SimpleLinear:
            if (axisOffset)
                fitter.reset(new SimpleLinearCylindricalSDP(samples[0], samples[1], samples[2]));
            else
                fitter.reset(new SimpleLinearCylindricalDP(samples[0], samples[1], samples[2]));
            break;
        case FitterChoice::Simple:
            if (axisOffset)
                fitter.reset(new SimpleCylindricalSDP(samples[0], samples[1], samples[2]));
            else
                fitter.reset(new SimpleCylindricalDP(samples[0], samples[1], samples[2]));
            break;
        }

        int count;
        // Below 1, n is ignored and the tolerance is 500.0. Otherwise n = 3 asks for three pieces
        // or, when fitting to a tolerance, gives 12.0.
        if (n < 1)
            count = fitter->simplify(500.0, branch.linearCylinders);
        else if (toNumber)
            count = fitter->simplifytoNum(n, branch.linearCylinders);
        else
            count = fitter->simplify(4.0 * n, branch.linearCylinders);
        if (count > 0)
            branch.buildBezierChain();
        std::cout << count << " cylinders added!\n" << std::flush;
    }
}

Shape3d* SketchedShape::buildShape3d()
{
    return generatePartMesh(this);
}
