/*
 * Runs a merge as a pipeline over two closed meshes, with the checks first and the changes after.
 * The intersection loops are found, paired by position and tested; then each mesh loses the faces
 * its loops enclose, and stitching gives both openings matching vertices. vertexMap carries the
 * result between steps: stitching enters the seam vertices, copying the vertices adds the rest,
 * and copying the faces looks up its corners there. The seam lists hold vertex indices of A, so
 * elements are merely marked deleted until collectTarget renumbers lists and mesh together.
 * Smoothing and reskinning work outward from these lists.
 */
#include "PartMerger.h"

#include "GeometryHelpers.h"
#include "IntersectionLoops.h"
#include "LeastSquares.h"
#include "LocalReskinning.h"
#include "Precondition.h"
#include "SettingsForm.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "WindingNumber.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <queue>
#include <set>

namespace
{

typedef TriMesh::HalfedgeHandle Halfedge;
typedef TriMesh::VertexHandle Vertex;

// The band of the seam smoothing carries this mark in "weight of the positional constraint".
const double kSeamBandMark = 1000.0;
// A region to remove is judged inside the other part by this many of its faces.
const size_t kInsideSamples = 5;

void say(const char* line)
{
    std::printf("%s", line);
    std::fflush(stdout);
}

// A boundary halfedge is one without a face, so a single open edge is enough to fail. The inside
// test of regionInside relies on this, because a winding number separates inside from outside
// clearly only for a closed surface.
bool isClosed(const TriMesh& mesh)
{
    for (TriMesh::HalfedgeHandle h : mesh.halfedges()) {
        if (!mesh.status(mesh.edge_handle(h)).deleted() && mesh.is_boundary(h))
            return false;
    }
    return true;
}

// The joint when it is one of the skeleton's, else null (a pointer left over from an edit).
TorSkeletonJoint* ownJoint(const Shape3d& shape, TorSkeletonJoint* joint)
{
    return joint && shape.skeleton.joints.count(joint) ? joint : nullptr;
}

// Clears old marks, deleted vertices included, so that marks from earlier work do not mix with the
// band that smoothSeam marks.
void zeroPositionWeights(Shape3d& shape)
{
    for (Vertex vh : shape.mesh.all_vertices())
        shape.mesh.property(shape.positionWeightHandle, vh) = 0.0;
}

// Each record's point is in the coordinates of its own mesh. Only positions change, so consecutive
// loop vertices stay joined by an edge, which the later region search and the stitching look up.
void moveOntoCrossings(TriMesh& mesh, const std::list<IntersectionLoop>& loops)
{
    for (const IntersectionLoop& loop : loops) {
        for (const LoopPoint& record : loop)
            mesh.set_point(Vertex(record.vertex), record.point);
    }
}

// Has to follow the removal of the enclosed region, since that decides which branches still carry
// vertices. Joints named in keptJoints that have left the skeleton are passed over.
void pruneFor(const MergingPart& part)
{
    std::set<TorSkeletonJoint*> keep;
    if (part.attachJoint)
        keep.insert(part.attachJoint);
    for (TorSkeletonJoint* joint : part.keptJoints) {
        if (ownJoint(*part.shape, joint))
            keep.insert(joint);
    }
    part.shape->pruneSkeleton(keep);
}

// The neighbours of a vertex, one per outgoing halfedge in circulation order (the vertex's stored
// outgoing halfedge first), with their weights: cotangent weights or 1 / valence.
void ringWeights(
    const TriMesh& mesh, int vertex, bool cotangent, std::vector<int>& ring, std::vector<double>& weights)
{
    ring.clear();
    const Halfedge start = mesh.halfedge_handle(Vertex(vertex));
    Halfedge h = start;
    // The step limit ends a walk that would not come back to its start. An isolated vertex has no
    // outgoing halfedge and gets an empty ring.
    for (size_t steps = 0; h.is_valid() && steps < mesh.n_halfedges(); ++steps) {
        ring.push_back(mesh.to_vertex_handle(h).idx());
        h = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(h));
        if (h == start)
            break;
    }
    if (cotangent) {
        oneRingCotangentWeights(mesh, vertex, weights);
    } else {
        // Six neighbours get 1/6 each. These weights sum to 1, which cotangent weights need not
        // do, so the caller adds up the sum itself.
        weights.assign(ring.size(), ring.empty() ? 0.0 : 1.0 / static_cast<double>(ring.size()));
    }
}

} // namespace

