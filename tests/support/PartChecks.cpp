/*
 * Checks meshes, skeletons and whole parts, and describes what is wrong in GoogleTest results. The
 * internal check functions write to a Faults collector and mostly carry on after a fault, so one
 * failure can name several; isClosedOrientedSurface, isSkeletonTree and isWellFormedPart each
 * create a collector, run their checks on it and return its result. restsInItsCurrentPose stops at
 * the first difference instead. silhouetteOverlap gives a ratio, found by drawing an outline and a
 * mesh on one grid, and analysedOutline prepares a sketch for other tests.
 */
#include "PartChecks.h"

#include "Shape3d.h"
#include "SketchedShape.h"
#include "SolidChecks.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <vector>

namespace
{

bool finite(const OpenMesh::Vec3d& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Collects fault lines, keeping the first few.
class Faults
{
public:
    void add(const std::string& line)
    {
        // The count rises for every fault, kept or not, so the result states the full number while
        // its text stops at eight.
        if (count_++ < 8)
            text_ << "\n  " << line;
    }
    bool any() const { return count_ > 0; }
    // A failure naming the faults, a success when there are none.
    ::testing::AssertionResult result() const
    {
        if (!any())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count_ << " fault(s):" << text_.str();
    }

private:
    int count_ = 0;
    std::ostringstream text_;
};

template <class... Parts> std::string line(const Parts&... parts)
{
    // The fold streams the parts from left to right, so each may be of any type an ostream
    // accepts.
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

// The piece of every face, by face index: faces joined through shared edges form one piece, and
// the pieces are numbered 0, 1, ... in the order of their first faces.
std::vector<int> facePieces(const TriMesh& mesh)
{
    // -1 marks a face not reached yet, so the result doubles as the visited set.
    std::vector<int> piece(mesh.n_faces(), -1);
    int pieces = 0;
    for (TriMesh::FaceHandle start : mesh.faces()) {
        if (piece[static_cast<size_t>(start.idx())] >= 0)
            continue;
        std::vector<TriMesh::FaceHandle> stack { start };
        // A face is numbered when pushed, not when popped, so it enters the stack only once even
        // if several neighbours touch it.
        piece[static_cast<size_t>(start.idx())] = pieces;
        while (!stack.empty()) {
            const TriMesh::FaceHandle f = stack.back();
            stack.pop_back();
            for (TriMesh::ConstFaceFaceIter g = mesh.cff_iter(f); g.is_valid(); ++g) {
                if (piece[static_cast<size_t>(g->idx())] < 0) {
                    piece[static_cast<size_t>(g->idx())] = pieces;
                    stack.push_back(*g);
                }
            }
        }
        ++pieces;
    }
    return piece;
}

void checkSurface(const TriMesh& mesh, Faults& faults)
{
    // Without faces the checks below would only add follow-on faults, such as a volume of zero.
    if (mesh.n_faces() == 0) {
        faults.add("the mesh has no face");
        return;
    }
    for (TriMesh::VertexHandle v : mesh.vertices()) {
        if (!finite(mesh.point(v)))
            faults.add(line("vertex ", v.idx(), " is not finite"));
        if (mesh.has_vertex_normals() && !finite(mesh.normal(v)))
            faults.add(line("normal of vertex ", v.idx(), " is not finite"));
        // An isolated vertex gets its own message and skips the manifold test, so it is reported
        // once.
        if (mesh.is_isolated(v))
            faults.add(line("vertex ", v.idx(), " has no face"));
        else if (!mesh.is_manifold(v))
            faults.add(line("vertex ", v.idx(), " is not manifold"));
    }
    for (TriMesh::EdgeHandle e : mesh.edges())
        if (mesh.is_boundary(e))
            faults.add(line("edge ", e.idx(), " has one face only"));
    // Vertices - edges + faces is 2 for a closed surface without handles: a tetrahedron gives 4 -
    // 6 + 4 = 2, while a torus gives 0 and is reported. A sphere and a separate torus also add up
    // to 2, which is why the pieces are checked as well.
    const long euler = static_cast<long>(mesh.n_vertices()) - static_cast<long>(mesh.n_edges())
        + static_cast<long>(mesh.n_faces());
    if (euler != 2)
        faults.add(line("Euler characteristic ", euler, " instead of 2"));

    // One connected piece.
    const std::vector<int> piece = facePieces(mesh);
    // The first face always belongs to piece 0, so any face outside that piece means there is a
    // second one.
    const size_t count = static_cast<size_t>(std::count(piece.begin(), piece.end(), 0));
    if (count != mesh.n_faces())
        faults.add(line("the faces form more than one piece (", count, " of ", mesh.n_faces(), " reached)"));

    double volume = 0.0;
    for (TriMesh::FaceHandle f : mesh.faces()) {
        std::vector<OpenMesh::Vec3d> p;
        for (TriMesh::ConstFaceVertexIter v = mesh.cfv_iter(f); v.is_valid(); ++v)
            p.push_back(mesh.point(*v));
        // The signed volume of the tetrahedron between the face and the origin. Over a closed
        // surface the parts outside cancel, wherever the origin lies, and the sum is positive when
        // the faces run counter-clockwise seen from outside.
        volume += OpenMesh::dot(p[0], OpenMesh::cross(p[1], p[2])) / 6.0;
        if (mesh.has_face_normals() && !finite(mesh.normal(f)))
            faults.add(line("normal of face ", f.idx(), " is not finite"));
    }
    // Negated so that a NaN volume is reported too, which `volume <= 0.0` would let through.
    if (!(volume > 0.0))
        faults.add(line("enclosed volume ", volume, " is not positive: the faces face inwards"));
}

void checkSegments(const Shape3d& shape, Faults& faults)
{
    for (TriMesh::FaceHandle f : shape.mesh.faces()) {
        const int segment = shape.mesh.property(shape.segmentIDHandle, f);
        if (segment < 0 || segment >= shape.numSegments)
            faults.add(
                line("face ", f.idx(), " has segment id ", segment, " outside 0 .. ", shape.numSegments - 1));
    }
}

void checkTree(const TorSkeleton& skeleton, Faults& faults)
{
    if (skeleton.joints.empty()) {
        faults.add("the skeleton has no joint");
        return;
    }
    // A tree has one bone fewer than joints, but the count alone does not prove one: a ring of
    // three joints plus a fourth joint apart has 4 joints and 3 bones. The walk below finds such a
    // case.
    if (skeleton.bones.size() + 1 != skeleton.joints.size())
        faults.add(
            line(skeleton.joints.size(), " joints and ", skeleton.bones.size(), " bones make no tree"));
    for (const TorSkeletonBone* bone : skeleton.bones) {
        if (skeleton.joints.count(bone->joint0) == 0 || skeleton.joints.count(bone->joint1) == 0)
            faults.add("a bone ends at a joint outside the skeleton");
    }
    std::set<const TorSkeletonJoint*> reached { *skeleton.joints.begin() };
    std::vector<const TorSkeletonJoint*> stack { *skeleton.joints.begin() };
    while (!stack.empty()) {
        const TorSkeletonJoint* joint = stack.back();
        stack.pop_back();
        // Reads the joints' own bone lists, whereas the tests above read skeleton.bones, so the
        // links are examined from the joint side as well.
        for (const TorSkeletonBone* bone : joint->bones) {
            const TorSkeletonJoint* other = bone->otherJoint(joint);
            // insert reports whether the joint is new, so a ring of bones cannot keep the walk
            // going for ever.
            if (other && reached.insert(other).second)
                stack.push_back(other);
        }
    }
    if (reached.size() != skeleton.joints.size())
        faults.add(line(
            "the skeleton falls apart: ", reached.size(), " of ", skeleton.joints.size(), " joints reached"));
}

void checkSkeleton(const Shape3d& shape, Faults& faults)
{
    const TorSkeleton& skeleton = shape.skeleton;
    checkTree(skeleton, faults);
    // checkTree has already reported the lack of joints.
    if (skeleton.joints.empty())
        return;
    for (const TorSkeletonBone* bone : skeleton.bones) {
        if (bone->segmentID < 0 || bone->segmentID >= shape.numSegments)
            faults.add(
                line("a bone has segment id ", bone->segmentID, " outside 0 .. ", shape.numSegments - 1));
    }

    // A skeleton without bones, such as a lone joint, is let through: no limb segment could have a
    // bone there.
    if (!skeleton.bones.empty()) {
        std::set<int> boneSegments;
        for (const TorSkeletonBone* bone : skeleton.bones)
            boneSegments.insert(bone->segmentID);
        std::set<int> missing;
        for (TriMesh::FaceHandle f : shape.mesh.faces()) {
            const int segment = shape.mesh.property(shape.segmentIDHandle, f);
            // Segment ids from numLimbParts upwards may lack a bone. Collecting the ids in a set
            // gives one message per segment, however many faces carry it.
            if (segment < shape.numLimbParts && boneSegments.count(segment) == 0)
                missing.insert(segment);
        }
        for (int segment : missing)
            faults.add(line("limb segment ", segment, " has faces but no bone"));
    }
}

// Only for a closed manifold surface: the solid predicates assume one.
void checkSolid(const Shape3d& shape, Faults& faults)
{
    const std::vector<std::pair<int, int>> crossing = selfIntersectingFaces(shape.mesh);
    if (!crossing.empty())
        faults.add(line("the surface intersects itself: ", crossing.size(), " pair(s) of faces, the first ",
            crossing.front().first, " and ", crossing.front().second));

    // Copied from the set into a vector so that joints, positions and inside share one index.
    std::vector<const TorSkeletonJoint*> joints(shape.skeleton.joints.begin(), shape.skeleton.joints.end());
    std::vector<OpenMesh::Vec3d> positions;
    for (const TorSkeletonJoint* joint : joints)
        positions.push_back(joint->position);
    const std::vector<bool> inside = strictlyInside(shape.mesh, positions);
    for (size_t i = 0; i < joints.size(); ++i)
        if (!inside[i])
            faults.add(line("joint (type ", joints[i]->type, ") at ", positions[i],
                " lies outside the surface, ", distanceToSurface(shape.mesh, positions[i]), " from it"));
}

void checkSkinningSetUp(const Shape3d& shape, Faults& faults)
{
    // The set-up data can be examined only while set-up is open and the vertex property still
    // exists; its handle must be valid before it is read below.
    if (shape.skinningSetupFinished || !shape.isSkinned() || !shape.vertexSegmentHandle.is_valid())
        return;
    for (auto it = shape.straightInfo.constBegin(); it != shape.straightInfo.constEnd(); ++it) {
        const int vertex = it.key();
        if (vertex < 0 || static_cast<size_t>(vertex) >= shape.mesh.n_vertices()) {
            faults.add(line("straightInfo names vertex ", vertex, " outside the mesh"));
            continue;
        }
        // The property is read as segment id plus 100: a stored 103 means segment 3. A value under
        // 100 turns negative and is reported below.
        const int segment
            = shape.mesh.property(shape.vertexSegmentHandle, TriMesh::VertexHandle(vertex)) - 100;
        const StraightVertexInfo& info = it.value();
        bool own = false;
        for (TorSkeletonBone* bone : info.bones) {
            // Membership is tested first, so a bone that has left the skeleton is never
            // dereferenced here.
            if (shape.skeleton.bones.count(bone) == 0)
                faults.add(line("vertex ", vertex, " is bound to a bone outside the skeleton"));
            else if (bone->segmentID == segment)
                own = true;
        }
        // One or two bones are accepted, and at least one must carry the vertex's own segment id;
        // the other may belong to a different segment.
        if (segment < 0 || info.bones.isEmpty() || info.bones.size() > 2 || !own)
            faults.add(line("vertex ", vertex, " of segment ", segment, " is bound to ", info.bones.size(),
                " bone(s), none of its own segment"));
        // The negated comparison reports NaN as well as negative radii.
        if (!(info.radius >= 0.0))
            faults.add(line("vertex ", vertex, " has radius ", info.radius));
    }
}

} // namespace

std::unique_ptr<SketchedShape> analysedOutline(const std::vector<qglviewer::Vec>& outline, int pieces)
{
    std::unique_ptr<SketchedShape> sketch(new SketchedShape(nullptr, outline));
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A
    // failure is therefore recorded and the code goes on, so the later steps test `valid`
    // themselves, and the caller gets a sketch even when the outline was refused.
    EXPECT_TRUE(sketch->triangulatePolygon());
    EXPECT_TRUE(sketch->valid && sketch->pruneTriangulation());
    if (sketch->valid && !sketch->singleJunction) {
        sketch->extractBranches();
        sketch->fitCylinders(pieces);
    }
    return sketch;
}

::testing::AssertionResult isClosedOrientedSurface(const TriMesh& mesh)
{
    Faults faults;
    checkSurface(mesh, faults);
    return faults.result();
}

int surfacePieces(const TriMesh& mesh)
{
    const std::vector<int> piece = facePieces(mesh);
    // Pieces are numbered from 0, so the highest number plus 1 is their count; an empty vector has
    // no maximum to read.
    return piece.empty() ? 0 : *std::max_element(piece.begin(), piece.end()) + 1;
}

::testing::AssertionResult isSkeletonTree(const TorSkeleton& skeleton)
{
    Faults faults;
    checkTree(skeleton, faults);
    return faults.result();
}

::testing::AssertionResult isWellFormedPart(const Shape3d& shape)
{
    Faults faults;
    checkSurface(shape.mesh, faults);
    // The collector is shared, so this test has to come straight after checkSurface: a fault from
    // a later check would also suppress checkSolid. The remaining checks run whatever the surface
    // looks like.
    if (!faults.any())
        checkSolid(shape, faults);
    checkSegments(shape, faults);
    checkSkeleton(shape, faults);
    checkSkinningSetUp(shape, faults);
    return faults.result();
}

::testing::AssertionResult restsInItsCurrentPose(const Shape3d& shape)
{
    for (const TorSkeletonJoint* joint : shape.skeleton.joints) {
        // Compared exactly, with no tolerance, so a rest position that differs only by rounding
        // fails.
        if (joint->restPosition != joint->position)
            return ::testing::AssertionFailure() << "a joint is away from its rest position";
    }
    for (const TorSkeletonBone* bone : shape.skeleton.bones) {
        const qglviewer::Quaternion& q = bone->orientation;
        // The identity turn, with the scalar part last. Its negative describes the same rotation
        // but is refused.
        if (q[0] != 0.0 || q[1] != 0.0 || q[2] != 0.0 || q[3] != 1.0)
            return ::testing::AssertionFailure() << "a bone is turned";
    }
    // all_vertices also visits vertices marked as deleted, which vertices() skips.
    for (TriMesh::VertexHandle vh : shape.mesh.all_vertices()) {
        if (shape.mesh.property(shape.restPositionHandle, vh) != shape.mesh.point(vh))
            return ::testing::AssertionFailure()
                << "vertex " << vh.idx() << " is away from its rest position";
    }
    return ::testing::AssertionSuccess();
}

// Drops z and returns the cells covered by both the outline and the mesh divided by the cells
// covered by either, so 1 is a full match and a mesh over just half of the outline gives about
// 0.5. The result is 0 for fewer than three outline points or a box of no size.
double silhouetteOverlap(const TriMesh& mesh, const std::vector<qglviewer::Vec>& outline)
{
    if (outline.size() < 3)
        return 0.0;
    double minX = outline[0].x, maxX = minX, minY = outline[0].y, maxY = minY;
    auto grow = [&](double x, double y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    for (const qglviewer::Vec& p : outline)
        grow(p.x, p.y);
    for (TriMesh::VertexHandle v : mesh.vertices())
        grow(mesh.point(v)[0], mesh.point(v)[1]);
    // The longer side of the common box is divided into 1000 cells, and the shorter uses the same
    // cell size: a box of 300 by 60 has cells of 0.3, about 1001 columns and 201 rows.
    const double cell = std::max(maxX - minX, maxY - minY) / 1000.0;
    // Ends before a zero, infinite or NaN cell size reaches the divisions and integer conversions
    // below.
    if (!(cell > 0.0) || !std::isfinite(cell))
        return 0.0;
    const int columns = static_cast<int>(std::ceil((maxX - minX) / cell)) + 1;
    const int rows = static_cast<int>(std::ceil((maxY - minY) / cell)) + 1;
    auto centreX = [&](int c) { return minX + (c + 0.5) * cell; };
    auto centreY = [&](int r) { return minY + (r + 0.5) * cell; };
    // Bit 1: inside the outline; bit 2: under the mesh.
    std::vector<unsigned char> cells(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);

    // The outline by scanlines with the even-odd rule.
    const size_t n = outline.size();
    std::vector<double> crossings;
    for (int r = 0; r < rows; ++r) {
        const double y = centreY(r);
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            const qglviewer::Vec& a = outline[i];
            const qglviewer::Vec& b = outline[(i + 1) % n];
            // With <= at both ends, a corner lying exactly on the scanline belongs to one side
            // only, so a line passing through it is not counted twice. Horizontal edges never get
            // in, which keeps the divisor from being zero.
            if ((a.y <= y) != (b.y <= y))
                crossings.push_back(a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings pair up as entry and exit. The start column is the first whose centre
        // is not left of the entry: with minX 0, cell 1 and an entry at 2.3, ceil(1.8) = 2, whose
        // centre is 2.5.
        for (size_t k = 0; k + 1 < crossings.size(); k += 2)
            for (int c = std::max(0, static_cast<int>(std::ceil((crossings[k] - minX) / cell - 0.5)));
                 c < columns && centreX(c) < crossings[k + 1]; ++c)
                cells[static_cast<size_t>(r) * columns + c] |= 1;
    }

    // Every face's shadow: the cells whose centre it covers, either way round.
    for (TriMesh::FaceHandle f : mesh.faces()) {
        double x[3], y[3];
        int k = 0;
        for (TriMesh::ConstFaceVertexIter v = mesh.cfv_iter(f); v.is_valid() && k < 3; ++v, ++k) {
            x[k] = mesh.point(*v)[0];
            y[k] = mesh.point(*v)[1];
        }
        // Twice the signed area. A face seen edge-on has none and is skipped, as cell centres on
        // its line would pass the test below.
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (k < 3 || !(std::abs(area) > 0.0))
            continue;
        // The columns and rows of the face's bounding box, clamped to the grid; the test per cell
        // decides what is really covered.
        const int c0 = std::max(0, static_cast<int>((std::min({ x[0], x[1], x[2] }) - minX) / cell));
        const int c1
            = std::min(columns - 1, static_cast<int>((std::max({ x[0], x[1], x[2] }) - minX) / cell));
        const int r0 = std::max(0, static_cast<int>((std::min({ y[0], y[1], y[2] }) - minY) / cell));
        const int r1 = std::min(rows - 1, static_cast<int>((std::max({ y[0], y[1], y[2] }) - minY) / cell));
        for (int r = r0; r <= r1; ++r) {
            const double py = centreY(r);
            for (int c = c0; c <= c1; ++c) {
                const double px = centreX(c);
                // The three values are twice the signed areas of the triangles that the cell
                // centre forms with each side. All of one sign means the centre is inside, and
                // accepting either sign treats front and back faces alike. A centre on a shared
                // edge passes for both faces, which setting the same bit twice absorbs.
                const double w0 = (x[1] - px) * (y[2] - py) - (x[2] - px) * (y[1] - py);
                const double w1 = (x[2] - px) * (y[0] - py) - (x[0] - px) * (y[2] - py);
                const double w2 = (x[0] - px) * (y[1] - py) - (x[1] - px) * (y[0] - py);
                if ((w0 >= 0.0 && w1 >= 0.0 && w2 >= 0.0) || (w0 <= 0.0 && w1 <= 0.0 && w2 <= 0.0))
                    cells[static_cast<size_t>(r) * columns + c] |= 2;
            }
        }
    }

    size_t both = 0, either = 0;
    for (unsigned char value : cells) {
        // 3 means both bits are set; any other nonzero value means just one.
        both += value == 3 ? 1 : 0;
        either += value != 0 ? 1 : 0;
    }
    return either > 0 ? static_cast<double>(both) / static_cast<double>(either) : 0.0;
}
