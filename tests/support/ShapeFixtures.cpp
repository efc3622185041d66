/*
 * Builds small shapes, skeletons and meshes with known geometry for tests, and compares two shapes
 * exactly. The tube and the sphere part fill a Shape3d in the same order: vertices, faces with
 * segment ids, position weights, normals, skeleton, then the skinning state. The star fills only a
 * skeleton and the icosphere only a mesh. expectSameShape() first pairs up the joints, then uses
 * those pairs to match bones, and the bone pairs to compare skinning weights.
 */
#include "ShapeFixtures.h"

#include "Precondition.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <vector>

const char* skinStateName(SkinState state)
{
    switch (state) {
    case SkinState::NotSkinned:
        return "NotSkinned";
    case SkinState::SkinnedUnfinished:
        return "SkinnedUnfinished";
    case SkinState::SkinnedFinished:
        return "SkinnedFinished";
    }
    return "?";
}

// Builds a tube along +z from 0 to length, closed by a fan at each end, with two bones that meet
// at half length. The skinning is either left open, finished, or finished and then unbound,
// depending on the state. At least two rings are needed because the ring height divides by rings -
// 1.
TubeFixture makeCappedTube(SkinState state, int rings, int sides, double length, double radius)
{
    VANDREL_PRECONDITION(rings >= 2 && sides >= 3 && length > 0.0);
    TubeFixture tube;
    tube.shape.reset(new Shape3d);
    Shape3d& shape = *tube.shape;
    TriMesh& mesh = shape.mesh;

    const double pi = std::acos(-1.0);
    for (int ring = 0; ring < rings; ++ring) {
        const double z = length * ring / (rings - 1);
        for (int k = 0; k < sides; ++k) {
            const double angle = 2.0 * pi * k / sides;
            shape.addVertex(OpenMesh::Vec3d(radius * std::cos(angle), radius * std::sin(angle), z));
        }
    }
    const TriMesh::VertexHandle bottom = shape.addVertex(OpenMesh::Vec3d(0.0, 0.0, 0.0));
    const TriMesh::VertexHandle top = shape.addVertex(OpenMesh::Vec3d(0.0, 0.0, length));
    // Relies on the ring vertices being added first, ring by ring, before the two cap centres. The
    // modulo closes the ring: with 8 sides, ringVertex(1, 8) is vertex 8, the same as
    // ringVertex(1, 0).
    auto ringVertex = [&](int ring, int k) { return TriMesh::VertexHandle(ring * sides + (k % sides)); };
    auto addFace = [&](TriMesh::VertexHandle a, TriMesh::VertexHandle b, TriMesh::VertexHandle c) {
        const TriMesh::FaceHandle fh = mesh.add_face(a, b, c);
        VANDREL_PRECONDITION(fh.is_valid());
        const double z = (mesh.point(a)[2] + mesh.point(b)[2] + mesh.point(c)[2]) / 3.0;
        // The mean height of the corners picks the segment, so a face belongs wholly to one half;
        // a face centred exactly at half length goes to segment 1.
        mesh.property(shape.segmentIDHandle, fh) = z < length / 2.0 ? 0 : 1;
    };
    for (int ring = 0; ring + 1 < rings; ++ring) {
        for (int k = 0; k < sides; ++k) {
            // Both triangles of a quad run counter-clockwise seen from outside, so the normals
            // point away from the axis.
            addFace(ringVertex(ring, k), ringVertex(ring, k + 1), ringVertex(ring + 1, k + 1));
            addFace(ringVertex(ring, k), ringVertex(ring + 1, k + 1), ringVertex(ring + 1, k));
        }
    }
    for (int k = 0; k < sides; ++k) {
        // The bottom fan runs against the ring direction and the top fan along it, which turns
        // both caps outwards and lets them share edges with the side faces.
        addFace(bottom, ringVertex(0, k + 1), ringVertex(0, k));
        addFace(top, ringVertex(rings - 1, k), ringVertex(rings - 1, k + 1));
    }
    for (TriMesh::VertexHandle vh : mesh.vertices())
        mesh.property(shape.positionWeightHandle, vh) = 0.5 + vh.idx() / 64.0;
    mesh.update_normals();

    TorSkeleton& skeleton = shape.skeleton;
    // The joints stand at 0, length / 2 and length; only the middle one, where both bones meet,
    // has type 1.
    for (int j = 0; j < 3; ++j)
        tube.joints[j] = new TorSkeletonJoint(
            &skeleton, OpenMesh::Vec3d(0.0, 0.0, length * j / 2.0), j == 1 ? 1 : 0, -1);
    tube.bones[0] = new TorSkeletonBone(&skeleton, tube.joints[0], tube.joints[1], 0);
    tube.bones[1] = new TorSkeletonBone(&skeleton, tube.joints[1], tube.joints[2], 1);
    shape.numSegments = 2;
    shape.numLimbParts = 1;

    // The open set-up keeps the per-vertex segment and straight position properties that the
    // finished path below removes, hence the early return.
    if (state == SkinState::SkinnedUnfinished) {
        mesh.property(shape.isSkinnedHandle) = true;
        shape.skinningSetupFinished = false;
        for (TriMesh::VertexHandle vh : mesh.vertices()) {
            const OpenMesh::Vec3d p = mesh.point(vh);
            const int segment = p[2] < length / 2.0 ? 0 : 1;
            mesh.property(shape.vertexSegmentHandle, vh) = 100 + segment;
            mesh.property(shape.straightPositionHandle, vh) = p;
            // The cap centres lie on the axis and get no record; every ring vertex is bound to the
            // one bone of its half.
            if (vh != bottom && vh != top) {
                StraightVertexInfo info;
                info.radius = radius;
                info.bones.insert(tube.bones[segment]);
                shape.straightInfo.insert(vh.idx(), info);
            }
        }
        return tube;
    }

    for (TriMesh::VertexHandle vh : mesh.vertices()) {
        // The weights blend linearly along the tube and sum to 1: a quarter of the way up, the
        // first bone has 0.75 and the second 0.25.
        const double t = mesh.point(vh)[2] / length;
        SkinningWeights& weights = mesh.property(shape.skinningWeightsHandle, vh);
        weights[tube.bones[0]] = 1.0 - t;
        weights[tube.bones[1]] = t;
    }
    // The current pose becomes the rest pose for skeleton and vertices alike, so the shape starts
    // undeformed.
    skeleton.setRestPose();
    shape.setRestPositions();
    mesh.remove_property(shape.vertexSegmentHandle);
    mesh.remove_property(shape.straightPositionHandle);
    mesh.property(shape.isSkinnedHandle) = true;
    // The unskinned shape is bound first and then unbound, so it passes through the same steps as
    // a shape whose skin was removed.
    if (state == SkinState::NotSkinned)
        shape.unbindSkin();
    return tube;
}