PartMerger::PartMerger(const MergingPart& target, const MergingPart& other)
    : target(target)
    , other(other)
    , toTarget_(*other.frame, *target.frame)
{
    VANDREL_PRECONDITION(target.shape && other.shape && target.frame && other.frame);
    VANDREL_PRECONDITION(target.shape != other.shape);
}

PartMerger::~PartMerger() = default;

bool PartMerger::merge()
{
    timings_ = Timings();
    QElapsedTimer clock;
    clock.start();
    auto lap = [&clock](double& into) {
        into = clock.nsecsElapsed() / 1e6;
        clock.restart();
    };
    Shape3d& a = *target.shape;
    Shape3d& b = *other.shape;
    // A joint that has left its skeleton becomes null here, so the steps below need to test for
    // null and nothing more.
    target.attachJoint = ownJoint(a, target.attachJoint);
    other.attachJoint = ownJoint(b, other.attachJoint);
    if (!isClosed(a.mesh) || !isClosed(b.mesh)) {
        say("Merging failed!\n");
        return false;
    }

    std::list<IntersectionLoop> loopsA;
    std::list<IntersectionLoop> loopsB;
    if (!findIntersectionLoops(target, other, loopsA, loopsB)) {
        // Whatever the first search left in the loops and the traces is dropped, so that the
        // slower search starts from empty containers.
        loopsA.clear();
        loopsB.clear();
        if (target.tracedHalfedges)
            target.tracedHalfedges->clear();
        if (other.tracedHalfedges)
            other.tracedHalfedges->clear();
        if (!findIntersectionLoopsNoKD(target, other, loopsA, loopsB)) {
            say("Merging failed!\n");
            return false;
        }
        say("Intersection found only by no_KD!!!\n");
        timings_.withoutModel = true;
    }
    // The lists are walked in step with only A's end tested: the n-th loop of A belongs to the
    // n-th of B, and both lists must have the same length. The stitching below relies on the same
    // pairing.
    for (auto la = loopsA.begin(), lb = loopsB.begin(); la != loopsA.end(); ++la, ++lb) {
        if (la->size() < 3 || lb->size() < 3) {
            say("Intersection loop is too short!\n");
            return false;
        }
    }
    // A loop missed elsewhere on the curves leaves a region unfenced, which would then swallow
    // the part: check before anything changes.
    if (!regionInside(target, enclosedRegion(a.mesh, loopsA), other)
        || !regionInside(other, enclosedRegion(b.mesh, loopsB), target)) {
        say("Merging failed!\n");
        return false;
    }

    lap(timings_.loops);

    // Both shapes change from here on, and no failing return follows. A new check that can refuse
    // the merge belongs above this point.
    zeroPositionWeights(a);
    zeroPositionWeights(b);
    moveOntoCrossings(a.mesh, loopsA);
    moveOntoCrossings(b.mesh, loopsB);
    deleteEnclosedRegion(&a, loopsA);
    deleteEnclosedRegion(&b, loopsB);

    pruneFor(target);
    pruneFor(other);
    const qglviewer::Frame rel = relativeFrame(*target.frame, *other.frame);
    // Seeded with the attach joints, so that B's attach joint stands for A's existing one in the
    // copy. When either is missing, the map starts empty. copyFrom adds the copied joints, and the
    // bone pairs go to boneMap, which copyVertices needs later.
    QHash<TorSkeletonJoint*, TorSkeletonJoint*> jointMap;
    if (target.attachJoint && other.attachJoint)
        jointMap.insert(other.attachJoint, target.attachJoint);
    a.skeleton.copyFrom(b.skeleton, jointMap, &rel, boneMap);
    // The copied joints are placed by the same arithmetic as the copied vertices, so that a vertex
    // that lay on a joint of B (a cap's centre on its tip) lies exactly on it in A too: the
    // skinning solve takes a vertex on a bone as bound to it, and one a rounding error away as
    // nearly infinitely attracted.
    for (auto it = jointMap.constBegin(); it != jointMap.constEnd(); ++it) {
        // The attach joint's partner is A's own joint, which keeps its place.
        if (it.key() != other.attachJoint)
            it.value()->position = toTarget_(it.key()->position);
    }

    // The seams come before the copying: a vertex of B already in vertexMap is not copied again,
    // and that is what makes the two surfaces share their seam vertices.
    for (auto la = loopsA.begin(), lb = loopsB.begin(); la != loopsA.end(); ++la, ++lb)
        stitchLoopPair(*la, *lb);
    copyVertices();
    copyFaces();
    lap(timings_.stitching);

    for (std::list<int>& seam : seams)
        collapseShortSeamEdges(seam);
    // Smoothing moves the seam vertices and can shorten edges between them, so the collapse runs
    // again afterwards with a threshold taken from the new lengths.
    smoothSeam();
    for (std::list<int>& seam : seams)
        collapseShortSeamEdges(seam);
    lap(timings_.smoothing);

    // Renumbers the seams, so the seeds for reskinning may be gathered only after it.
    collectTarget();
    a.sscale = b.sscale;
    b.mesh.garbage_collection();
    b.mesh.update_face_normals();
    b.mesh.update_vertex_normals();

    const bool skinnedA = a.isSkinned();
    const bool skinnedB = b.isSkinned();
    if (skinnedA || skinnedB) {
        for (const std::list<int>& seam : seams)
            reskinSeeds.insert(reskinSeeds.end(), seam.begin(), seam.end());
    }
    a.skeleton.setRestPose();
    a.setRestPositions();
    a.skinningWeightsChanged();
    // With neither part skinned no solve runs, and the seeds stay empty.
    if (skinnedA && skinnedB)
        localReskinning(&a, reskinSeeds);
    else if (skinnedA != skinnedB)
        a.bindSkin();
    // Traces taken on the meshes before the merge do not fit the rebuilt ones.
    if (target.tracedHalfedges)
        target.tracedHalfedges->clear();
    if (other.tracedHalfedges)
        other.tracedHalfedges->clear();
    lap(timings_.reskinning);
    return true;
}

