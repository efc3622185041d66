/*
 * Poses small capped tubes whose two bones share the vertices by weight, calls deform and compares
 * the resulting points with rest positions, with closed-form answers or with a slow reference
 * blend. Both blend types run through nearly the same checks, because deform picks its formula
 * from an int. Data flows from the rest positions, the weight maps and the current bone frames
 * into the mesh points; a test that edits weight maps directly calls skinningWeightsChanged before
 * the next deform. Shapes that cannot be posed must come out with their points untouched.
 */
#include "DualQuat.h"
#include "GeometryHelpers.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QGLViewer/frame.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

const double pi = 3.14159265358979323846;
// These are the two values handed to deform as its type; posedByWalk branches on the same numbers,
// so the reference and the tested code pick the same formula.
const int linearBlend = 1;
const int dualQuaternion = 2;

// OpenMesh handles wrap an int, while the loops here count in size_t, so the conversion is made in
// this one place.
TriMesh::VertexHandle vertex(size_t i)
{
    return TriMesh::VertexHandle(static_cast<int>(i));
}

// Copies the points in index order, so two snapshots can be compared with == for bit-for-bit
// equality as well as element by element.
std::vector<OpenMesh::Vec3d> pointsOf(const Shape3d& shape)
{
    std::vector<OpenMesh::Vec3d> points;
    for (size_t i = 0; i < shape.mesh.n_vertices(); ++i)
        points.push_back(shape.mesh.point(vertex(i)));
    return points;
}

// Where skinning puts vertex i, the plain way: every bone frame made per vertex, the map walked.
OpenMesh::Vec3d posedByWalk(const Shape3d& shape, size_t i, int type)
{
    // The blend starts from the rest position, never from the current point, so the reference
    // gives the same answer however often the shape has been deformed before.
    const qglviewer::Vec r = toVec(shape.mesh.property(shape.restPositionHandle, vertex(i)));
    const SkinningWeights& map = shape.mesh.property(shape.skinningWeightsHandle, vertex(i));
    if (type == linearBlend) {
        // A qglviewer::Vec starts as zero. The sum is not divided by the total weight, so weights
        // adding up to 1.1 would scale the result by 1.1; the shape's linear blend has to do the
        // same to match.
        qglviewer::Vec sum;
        for (const auto& entry : map)
            sum += entry.second * entry.first->frame().inverseCoordinatesOf(r);
        return toPoint(sum);
    }
    // The two lists run in parallel, with weights[n] belonging to dualQuats[n]. They are filled in
    // the map's own order, and the blend yields one rigid frame that then carries the rest
    // position into the world.
    std::vector<double> weights;
    std::vector<DualQuat> dualQuats;
    for (const auto& entry : map) {
        const qglviewer::Frame frame = entry.first->frame();
        weights.push_back(entry.second);
        dualQuats.push_back(DualQuat(frame.orientation(), frame.position()));
    }
    return toPoint(DualQuat::blend(weights, dualQuats).toFrame().inverseCoordinatesOf(r));
}

void expectNear(const OpenMesh::Vec3d& expected, const OpenMesh::Vec3d& actual, double tol, size_t i)
{
    EXPECT_NEAR(expected[0], actual[0], tol) << "vertex " << i;
    EXPECT_NEAR(expected[1], actual[1], tol) << "vertex " << i;
    EXPECT_NEAR(expected[2], actual[2], tol) << "vertex " << i;
}

// A pose of the tube: its second bone turned about the middle joint, its first about the bottom
// tip, the whole shifted.
void poseTube(TubeFixture& tube)
{
    // Both turns are made about a joint, not the origin, so the joints at the far ends move too.
    // The same offset added to each joint afterwards translates the tube without changing its
    // bend.
    tube.bones[1]->rotate(tube.joints[1], qglviewer::Quaternion(qglviewer::Vec(1, 0, 0), 0.9), 1);
    tube.bones[0]->rotate(tube.joints[0], qglviewer::Quaternion(qglviewer::Vec(0, 1, 1), -0.4), 1);
    for (TorSkeletonJoint* joint : tube.joints)
        joint->position += OpenMesh::Vec3d(3, -2, 1);
}