// Three straight limbs of three unit-length bones leave the origin at 0, 120 and 240 degrees in
// the xy plane. Bones run from the centre outwards, joint0 being the inner end.
StarFixture buildStarSkeleton(TorSkeleton& skeleton)
{
    StarFixture star;
    star.centre = new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(0.0, 0.0, 0.0), 3, 0);
    const double pi = std::acos(-1.0);
    for (int l = 0; l < 3; ++l) {
        const double angle = 2.0 * pi * l / 3.0;
        const OpenMesh::Vec3d direction(std::cos(angle), std::sin(angle), 0.0);
        StarFixture::Limb& limb = star.limbs[l];
        limb.root = new TorSkeletonJoint(&skeleton, 1.0 * direction, 2, -1);
        limb.middle = new TorSkeletonJoint(&skeleton, 2.0 * direction, 1, -1);
        limb.tip = new TorSkeletonJoint(&skeleton, 3.0 * direction, 0, -1);
        // Limbs get the segments 10 to 12, 20 to 22 and 30 to 32, so an id tells both limb and
        // bone.
        const int segment = 10 * (l + 1);
        limb.bones[0] = new TorSkeletonBone(&skeleton, star.centre, limb.root, segment);
        limb.bones[1] = new TorSkeletonBone(&skeleton, limb.root, limb.middle, segment + 1);
        limb.bones[2] = new TorSkeletonBone(&skeleton, limb.middle, limb.tip, segment + 2);
    }
    return star;
}