// A flood fill over faces. A loop has to run with the side to remove on its left: the face of each
// loop halfedge seeds the region, and the face across is marked without being added, so the flood
// stops there. The stack holds halfedges, each naming the face it belongs to. The meshes are only
// read, so the same loops give the same region before and after their vertices are moved.
std::vector<int> PartMerger::enclosedRegion(const TriMesh& mesh, const std::list<IntersectionLoop>& loops)
{
    std::vector<char> marked(mesh.n_faces(), 0);
    std::vector<int> region;
    std::vector<Halfedge> stack;
    auto mark = [&](TriMesh::FaceHandle f, bool add) {
        if (!f.is_valid() || marked[f.idx()])
            return false;
        marked[f.idx()] = 1;
        if (add)
            region.push_back(f.idx());
        return true;
    };
    for (const IntersectionLoop& loop : loops) {
        const size_t n = loop.size();
        // The last vertex joins the first: with n = 4, g = 3 looks up the edge from vertex 3 to
        // vertex 0.
        for (size_t g = 0; g < n; ++g) {
            const Halfedge h = mesh.find_halfedge(Vertex(loop[g].vertex), Vertex(loop[(g + 1) % n].vertex));
            if (!h.is_valid())
                continue;
            stack.push_back(h);
            mark(mesh.face_handle(h), true);
            // The faces on the outer side fence the flood in.
            mark(mesh.opposite_face_handle(h), false);
        }
    }
    while (!stack.empty()) {
        const Halfedge h = stack.back();
        stack.pop_back();
        if (!mesh.face_handle(h).is_valid())
            continue;
        // Two of the triangle's three edges are enough: the flood entered through h, or h is a
        // loop edge with the fence beyond it.
        const Halfedge others[2] = { mesh.next_halfedge_handle(h), mesh.prev_halfedge_handle(h) };
        for (const Halfedge g : others) {
            const Halfedge beyond = mesh.opposite_halfedge_handle(g);
            if (mark(mesh.face_handle(beyond), true))
                stack.push_back(beyond);
        }
    }
    return region;
}