TEST(Shape3dDeform, RestPoseGivesEveryVertexItsRestPosition)
{
    for (int type : { linearBlend, dualQuaternion }) {
        TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, 6, 7);
        Shape3d& shape = *tube.shape;
        // Moves the current points off the rest positions first; otherwise a deform that did
        // nothing at all would pass.
        for (size_t i = 0; i < shape.mesh.n_vertices(); ++i)
            shape.mesh.point(vertex(i)) += OpenMesh::Vec3d(0.3, 0.1, -0.2);
        shape.deform(type);
        for (size_t i = 0; i < shape.mesh.n_vertices(); ++i)
            expectNear(shape.mesh.property(shape.restPositionHandle, vertex(i)), shape.mesh.point(vertex(i)),
                1e-12, i);
    }
}

TEST(Shape3dDeform, VertexOnOneBoneMovesRigidlyWithIt)
{
    for (int type : { linearBlend, dualQuaternion }) {
        TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, 6, 7);
        Shape3d& shape = *tube.shape;
        for (size_t i = 0; i < shape.mesh.n_vertices(); ++i)
            shape.mesh.property(shape.skinningWeightsHandle, vertex(i)) = { { tube.bones[0], 1.0 } };
        // The maps were replaced behind the shape's back, so it has to be told before deform is
        // called.
        shape.skinningWeightsChanged();
        const qglviewer::Quaternion q(qglviewer::Vec(1, 0, 0), pi / 2);
        tube.bones[0]->rotate(tube.joints[0], q, 1);
        tube.joints[0]->position += OpenMesh::Vec3d(0, 0, 5);
        shape.deform(type);
        // Read after the shift, so it holds where the joint ends up. Adding it straight to the
        // turned rest position works because this joint rests at the origin; a joint resting
        // elsewhere would first have to be subtracted from r.
        const OpenMesh::Vec3d pivot = tube.joints[0]->position;
        for (size_t i = 0; i < shape.mesh.n_vertices(); ++i) {
            const OpenMesh::Vec3d r = shape.mesh.property(shape.restPositionHandle, vertex(i));
            // A quarter turn about x: (x, y, z) -> (x, -z, y) about the pivot.
            const OpenMesh::Vec3d expected = pivot + OpenMesh::Vec3d(r[0], -r[2], r[1]);
            expectNear(expected, shape.mesh.point(vertex(i)), 1e-12, i);
        }
    }
}

TEST(Shape3dDeform, OpposedTwistsCollapseTheLinearBlendButNotTheDualQuaternions)
{
    // The middle ring carries half of each bone; the bones twist by +90 and -90 degrees about
    // their common axis.
    const int rings = 5;
    const int sides = 8;
    const int middle = rings / 2;
    for (int type : { linearBlend, dualQuaternion }) {
        TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, rings, sides);
        Shape3d& shape = *tube.shape;
        // The orientations are set directly and no joint moves, since the twist axis runs along
        // the bones. A ring vertex at (0.5, 0, 2) goes to (0, 0.5, 2) with one bone and to (0,
        // -0.5, 2) with the other. Their mean is (0, 0, 2), radius 0. The two quaternions instead
        // add up to a multiple of the identity, so that blend leaves the radius at 0.5.
        tube.bones[0]->orientation = qglviewer::Quaternion(qglviewer::Vec(0, 0, 1), pi / 2);
        tube.bones[1]->orientation = qglviewer::Quaternion(qglviewer::Vec(0, 0, 1), -pi / 2);
        shape.deform(type);
        for (int k = 0; k < sides; ++k) {
            // Rings are numbered one after another, so ring 2 of 8 sides holds vertices 16 to 23.
            const OpenMesh::Vec3d p = shape.mesh.point(vertex(static_cast<size_t>(middle * sides + k)));
            const double radius = std::hypot(p[0], p[1]);
            if (type == linearBlend)
                EXPECT_NEAR(0.0, radius, 1e-12) << "linear blend, vertex " << k;
            else
                EXPECT_NEAR(0.5, radius, 1e-12) << "dual quaternions, vertex " << k;
            EXPECT_NEAR(2.0, p[2], 1e-12);
        }
    }
}