// Starts from the 12 points and 20 faces of an icosahedron and splits each triangle into four per
// level: one level gives 42 points and 80 faces, two give 162 and 320. Midpoints stay on the flat
// faces until the end, when all points are pushed out to the radius. Level 0 leaves the
// icosahedron.
void makeIcosphere(TriMesh& mesh, double radius, int levels)
{
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<OpenMesh::Vec3d> points
        = { { -1, t, 0 }, { 1, t, 0 }, { -1, -t, 0 }, { 1, -t, 0 }, { 0, -1, t }, { 0, 1, t }, { 0, -1, -t },
              { 0, 1, -t }, { t, 0, -1 }, { t, 0, 1 }, { -t, 0, -1 }, { -t, 0, 1 } };
    std::vector<std::array<int, 3>> faces
        = { { 0, 11, 5 }, { 0, 5, 1 }, { 0, 1, 7 }, { 0, 7, 10 }, { 0, 10, 11 }, { 1, 5, 9 }, { 5, 11, 4 },
              { 11, 10, 2 }, { 10, 7, 6 }, { 7, 1, 8 }, { 3, 9, 4 }, { 3, 4, 2 }, { 3, 2, 6 }, { 3, 6, 8 },
              { 3, 8, 9 }, { 4, 9, 5 }, { 2, 4, 11 }, { 6, 2, 10 }, { 8, 6, 7 }, { 9, 8, 1 } };
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<int, int>, int> middles;
        auto middle = [&](int a, int b) {
            // Two neighbouring faces run through their shared edge in opposite directions. Sorting
            // the ends gives both the same key and so the same midpoint; separate ones would leave
            // the mesh open along that edge.
            const std::pair<int, int> key(std::min(a, b), std::max(a, b));
            const auto found = middles.find(key);
            if (found != middles.end())
                return found->second;
            points.push_back((points[a] + points[b]) / 2.0);
            const int index = static_cast<int>(points.size()) - 1;
            middles[key] = index;
            return index;
        };
        std::vector<std::array<int, 3>> finer;
        for (const auto& f : faces) {
            const int ab = middle(f[0], f[1]);
            const int bc = middle(f[1], f[2]);
            const int ca = middle(f[2], f[0]);
            // The three corner triangles and the middle one keep the winding of their parent.
            finer.push_back({ f[0], ab, ca });
            finer.push_back({ f[1], bc, ab });
            finer.push_back({ f[2], ca, bc });
            finer.push_back({ ab, bc, ca });
        }
        faces.swap(finer);
    }
    std::vector<TriMesh::VertexHandle> handles;
    for (const OpenMesh::Vec3d& p : points)
        handles.push_back(mesh.add_vertex(p.normalized() * radius));
    // A failed assertion leaves only this function, so the caller would go on with a partly filled
    // mesh.
    for (const auto& f : faces)
        ASSERT_TRUE(mesh.add_face(handles[f[0]], handles[f[1]], handles[f[2]]).is_valid());
}

// Builds an octahedron of 6 vertices and 8 faces around the centre, with one joint and no bones.
// All faces belong to segment 0, and the skinning set-up stays open.
std::unique_ptr<Shape3d> makeSpherePart(double radius, const OpenMesh::Vec3d& centre)
{
    std::unique_ptr<Shape3d> shape(new Shape3d);
    TriMesh& mesh = shape->mesh;
    const OpenMesh::Vec3d axes[6]
        = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
    TriMesh::VertexHandle v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = shape->addVertex(centre + radius * axes[i]);
    // +x, -x, +y, -y, +z, -z; counter-clockwise seen from outside.
    const int faces[8][3] = { { 0, 2, 4 }, { 2, 1, 4 }, { 1, 3, 4 }, { 3, 0, 4 }, { 2, 0, 5 }, { 1, 2, 5 },
        { 3, 1, 5 }, { 0, 3, 5 } };
    for (const auto& f : faces) {
        const TriMesh::FaceHandle fh = mesh.add_face(v[f[0]], v[f[1]], v[f[2]]);
        VANDREL_PRECONDITION(fh.is_valid());
        mesh.property(shape->segmentIDHandle, fh) = 0;
    }
    for (TriMesh::VertexHandle vh : mesh.vertices())
        mesh.property(shape->positionWeightHandle, vh) = 1.0;
    mesh.update_normals();
    new TorSkeletonJoint(&shape->skeleton, centre, 0, 0);
    shape->numSegments = 1;
    shape->numLimbParts = 1;
    mesh.property(shape->isSkinnedHandle) = true;
    shape->skinningSetupFinished = false;
    return shape;
}