bool PartMerger::regionInside(
    const MergingPart& part, const std::vector<int>& region, const MergingPart& container)
{
    // Loops that enclose nothing cannot be right for overlapping parts, so this counts as a
    // failure.
    if (region.empty())
        return false;
    const TriMesh& mesh = part.shape->mesh;
    const PartTransform toContainer(*part.frame, *container.frame);
    const size_t samples = std::min(region.size(), kInsideSamples);
    size_t inside = 0;
    for (size_t k = 0; k < samples; ++k) {
        // Takes the middle of each of `samples` equal stretches of the region. With 100 faces and
        // 5 samples the picks are 10, 30, 50, 70 and 90; with 3 faces they are 0, 1 and 2.
        const TriMesh::FaceHandle f(region[(2 * k + 1) * region.size() / (2 * samples)]);
        OpenMesh::Vec3d centre(0.0, 0.0, 0.0);
        for (Vertex vh : mesh.fv_range(f))
            centre += mesh.point(vh);
        // The winding number is near 1 inside a closed mesh and near 0 outside, so one half
        // divides the two. The point has to be in the container's coordinates.
        if (windingNumber(container.shape->mesh, toContainer(centre / 3.0)) > 0.5)
            ++inside;
    }
    // A strict majority: 3 of 5 pass, 2 of 5 do not, and a tie of 1 in 2 fails.
    return 2 * inside > samples;
}

void PartMerger::deleteEnclosedRegion(Shape3d* shape, const std::list<IntersectionLoop>& loops)
{
    TriMesh& mesh = shape->mesh;
    // The whole region is gathered before the first deletion, because deleting a face changes the
    // connectivity the flood walks over. Loop vertices survive through the faces on their outer
    // side.
    for (int face : enclosedRegion(mesh, loops)) {
        const TriMesh::FaceHandle f(face);
        if (!mesh.status(f).deleted())
            mesh.delete_face(f, true);
    }
}

// Closes the two loops like a zip. The walk starts at the closest pair and goes forward along A
// and backward along B, since the loops run in opposite directions. e and f are the pair made
// last, a_i and b_j the next candidates. Each step consumes a vertex of A, one of B, or both, and
// the walk ends when both loops are back at their start.
void PartMerger::stitchLoopPair(const IntersectionLoop& a, const IntersectionLoop& b)
{
    TriMesh& meshA = target.shape->mesh;
    TriMesh& meshB = other.shape->mesh;
    seams.emplace_back();
    std::list<int>& seam = seams.back();
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    if (n == 0 || m == 0)
        return;

    // B's points in A's coordinates, so that distances between the loops can be compared.
    std::vector<OpenMesh::Vec3d> bq;
    bq.reserve(m);
    for (const LoopPoint& record : b)
        bq.push_back(toTarget_(record.point));
    int iStart = 0;
    int jStart = 0;
    double best = (a[0].point - bq[0]).norm();
    // Tries all n × m pairs; on a tie the first one found stays. A good start matters because the
    // later choices depend on the distance from the last pair.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            const double d = (a[i].point - bq[j]).norm();
            if (d < best) {
                best = d;
                iStart = i;
                jStart = j;
            }
        }
    }

    vertexMap.reserve(n + static_cast<int>(meshB.n_vertices()));
    vertexMap.insert(b[jStart].vertex, a[iStart].vertex);
    seam.push_back(a[iStart].vertex);
    int e = a[iStart].vertex;
    int f = b[jStart].vertex;
    // Both indices wrap around: with n = 5 and iStart = 4, i becomes 0; with m = 6 and jStart = 0,
    // j becomes 5. The added m keeps the remainder from going negative.
    int i = (iStart + 1) % n;
    int j = (jStart - 1 + m) % m;

    // Splits the mesh's edge u-v at the new vertex w; false (and nothing split) when u and v are
    // not joined, which the loops' construction rules out.
    auto splitEdge = [](TriMesh& mesh, int u, int v, Vertex w) {
        const Halfedge h = mesh.find_halfedge(Vertex(u), Vertex(v));
        if (!h.is_valid()) {
            say("Merging: a seam edge is missing\n");
            return false;
        }
        // Properties of the split faces pass to the new ones, so A's new faces keep their segment.
        mesh.split_copy(mesh.edge_handle(h), w);
        return true;
    };

    while (i != iStart || j != jStart) {
        const OpenMesh::Vec3d& q = meshA.point(Vertex(e));
        const double dA = (a[i].point - q).norm();
        const double dB = (bq[j] - q).norm();
        // A loop that is back at its start has no vertex left to match, so the other one must
        // advance. Otherwise the candidates pair up when their gap is below a fifth of A's next
        // step: with dA = 10, a gap of 1.5 pairs them. With a gap of 4 and dB = 6 they stay apart,
        // and B advances because its candidate is nearer. Taking the nearer one first keeps the
        // new vertices in order along the seam.
        enum { Pair, AdvanceA, AdvanceB } choice;
        if (i == iStart)
            choice = AdvanceB;
        else if (j == jStart)
            choice = AdvanceA;
        else if ((a[i].point - bq[j]).norm() < 0.2 * dA)
            choice = Pair;
        else
            choice = dA > dB ? AdvanceB : AdvanceA;

        if (choice == Pair) {
            vertexMap.insert(b[j].vertex, a[i].vertex);
            seam.push_back(a[i].vertex);
            e = a[i].vertex;
            f = b[j].vertex;
            i = (i + 1) % n;
            j = (j - 1 + m) % m;
        } else if (choice == AdvanceA) {
            // a_i gets a new partner on B, halfway along B's loop edge.
            const OpenMesh::Vec3d middle = (meshB.point(Vertex(f)) + meshB.point(Vertex(b[j].vertex))) / 2.0;
            // This position does not reach A: the vertex is mapped to a_i, and copyFaces uses the
            // mapping alone.
            const Vertex w = other.shape->addVertex(middle);
            if (splitEdge(meshB, f, b[j].vertex, w)) {
                vertexMap.insert(w.idx(), a[i].vertex);
                f = w.idx();
            } else {
                meshB.delete_vertex(w);
            }
            seam.push_back(a[i].vertex);
            e = a[i].vertex;
            i = (i + 1) % n;
        } else {
            // b_j gets a new partner on A, at its own point.
            const Vertex u = target.shape->addVertex(bq[j]);
            if (splitEdge(meshA, e, a[i].vertex, u)) {
                vertexMap.insert(b[j].vertex, u.idx());
                seam.push_back(u.idx());
                e = u.idx();
            } else {
                // Only marks the unused vertex; the garbage collection removes it.
                meshA.delete_vertex(u);
            }
            f = b[j].vertex;
            j = (j - 1 + m) % m;
        }
    }
}