TEST(Shape3dDeform, PosesMatchAWalkOverTheMapsAndNeverDrift)
{
    for (int type : { linearBlend, dualQuaternion }) {
        TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, 6, 7);
        Shape3d& shape = *tube.shape;
        // Uneven weights, one of them not normalised, and an orientation given as -q (the same
        // rotation on the other hemisphere).
        for (size_t i = 0; i < shape.mesh.n_vertices(); ++i) {
            SkinningWeights& weights = shape.mesh.property(shape.skinningWeightsHandle, vertex(i));
            // Only the first bone's share is scaled, so the total can leave 1: vertex 0 gets the
            // factor 1, vertex 2 about 1.09. Where the bone had no entry, the brackets create one
            // of 0, which stays 0.
            weights[tube.bones[0]] = weights[tube.bones[0]] * (1.0 + 0.1 * std::sin(double(i)));
        }
        shape.skinningWeightsChanged();
        poseTube(tube);
        // Flipping all four signs keeps the rotation but changes what a plain sum of quaternions
        // would give, so the blend has to cope with the sign.
        for (int c = 0; c < 4; ++c)
            tube.bones[1]->orientation[c] = -tube.bones[1]->orientation[c];

        shape.deform(type);
        const std::vector<OpenMesh::Vec3d> posed = pointsOf(shape);
        for (size_t i = 0; i < posed.size(); ++i)
            expectNear(posedByWalk(shape, i, type), posed[i], 1e-12, i);

        // Another pose and back again: exactly the same points.
        std::vector<OpenMesh::Vec3d> joints;
        std::vector<qglviewer::Quaternion> orientations;
        for (TorSkeletonJoint* joint : tube.joints)
            joints.push_back(joint->position);
        for (TorSkeletonBone* bone : tube.bones)
            orientations.push_back(bone->orientation);
        // A different pose in between, checked to be truly different, so that the equality further
        // down cannot hold merely because deform stopped updating the points.
        tube.bones[0]->rotate(tube.joints[1], qglviewer::Quaternion(qglviewer::Vec(0, 0, 1), 2.0), 1);
        shape.deform(type);
        EXPECT_NE(posed, pointsOf(shape));
        // The saved values are put back instead of turning the bone in reverse, which would leave
        // rounding errors and spoil the exact comparison.
        for (size_t j = 0; j < joints.size(); ++j)
            tube.joints[j]->position = joints[j];
        for (size_t b = 0; b < orientations.size(); ++b)
            tube.bones[b]->orientation = orientations[b];
        shape.deform(type);
        EXPECT_EQ(posed, pointsOf(shape));

        // A changed weight is seen at the next deform.
        shape.mesh.property(shape.skinningWeightsHandle, vertex(9)) = { { tube.bones[1], 1.0 } };
        shape.skinningWeightsChanged();
        shape.deform(type);
        expectNear(posedByWalk(shape, 9, type), shape.mesh.point(vertex(9)), 1e-12, 9);
        // Without this check a stale weight could go unnoticed if the vertex happened to land in
        // the same place.
        EXPECT_NE(posed[9], shape.mesh.point(vertex(9)));
    }
}