namespace
{

// Lists the corners from the face's own first halfedge, so the same triangle stored with another
// starting corner, such as 1, 2, 0 for 0, 1, 2, compares as different.
std::vector<int> faceVertices(const TriMesh& mesh, TriMesh::FaceHandle fh)
{
    std::vector<int> vertices;
    TriMesh::HalfedgeHandle h = mesh.halfedge_handle(fh);
    for (int c = 0; c < 3; ++c) {
        vertices.push_back(mesh.to_vertex_handle(h).idx());
        h = mesh.next_halfedge_handle(h);
    }
    return vertices;
}

} // namespace

// Compares exactly, without a tolerance. Joints and bones may be stored in any order, while
// vertices and faces must agree index by index. Mismatched counts or an unmatched joint or bone
// end the comparison, since the later steps depend on them; other differences are reported and the
// check goes on.
void expectSameShape(const Shape3d& expected, const Shape3d& actual)
{
    EXPECT_EQ(expected.numSegments, actual.numSegments);
    EXPECT_EQ(expected.numLimbParts, actual.numLimbParts);
    EXPECT_EQ(expected.sscale, actual.sscale);
    EXPECT_EQ(expected.isSkinned(), actual.isSkinned());

    const TorSkeleton& a = expected.skeleton;
    const TorSkeleton& b = actual.skeleton;
    ASSERT_EQ(a.joints.size(), b.joints.size());
    ASSERT_EQ(a.bones.size(), b.bones.size());
    QHash<const TorSkeletonJoint*, const TorSkeletonJoint*> joints;
    for (const TorSkeletonJoint* joint : a.joints) {
        const TorSkeletonJoint* match = nullptr;
        for (const TorSkeletonJoint* candidate : b.joints) {
            if (candidate->position == joint->position && candidate->restPosition == joint->restPosition
                && candidate->type == joint->type && candidate->id == joint->id) {
                // A second candidate with the same positions, type and id would make the pairing
                // ambiguous, so the test fails here.
                EXPECT_EQ(nullptr, match) << "joints are not told apart";
                match = candidate;
            }
        }
        ASSERT_NE(nullptr, match) << "no joint matches the one at " << joint->position;
        joints.insert(joint, match);
    }
    QHash<TorSkeletonBone*, TorSkeletonBone*> bones;
    for (TorSkeletonBone* bone : a.bones) {
        TorSkeletonBone* match = nullptr;
        for (TorSkeletonBone* candidate : b.bones) {
            // The ends are compared in order: a bone running the other way between the same joints
            // is no match.
            if (candidate->joint0 == joints.value(bone->joint0)
                && candidate->joint1 == joints.value(bone->joint1))
                match = candidate;
        }
        ASSERT_NE(nullptr, match) << "no bone matches the one of segment " << bone->segmentID;
        EXPECT_EQ(bone->segmentID, match->segmentID);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bone->orientation[i], match->orientation[i]);
        bones.insert(bone, match);
    }

    const TriMesh& m = expected.mesh;
    const TriMesh& n = actual.mesh;
    ASSERT_EQ(m.n_vertices(), n.n_vertices());
    ASSERT_EQ(m.n_faces(), n.n_faces());
    for (size_t i = 0; i < m.n_vertices(); ++i) {
        const TriMesh::VertexHandle vh(static_cast<int>(i));
        EXPECT_EQ(m.point(vh), n.point(vh)) << "vertex " << i;
        EXPECT_EQ(m.property(expected.restPositionHandle, vh), n.property(actual.restPositionHandle, vh))
            << "vertex " << i;
        EXPECT_EQ(m.property(expected.positionWeightHandle, vh), n.property(actual.positionWeightHandle, vh))
            << "vertex " << i;
        // Weights are keyed by bone pointers, which differ between the two shapes, so the expected
        // keys are translated to the matching bones before the maps are compared.
        SkinningWeights mapped;
        for (const auto& entry : m.property(expected.skinningWeightsHandle, vh))
            mapped[bones.value(entry.first)] = entry.second;
        EXPECT_EQ(mapped, n.property(actual.skinningWeightsHandle, vh)) << "vertex " << i;
    }
    for (size_t f = 0; f < m.n_faces(); ++f) {
        const TriMesh::FaceHandle fh(static_cast<int>(f));
        EXPECT_EQ(faceVertices(m, fh), faceVertices(n, fh)) << "face " << f;
        EXPECT_EQ(m.property(expected.segmentIDHandle, fh), n.property(actual.segmentIDHandle, fh))
            << "face " << f;
    }
}