// Needs all loop pairs stitched. Vertices already mapped are seam vertices: they use A's vertex
// and with it A's weights, so B's weights are not copied for them.
void PartMerger::copyVertices()
{
    TriMesh& meshB = other.shape->mesh;
    for (size_t k = 0; k < meshB.n_vertices(); ++k) {
        const Vertex v(static_cast<int>(k));
        if (meshB.status(v).deleted() || vertexMap.contains(v.idx()))
            continue;
        const Vertex w = target.shape->addVertex(toTarget_(meshB.point(v)));
        copyVertexWeights(w, meshB.property(other.shape->skinningWeightsHandle, v));
        vertexMap.insert(v.idx(), w.idx());
    }
}

// Expects a new vertex without weights, since the scaling runs over everything w holds.
void PartMerger::copyVertexWeights(TriMesh::VertexHandle w, const SkinningWeights& weights)
{
    SkinningWeights& copied = target.shape->mesh.property(target.shape->skinningWeightsHandle, w);
    double sum = 0.0;
    for (const auto& entry : weights) {
        TorSkeletonBone* bone = boneMap.value(entry.first, nullptr);
        if (!bone)
            continue;
        copied[bone] = entry.second;
        sum += entry.second;
    }
    // Bones of B that were pruned take their weight with them; what is left is scaled back to 1.
    if (sum > 0.0 && std::isfinite(sum)) {
        for (auto& entry : copied)
            entry.second /= sum;
    }
}

// Corners are passed on in circulation order, which keeps the orientation. Every kept vertex of B
// must be in vertexMap by now, so this comes after copyVertices.
void PartMerger::copyFaces()
{
    TriMesh& meshA = target.shape->mesh;
    const TriMesh& meshB = other.shape->mesh;
    std::vector<Vertex> corners;
    for (TriMesh::FaceHandle fh : meshB.faces()) {
        if (meshB.status(fh).deleted())
            continue;
        corners.clear();
        bool usable = true;
        for (Vertex v : meshB.fv_range(fh)) {
            const int mapped = vertexMap.value(v.idx(), -1);
            if (meshB.status(v).deleted() || mapped < 0 || meshA.status(Vertex(mapped)).deleted()) {
                say("Vertex is deleted!!!!\n");
                usable = false;
                break;
            }
            corners.push_back(Vertex(mapped));
        }
        if (!usable || corners.size() != 3 || corners[0] == corners[1] || corners[1] == corners[2]
            || corners[0] == corners[2])
            continue;
        // A face can be added only where its edges still have a free side. Along the seam that
        // room comes from the faces of A removed earlier.
        const TriMesh::FaceHandle added = meshA.add_face(corners);
        if (!added.is_valid()) {
            say("Merging: a face of the other part could not be added\n");
            continue;
        }
        // The segment a face had in B is not carried over.
        meshA.property(target.shape->segmentIDHandle, added) = 0;
    }
}