TEST(Shape3dDeform, NormalsFollowThePose)
{
    TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, 6, 7);
    Shape3d& shape = *tube.shape;
    poseTube(tube);
    shape.deform(dualQuaternion);
    TriMesh& mesh = shape.mesh;
    for (TriMesh::FaceHandle fh : mesh.faces()) {
        // The iterator walks the corners in the face's own winding, so the cross product (% in
        // OpenMesh) points to the same side as the stored normal.
        TriMesh::ConstFaceVertexIter v = mesh.cfv_iter(fh);
        const OpenMesh::Vec3d a = mesh.point(*v++);
        const OpenMesh::Vec3d b = mesh.point(*v++);
        const OpenMesh::Vec3d c = mesh.point(*v);
        const OpenMesh::Vec3d expected = ((b - a) % (c - a)).normalized();
        expectNear(expected, mesh.normal(fh), 1e-9, static_cast<size_t>(fh.idx()));
    }
    // Vertex normals are tested for length only, which holds whichever way the surrounding faces
    // are averaged.
    for (TriMesh::VertexHandle vh : mesh.vertices())
        EXPECT_NEAR(1.0, mesh.normal(vh).norm(), 1e-9);
}

TEST(Shape3dDeform, ShapesWithoutUsableWeightsStayPut)
{
    struct Row {
        const char* name;
        SkinState state;
    };
    for (const Row& row : { Row { "set-up unfinished", SkinState::SkinnedUnfinished },
             Row { "not skinned", SkinState::NotSkinned } }) {
        for (int type : { linearBlend, dualQuaternion }) {
            TubeFixture tube = makeCappedTube(row.state, 5, 6);
            poseTube(tube);
            // Taken after posing: moving bones and joints does not touch the mesh, so a difference
            // could come only from deform.
            const std::vector<OpenMesh::Vec3d> before = pointsOf(*tube.shape);
            tube.shape->deform(type);
            EXPECT_EQ(before, pointsOf(*tube.shape)) << row.name;
        }
    }
    // A sphere part: no bones, no weights.
    std::unique_ptr<Shape3d> sphere = makeSpherePart();
    // With the flag set, the unfinished set-up can no longer be the reason for staying put; the
    // lack of bones and weights must be.
    sphere->skinningSetupFinished = true;
    const std::vector<OpenMesh::Vec3d> before = pointsOf(*sphere);
    sphere->deform(dualQuaternion);
    EXPECT_EQ(before, pointsOf(*sphere));
}

TEST(Shape3dDeform, VertexWithoutWeightsStaysAtItsRestPosition)
{
    struct Row {
        const char* name;
        // A function rather than a stored map, because the keys are bones of a tube that is built
        // afresh in each round.
        SkinningWeights (*weights)(TubeFixture&);
    };
    const Row rows[] = {
        { "empty map", [](TubeFixture&) { return SkinningWeights(); } },
        { "zeros",
            [](TubeFixture& t) {
                return SkinningWeights { { t.bones[0], 0.0 }, { t.bones[1], 0.0 } };
            } },
        { "cancelling",
            [](TubeFixture& t) {
                // The total is 0 although neither weight is. Once posed, the two bones carry the
                // point to different places, so a plain sum would give a stray point and a
                // division by the total would not be finite.
                return SkinningWeights { { t.bones[0], 0.5 }, { t.bones[1], -0.5 } };
            } },
    };
    for (const Row& row : rows) {
        for (int type : { linearBlend, dualQuaternion }) {
            TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, 5, 6);
            Shape3d& shape = *tube.shape;
            shape.mesh.property(shape.skinningWeightsHandle, vertex(7)) = row.weights(tube);
            shape.skinningWeightsChanged();
            poseTube(tube);
            shape.deform(type);
            EXPECT_EQ(shape.mesh.property(shape.restPositionHandle, vertex(7)), shape.mesh.point(vertex(7)))
                << row.name;
            // Vertex 8 sits next to vertex 7 on the same ring and keeps its own weights, so it
            // shows that a weightless vertex does not spoil the others.
            for (size_t c = 0; c < 3; ++c)
                EXPECT_TRUE(std::isfinite(shape.mesh.point(vertex(8))[c]));
        }
    }
}

} // namespace