// The threshold is fixed before the first collapse. A seam of 10 vertices and total length 30 has
// a mean edge of 3, so edges shorter than 1 go. The total includes the closing edge, because
// `previous` starts at the last vertex.
void PartMerger::collapseShortSeamEdges(std::list<int>& seam)
{
    TriMesh& mesh = target.shape->mesh;
    if (seam.size() < 2)
        return;
    double total = 0.0;
    int previous = seam.back();
    for (int v : seam) {
        total += (mesh.point(Vertex(v)) - mesh.point(Vertex(previous))).norm();
        previous = v;
    }
    const double threshold = total / static_cast<double>(seam.size()) / 3.0;
    for (auto it = seam.begin(); it != seam.end();) {
        // A seam of three is as short as a closed seam can be.
        if (seam.size() <= 3)
            break;
        const int v = *it;
        const int u = it == seam.begin() ? seam.back() : *std::prev(it);
        if ((mesh.point(Vertex(v)) - mesh.point(Vertex(u))).norm() < threshold) {
            // Collapsing the halfedge from v to u removes v and keeps u in place. The next vertex
            // is then measured against the same u, so a run of short edges can shrink to one
            // vertex.
            const Halfedge h = mesh.find_halfedge(Vertex(v), Vertex(u));
            if (h.is_valid() && mesh.is_collapse_ok(h)) {
                mesh.collapse(h);
                it = seam.erase(it);
                continue;
            }
        }
        ++it;
    }
}

// Works in four stages: grow the band, collect the fixed vertices around it, set up and solve the
// least-squares system, write the points back. `column` links the stages: it gives a band vertex
// its unknown in the system and is -1 outside the band.
void PartMerger::smoothSeam()
{
    Shape3d& shape = *target.shape;
    TriMesh& mesh = shape.mesh;
    const bool cotangent = settingsForm->ctgMergeSmoothCheckBox->isChecked();
    const double reach = settingsForm->smoothingRegSpinBox->value();

    // The band: from every seam vertex as far as reach × its distance from the seam's centre.
    std::priority_queue<std::pair<double, int>> heap;
    for (const std::list<int>& seam : seams) {
        if (seam.empty())
            continue;
        OpenMesh::Vec3d centre(0.0, 0.0, 0.0);
        for (int v : seam)
            centre += mesh.point(Vertex(v));
        centre /= static_cast<double>(seam.size());
        for (int v : seam)
            heap.push(std::make_pair(reach * (centre - mesh.point(Vertex(v))).norm(), v));
    }
    std::vector<int> column(mesh.n_vertices(), -1);
    std::vector<int> band;
    std::vector<int> ring;
    std::vector<double> weights;
    // Dijkstra's search run on the distance left, largest first, so a vertex is settled with the
    // most reach it can have and later entries for it are skipped. With reach 0.5 and a seam
    // vertex 4 from the centre, 2 is left: a neighbour 1.5 away enters with 0.5, one 2.1 away does
    // not.
    while (!heap.empty()) {
        const std::pair<double, int> top = heap.top();
        heap.pop();
        const int v = top.second;
        if (column[v] >= 0)
            continue;
        column[v] = static_cast<int>(band.size());
        band.push_back(v);
        mesh.property(shape.positionWeightHandle, Vertex(v)) = kSeamBandMark;
        for (Vertex x : mesh.vv_range(Vertex(v))) {
            if (mesh.status(x).deleted() || column[x.idx()] >= 0)
                continue;
            const double left = top.first - (mesh.point(Vertex(v)) - mesh.point(x)).norm();
            if (left >= 0.0)
                heap.push(std::make_pair(left, x.idx()));
        }
    }
    if (band.empty())
        return;
    std::vector<int> fixedRing;
    std::vector<char> inRing(mesh.n_vertices(), 0);
    for (int v : band) {
        for (Vertex x : mesh.vv_range(Vertex(v))) {
            // inRing keeps a vertex that touches several band vertices from getting more than one
            // row.
            if (mesh.status(x).deleted() || column[x.idx()] >= 0 || inRing[x.idx()])
                continue;
            inRing[x.idx()] = 1;
            fixedRing.push_back(x.idx());
        }
    }
    // Without a known point the equations fix the shape only up to a shift and have no single
    // solution. This happens when the band has spread over a whole connected surface.
    if (fixedRing.empty()) {
        say("Seam smoothing skipped: the band has no fixed vertex around it\n");
        return;
    }

    const int variables = static_cast<int>(band.size());
    // The extra rows for the ring make more equations than unknowns. They also ask the fixed
    // vertices to lie smoothly among their neighbours, which makes the band join the surface
    // around it without a crease.
    const int rows = variables + static_cast<int>(fixedRing.size());
    CholmodCommon common;
    SparseLeastSquares system(common, rows, variables, 3, 8);
    // One Laplacian row per vertex: the band's neighbours are unknowns, the others known points;
    // a band vertex is itself unknown, a ring vertex known.
    auto addRow = [&](int row, int vertex, bool free) {
        ringWeights(mesh, vertex, cotangent, ring, weights);
        double sum = 0.0;
        for (size_t k = 0; k < ring.size() && k < weights.size(); ++k) {
            const int x = ring[k];
            const double w = weights[k];
            sum += w;
            if (column[x] >= 0) {
                system.addEntry(row, column[x], -w);
            } else {
                const OpenMesh::Vec3d& p = mesh.point(Vertex(x));
                for (int c = 0; c < 3; ++c)
                    system.addRightHandSide(row, c, w * p[c]);
            }
        }
        if (free) {
            system.addEntry(row, column[vertex], sum);
        } else {
            const OpenMesh::Vec3d& p = mesh.point(Vertex(vertex));
            for (int c = 0; c < 3; ++c)
                system.addRightHandSide(row, c, -sum * p[c]);
        }
    };
    for (int r = 0; r < variables; ++r)
        addRow(r, band[r], true);
    for (size_t g = 0; g < fixedRing.size(); ++g)
        addRow(variables + static_cast<int>(g), fixedRing[g], false);

    const LeastSquaresStatus status = system.solveNormalEquations();
    if (status != LeastSquaresStatus::Solved) {
        std::printf("Seam smoothing failed: %s\n", leastSquaresStatusText(status));
        std::fflush(stdout);
        return;
    }
    // The whole solution is checked before the first point is moved, so a failure cannot leave the
    // band half smoothed.
    std::vector<OpenMesh::Vec3d> solved(band.size());
    for (int r = 0; r < variables; ++r) {
        for (int c = 0; c < 3; ++c)
            solved[r][c] = system.solution(r, c);
        if (!std::isfinite(solved[r][0]) || !std::isfinite(solved[r][1]) || !std::isfinite(solved[r][2])) {
            say("Seam smoothing failed: the solution is not finite\n");
            return;
        }
    }
    for (int r = 0; r < variables; ++r)
        mesh.set_point(Vertex(band[r]), solved[r]);
}

// Expects living vertices in the seams, which holds because collapsed ones have left the lists.
// vertexMap is not renumbered and keeps A's old indices, so it must not be used for A after this.
void PartMerger::collectTarget()
{
    TriMesh& mesh = target.shape->mesh;
    std::vector<Vertex> handles;
    for (const std::list<int>& seam : seams) {
        for (int v : seam)
            handles.push_back(Vertex(v));
    }
    // The garbage collection rewrites the handles through these pointers. They are taken once
    // `handles` has its final size, because growing it could move the elements and leave the
    // pointers dangling.
    std::vector<Vertex*> vertexPointers;
    vertexPointers.reserve(handles.size());
    for (Vertex& h : handles)
        vertexPointers.push_back(&h);
    std::vector<Halfedge*> halfedgePointers;
    std::vector<TriMesh::FaceHandle*> facePointers;
    mesh.garbage_collection(vertexPointers, halfedgePointers, facePointers, true, true, true);
    // Reads the handles back in the order they were gathered, so the seams must not change in
    // between.
    size_t k = 0;
    for (std::list<int>& seam : seams) {
        for (int& v : seam)
            v = handles[k++].idx();
    }
    mesh.update_face_normals();
    mesh.update_vertex_normals();
}
