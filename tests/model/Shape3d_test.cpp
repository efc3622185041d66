/*
 * Checks that a Shape3d keeps its mesh properties, skeleton and skin flags consistent while it is
 * created, copied, scaled, stretched, bound and unbound. The tests work on a capped tube with two
 * bones or a sphere part with a joint but no bones, change it, and read the results straight from
 * the mesh properties and the joints. The skin state decides what may be read: "VertexSegment" and
 * "StraightPosition" go when an open set-up is finished or bound, so their handles must be checked
 * first. Several tests use a copy of the shape as their snapshot and so rely on the copy tests.
 */
#include "SettingsFixture.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// Absolute bound for values that went through arithmetic. Values that are merely stored or copied
// are mostly compared exactly.
const double tolerance = 1e-12;

// Compares component by component, so a failure names the component that is off. It is reported at
// the line in this helper, not at the caller's.
void expectNear(const OpenMesh::Vec3d& expected, const OpenMesh::Vec3d& actual, double tol = tolerance)
{
    EXPECT_NEAR(expected[0], actual[0], tol);
    EXPECT_NEAR(expected[1], actual[1], tol);
    EXPECT_NEAR(expected[2], actual[2], tol);
}

// Searches the vertex properties by name alone, whatever their value type. This tells a property
// that is gone from the mesh apart from a handle that was merely reset; face and mesh properties
// are not found here.
bool hasProperty(const TriMesh& mesh, const char* name)
{
    return mesh._get_vprop(name) != nullptr;
}

// The index is not checked, and it names the same vertex only as long as the mesh is not
// renumbered.
TriMesh::VertexHandle vertex(size_t i)
{
    return TriMesh::VertexHandle(static_cast<int>(i));
}

// The named properties other code finds by name (file readers, later tools) and their kinds.
TEST(Shape3dProperties, NewShapeCarriesEveryNamedPropertyAndIsNotSkinned)
{
    Shape3d shape;
    // The value types matter as much as the names: the lookup compares both, so a property stored
    // with another type counts as missing.
    OpenMesh::FPropHandleT<int> segment;
    OpenMesh::VPropHandleT<double> positionWeight;
    OpenMesh::VPropHandleT<SkinningWeights> weights;
    OpenMesh::VPropHandleT<OpenMesh::Vec3d> rest, straight;
    OpenMesh::VPropHandleT<bool> sharp;
    OpenMesh::VPropHandleT<int> vertexSegment;
    OpenMesh::MPropHandleT<bool> skinned;
    EXPECT_TRUE(shape.mesh.get_property_handle(segment, "segmentID"));
    EXPECT_TRUE(shape.mesh.get_property_handle(positionWeight, "weight of the positional constraint"));
    EXPECT_TRUE(shape.mesh.get_property_handle(weights, "skinning weights"));
    EXPECT_TRUE(shape.mesh.get_property_handle(rest, "rest position"));
    EXPECT_TRUE(shape.mesh.get_property_handle(sharp, "sharp"));
    EXPECT_TRUE(shape.mesh.get_property_handle(skinned, "isSkinned"));
    EXPECT_TRUE(shape.mesh.get_property_handle(vertexSegment, "VertexSegment"));
    EXPECT_TRUE(shape.mesh.get_property_handle(straight, "StraightPosition"));
    // Equal handles show that the shape's member refers to the named property and not to a second
    // one beside it.
    EXPECT_EQ(segment, shape.segmentIDHandle);
    EXPECT_EQ(rest, shape.restPositionHandle);
    EXPECT_EQ(straight, shape.straightPositionHandle);
    // Unlike the handles above, this one starts invalid and must not be used to access the mesh
    // until a property has been added for it.
    EXPECT_FALSE(shape.partitionIDHandle.is_valid());
    EXPECT_TRUE(shape.mesh.has_vertex_normals());
    EXPECT_TRUE(shape.mesh.has_face_normals());

    EXPECT_FALSE(shape.isSkinned());
    // The two flags are independent: a new shape is not skinned, yet it has no set-up waiting to
    // be finished.
    EXPECT_TRUE(shape.skinningSetupFinished);
    EXPECT_EQ(1.0, shape.sscale);
    EXPECT_EQ(0, shape.numSegments);
    EXPECT_EQ(0, shape.numLimbParts);
    EXPECT_EQ(nullptr, shape.model.get());
    EXPECT_TRUE(shape.skeleton.joints.empty());
    EXPECT_EQ(0u, shape.mesh.n_vertices());

    // With no set-up open the call must return without dropping anything, so "VertexSegment" is
    // still there afterwards.
    shape.finishSkinningSetup();
    EXPECT_TRUE(hasProperty(shape.mesh, "VertexSegment"));
    EXPECT_TRUE(shape.skinningSetupFinished);
}

TEST(Shape3dProperties, AddedVertexHasEveryValueSet)
{
    Shape3d shape;
    // Three different values, so swapped components would show. All are exact in binary, which
    // allows the exact comparisons below.
    const OpenMesh::Vec3d p(1.5, -2.0, 3.25);
    const auto vh = shape.addVertex(p);
    EXPECT_EQ(p, shape.mesh.point(vh));
    EXPECT_EQ(p, shape.mesh.property(shape.restPositionHandle, vh));
    // The rest position starts as the point itself, but the straight position starts at zero.
    EXPECT_EQ(OpenMesh::Vec3d(0, 0, 0), shape.mesh.property(shape.straightPositionHandle, vh));
    EXPECT_EQ(0, shape.mesh.property(shape.vertexSegmentHandle, vh));
    EXPECT_EQ(0.0, shape.mesh.property(shape.positionWeightHandle, vh));
    EXPECT_FALSE(shape.mesh.property(shape.sharpHandle, vh));
    EXPECT_TRUE(shape.mesh.property(shape.skinningWeightsHandle, vh).empty());
    // A bone that is not in the vertex's map, here a null one, has weight 0.
    EXPECT_EQ(0.0, shape.skinningWeight(vh.idx(), nullptr));
}

// A copy is the source's twin in its own memory, in every skin state.
class Shape3dCopy : public ::testing::TestWithParam<SkinState>
{
};

// The order is what gives this test its force: change the source, record the expected values,
// copy, destroy the source, and only then read the copy. A copy that still used the source's bones
// or property memory would read freed memory here.
TEST_P(Shape3dCopy, IsIndependentAndNamesOnlyItsOwnBones)
{
    const SkinState state = GetParam();
    TubeFixture tube = makeCappedTube(state);
    Shape3d& source = *tube.shape;
    // Differs from the 1.0 of a new shape, so a value left at its default would be noticed.
    source.sscale = 2.5;
    source.highlightedBones.insert(tube.bones[0]);
    tube.joints[2]->position += OpenMesh::Vec3d(0.25, 0, 0); // posed away from its rest position
    // A turn by 0.4 about x is stored with sin(0.4 / 2) = sin(0.2), about 0.199, as the
    // quaternion's first component. That number is looked for in the copy below.
    tube.bones[1]->orientation = qglviewer::Quaternion(qglviewer::Vec(1, 0, 0), 0.4);
    source.mesh.property(source.sharpHandle, vertex(3)) = true;
    // Of the three states this is the one whose copy has "VertexSegment" and "StraightPosition",
    // so each access to those two properties below depends on this flag.
    const bool unfinished = state == SkinState::SkinnedUnfinished;
    if (unfinished)
        source.mesh.property(source.vertexSegmentHandle, vertex(4)) = 177;

    // Keep what the copy must match, then let the source die first.
    struct VertexValues {
        OpenMesh::Vec3d point, rest, straight;
        double positionWeight;
        int segment;
    };
    std::vector<VertexValues> vertices;
    for (size_t i = 0; i < source.mesh.n_vertices(); ++i) {
        const auto vh = vertex(i);
        // In the other states the two build properties are not read, and the placeholder values
        // stored for them are never compared.
        vertices.push_back({ source.mesh.point(vh), source.mesh.property(source.restPositionHandle, vh),
            unfinished ? source.mesh.property(source.straightPositionHandle, vh) : OpenMesh::Vec3d(),
            source.mesh.property(source.positionWeightHandle, vh),
            unfinished ? source.mesh.property(source.vertexSegmentHandle, vh) : 0 });
    }
    std::vector<int> faceSegments;
    for (TriMesh::FaceHandle fh : source.mesh.faces())
        faceSegments.push_back(source.mesh.property(source.segmentIDHandle, fh));
    std::unique_ptr<Shape3d> copy(new Shape3d(source));
    // From here on the pointers in tube.bones and tube.joints must not be used, as their shape is
    // gone.
    tube.shape.reset();

    EXPECT_EQ(state != SkinState::NotSkinned, copy->isSkinned());
    EXPECT_EQ(!unfinished, copy->skinningSetupFinished);
    EXPECT_EQ(2.5, copy->sscale);
    // Both counts are 0 in a new shape, so 2 and 1 can only have come from the source.
    EXPECT_EQ(2, copy->numSegments);
    EXPECT_EQ(1, copy->numLimbParts);
    // The source had a highlighted bone. The copy starts with an empty set instead of taking over
    // a pointer to a bone it does not own.
    EXPECT_TRUE(copy->highlightedBones.empty());
    EXPECT_TRUE(copy->straightInfo.empty());
    EXPECT_EQ(nullptr, copy->model.get());
    // Handle and storage are checked separately: a handle could be reset while the named property
    // stayed in the mesh, or the other way round.
    EXPECT_EQ(unfinished, copy->vertexSegmentHandle.is_valid());
    EXPECT_EQ(unfinished, copy->straightPositionHandle.is_valid());
    EXPECT_EQ(unfinished, hasProperty(copy->mesh, "VertexSegment"));
    EXPECT_EQ(unfinished, hasProperty(copy->mesh, "StraightPosition"));

    const TriMesh& mesh = copy->mesh;
    // These have to stop the test on failure, because the loops below index the recorded vectors
    // by the sizes of the copy's mesh.
    ASSERT_EQ(vertices.size(), mesh.n_vertices());
    ASSERT_EQ(faceSegments.size(), mesh.n_faces());
    EXPECT_TRUE(mesh.property(copy->sharpHandle, vertex(3)));
    EXPECT_FALSE(mesh.property(copy->sharpHandle, vertex(2)));
    for (size_t i = 0; i < mesh.n_vertices(); ++i) {
        const auto vh = vertex(i);
        EXPECT_EQ(vertices[i].point, mesh.point(vh));
        EXPECT_EQ(vertices[i].rest, mesh.property(copy->restPositionHandle, vh));
        EXPECT_EQ(vertices[i].positionWeight, mesh.property(copy->positionWeightHandle, vh));
        if (unfinished) {
            EXPECT_EQ(vertices[i].segment, mesh.property(copy->vertexSegmentHandle, vh));
            EXPECT_EQ(vertices[i].straight, mesh.property(copy->straightPositionHandle, vh));
        }
    }
    if (unfinished) {
        EXPECT_EQ(177, mesh.property(copy->vertexSegmentHandle, vertex(4)));
    }
    for (size_t f = 0; f < mesh.n_faces(); ++f)
        EXPECT_EQ(
            faceSegments[f], mesh.property(copy->segmentIDHandle, TriMesh::FaceHandle(static_cast<int>(f))));

    // Bones are told apart by their segment ids (0 and 1 in the tube).
    ASSERT_EQ(3u, copy->skeleton.joints.size());
    ASSERT_EQ(2u, copy->skeleton.bones.size());
    // The bone set has no order to rely on, so the segment id tells which bone is which:
    // tube.bones[1], the turned one, is segment 1.
    for (TorSkeletonBone* bone : copy->skeleton.bones) {
        const bool posed = bone->segmentID == 1;
        EXPECT_NEAR(posed ? std::sin(0.2) : 0.0, bone->orientation[0], tolerance);
    }
    // Each comparison adds 0 or 1. Just one joint was moved, so a copy that fell back to the rest
    // pose would give 0 and one that mixed up the two positions more.
    int posedJoints = 0;
    for (TorSkeletonJoint* joint : copy->skeleton.joints)
        posedJoints += joint->position != joint->restPosition;
    EXPECT_EQ(1, posedJoints);

    for (size_t i = 0; i < mesh.n_vertices(); ++i) {
        const SkinningWeights& weights = mesh.property(copy->skinningWeightsHandle, vertex(i));
        if (state != SkinState::SkinnedFinished) {
            EXPECT_TRUE(weights.empty()) << "vertex " << i;
            continue;
        }
        // The fixture's weights run linearly over the tube's length of 4. At z = 1, t is 0.25, so
        // the bone of segment 0 has 0.75 and that of segment 1 has 0.25. At the ends one of the
        // two is 0 but still has its entry, hence the size of 2.
        const double t = mesh.point(vertex(i))[2] / 4.0;
        ASSERT_EQ(2u, weights.size());
        for (const auto& entry : weights) {
            // The key has to be one of the copy's own bones; a pointer into the source's skeleton
            // is not in this set.
            ASSERT_EQ(1u, copy->skeleton.bones.count(entry.first));
            EXPECT_NEAR(entry.first->segmentID == 0 ? 1.0 - t : t, entry.second, tolerance);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SkinStates, Shape3dCopy,
    ::testing::Values(SkinState::NotSkinned, SkinState::SkinnedUnfinished, SkinState::SkinnedFinished),
    [](const ::testing::TestParamInfo<SkinState>& info) { return skinStateName(info.param); });

// A joint that belongs to no bone is lost if a copy reaches the joints through the bones. The
// sphere part has just such a joint.
TEST(Shape3dCopyJoints, SpherePartKeepsItsJointWithoutBones)
{
    std::unique_ptr<Shape3d> sphere = makeSpherePart(2.0, OpenMesh::Vec3d(1, 2, 3));
    const Shape3d copy(*sphere);
    sphere.reset();
    ASSERT_EQ(1u, copy.skeleton.joints.size());
    const TorSkeletonJoint* joint = *copy.skeleton.joints.begin();
    EXPECT_EQ(OpenMesh::Vec3d(1, 2, 3), joint->position);
    EXPECT_EQ(0, joint->type);
    EXPECT_EQ(0, joint->id);
    // The joint's back pointer must lead to the copy's skeleton, since the source's has been
    // destroyed.
    EXPECT_EQ(&copy.skeleton, joint->skeleton);
    EXPECT_TRUE(copy.skeleton.bones.empty());
}

TEST(Shape3dScale, ThereAndBackRestoresEverything)
{
    TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished);
    Shape3d& shape = *tube.shape;
    // Position and rest position now differ, so the scaling has to treat both. About the centre
    // below, doubling takes the position (1, 1, 4) to (1.7, 3, 6) and the rest position (0, 0, 4)
    // to (-0.3, 1, 6).
    tube.joints[2]->position = OpenMesh::Vec3d(1, 1, 4); // posed
    const Shape3d before(shape);
    // Lies neither at the origin nor on the tube's axis, so that scaling about the wrong point
    // gives other coordinates.
    const OpenMesh::Vec3d centre(0.3, -1.0, 2.0);

    shape.scale(2.0, centre);
    // Halfway: every point is twice as far from the centre.
    expectNear(centre + 2.0 * (before.mesh.point(vertex(7)) - centre), shape.mesh.point(vertex(7)));
    expectNear(centre + 2.0 * (OpenMesh::Vec3d(1, 1, 4) - centre), tube.joints[2]->position);
    expectNear(centre + 2.0 * (OpenMesh::Vec3d(0, 0, 4) - centre), tube.joints[2]->restPosition);
    // The scale is the product of the factors so far: 1 times 2 here, and back to 1 after the
    // factor 0.5 below.
    EXPECT_EQ(2.0, shape.sscale);

    shape.scale(0.5, centre);
    EXPECT_NEAR(1.0, shape.sscale, tolerance);
    for (size_t i = 0; i < shape.mesh.n_vertices(); ++i) {
        expectNear(before.mesh.point(vertex(i)), shape.mesh.point(vertex(i)));
        expectNear(before.mesh.property(before.restPositionHandle, vertex(i)),
            shape.mesh.property(shape.restPositionHandle, vertex(i)));
    }
    expectNear(OpenMesh::Vec3d(1, 1, 4), tube.joints[2]->position);
    expectNear(OpenMesh::Vec3d(0, 0, 4), tube.joints[2]->restPosition);
    expectNear(OpenMesh::Vec3d(0, 0, 2), tube.joints[1]->position);
}

// stretch is refused only once the skin is bound for good.
struct StretchCase {
    SkinState state;
    // The value that stretch is expected to return. False also means that the shape must be left
    // as it was.
    bool accepted;
};

class Shape3dStretch : public ::testing::TestWithParam<StretchCase>
{
};

TEST_P(Shape3dStretch, ScalesHeightsUnlessTheSkinIsFinal)
{
    const StretchCase& c = GetParam();
    TubeFixture tube = makeCappedTube(c.state);
    Shape3d& shape = *tube.shape;
    const Shape3d before(shape);

    EXPECT_EQ(c.accepted, shape.stretch(1.5));
    // For a refused stretch the factor 1 turns the checks below into proof that nothing moved.
    const double factor = c.accepted ? 1.5 : 1.0;
    for (size_t i = 0; i < shape.mesh.n_vertices(); ++i) {
        const OpenMesh::Vec3d p = before.mesh.point(vertex(i));
        // Points are stretched along z, measured from z = 0: a point at height 2 goes to 3.
        expectNear(OpenMesh::Vec3d(p[0], p[1], p[2] * factor), shape.mesh.point(vertex(i)));
        expectNear(before.mesh.property(before.restPositionHandle, vertex(i)),
            shape.mesh.property(shape.restPositionHandle, vertex(i)));
        // The build property is compared where it still exists. In the straight positions the
        // stretched component is the second one, not the third as in the points.
        if (shape.straightPositionHandle.is_valid()) {
            const OpenMesh::Vec3d s = before.mesh.property(before.straightPositionHandle, vertex(i));
            expectNear(OpenMesh::Vec3d(s[0], s[1] * factor, s[2]),
                shape.mesh.property(shape.straightPositionHandle, vertex(i)));
        }
    }
    // The joints do not follow: this one stays at height 4 while the points beside it go to 6.
    expectNear(OpenMesh::Vec3d(0, 0, 4), tube.joints[2]->position);
}

INSTANTIATE_TEST_SUITE_P(SkinStates, Shape3dStretch,
    ::testing::Values(StretchCase { SkinState::NotSkinned, true },
        StretchCase { SkinState::SkinnedUnfinished, true },
        StretchCase { SkinState::SkinnedFinished, false }),
    [](const ::testing::TestParamInfo<StretchCase>& info) { return skinStateName(info.param.state); });

TEST(Shape3dWeights, NormalizeScalesEachMapToOneAndNeverDividesByZero)
{
    TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished);
    Shape3d& shape = *tube.shape;
    // Returns a reference, so the assignments below write directly into the mesh property.
    auto weights = [&](size_t i) -> SkinningWeights& {
        return shape.mesh.property(shape.skinningWeightsHandle, vertex(i));
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Vertex 0 is at z = 0 (nearest bones[0]), the last ring at z = 4 (nearest bones[1]).
    const size_t top = 4 * 6;
    // Four kinds of input: an ordinary sum (3 + 1 = 4 gives 0.75 and 0.25), a sum of zero, a sum
    // that is not a number, and an empty map. The second and third cannot be divided by their sum,
    // so the nearest bone takes the whole weight, even when it had no entry, as at the top vertex.
    weights(1) = { { tube.bones[0], 3.0 }, { tube.bones[1], 1.0 } };
    weights(0) = { { tube.bones[0], 0.0 }, { tube.bones[1], 0.0 } };
    weights(top) = { { tube.bones[0], nan } };
    weights(2).clear();

    // The result counts all vertices of the mesh, including the one whose map stays empty.
    EXPECT_EQ(static_cast<int>(shape.mesh.n_vertices()), shape.normalizeSkinningWeights());
    EXPECT_NEAR(0.75, shape.skinningWeight(1, tube.bones[0]), tolerance);
    EXPECT_NEAR(0.25, shape.skinningWeight(1, tube.bones[1]), tolerance);
    EXPECT_EQ(1.0, shape.skinningWeight(0, tube.bones[0]));
    EXPECT_EQ(0.0, shape.skinningWeight(0, tube.bones[1]));
    EXPECT_EQ(1.0, shape.skinningWeight(static_cast<int>(top), tube.bones[1]));
    EXPECT_EQ(0.0, shape.skinningWeight(static_cast<int>(top), tube.bones[0]));
    EXPECT_TRUE(weights(2).empty());
    for (size_t i = 0; i < shape.mesh.n_vertices(); ++i) {
        if (weights(i).empty())
            continue;
        double sum = 0.0;
        for (const auto& entry : weights(i)) {
            EXPECT_TRUE(std::isfinite(entry.second)) << "vertex " << i;
            sum += entry.second;
        }
        EXPECT_NEAR(1.0, sum, 1e-12) << "vertex " << i;
    }
}

TEST(Shape3dWeights, ZeroSumWithoutBonesLeavesTheVertexUnbound)
{
    std::unique_ptr<Shape3d> sphere = makeSpherePart();
    TubeFixture tube = makeCappedTube(); // a bone that is not the sphere's, only as a key
    // The sum is zero and the sphere has no bone to fall back on, so the map is emptied instead of
    // keeping a weight that cannot be normalised.
    sphere->mesh.property(sphere->skinningWeightsHandle, vertex(0)) = { { tube.bones[0], 0.0 } };
    sphere->normalizeSkinningWeights();
    EXPECT_TRUE(sphere->mesh.property(sphere->skinningWeightsHandle, vertex(0)).empty());
}

TEST(Shape3dSkin, FinishingTheSetUpRecordsTheRestPoseAndDropsBuildData)
{
    ScopedSettingsForm settings; // the skinning solve reads the form
    TubeFixture tube = makeCappedTube(SkinState::SkinnedUnfinished);
    Shape3d& shape = *tube.shape;
    // Scaling first makes sscale 2 while the straight positions keep their size, so the ring
    // radius must come out as 0.5 * 2 = 1.0 below.
    shape.scale(2.0, OpenMesh::Vec3d(0, 0, 0)); // "StraightPosition" is not scaled with the points
    tube.joints[2]->position += OpenMesh::Vec3d(1, 0, 0);
    tube.bones[1]->orientation = qglviewer::Quaternion(qglviewer::Vec(0, 1, 0), 0.5);

    shape.finishSkinningSetup();

    EXPECT_TRUE(shape.skinningSetupFinished);
    EXPECT_TRUE(shape.isSkinned());
    EXPECT_FALSE(shape.vertexSegmentHandle.is_valid());
    EXPECT_FALSE(shape.straightPositionHandle.is_valid());
    EXPECT_FALSE(hasProperty(shape.mesh, "VertexSegment"));
    EXPECT_FALSE(hasProperty(shape.mesh, "StraightPosition"));
    // The ring radius 0.5 measured on the straight positions scaled by sscale.
    ASSERT_FALSE(shape.straightInfo.empty());
    for (const StraightVertexInfo& info : shape.straightInfo)
        EXPECT_NEAR(1.0, info.radius, 1e-12);
    for (TorSkeletonJoint* joint : shape.skeleton.joints)
        EXPECT_EQ(joint->position, joint->restPosition);
    // The fourth component is the cosine of half the angle. Exactly 1 means no turn at all, so the
    // rotation by 0.5 set above is gone.
    EXPECT_EQ(1.0, tube.bones[1]->orientation[3]);
    for (size_t i = 0; i < shape.mesh.n_vertices(); ++i)
        EXPECT_EQ(shape.mesh.point(vertex(i)), shape.mesh.property(shape.restPositionHandle, vertex(i)));

    // Once finished, a second call changes nothing.
    tube.joints[2]->position += OpenMesh::Vec3d(1, 0, 0);
    shape.finishSkinningSetup();
    // Had the second call recorded the pose again, the two positions would be equal.
    EXPECT_NE(tube.joints[2]->position, tube.joints[2]->restPosition);
}

TEST(Shape3dSkin, FinishingASpherePartWithoutBonesOnlyDropsBuildData)
{
    // No settings form is created here, unlike in the tests whose solve reads it.
    std::unique_ptr<Shape3d> sphere = makeSpherePart();
    sphere->finishSkinningSetup();
    EXPECT_TRUE(sphere->skinningSetupFinished);
    EXPECT_TRUE(sphere->isSkinned());
    EXPECT_FALSE(hasProperty(sphere->mesh, "VertexSegment"));
    EXPECT_FALSE(hasProperty(sphere->mesh, "StraightPosition"));
}

TEST(Shape3dSkin, BindingAnUnfinishedPartDropsBuildDataAndMarksItSkinned)
{
    ScopedSettingsForm settings; // the skinning solve reads the form
    TubeFixture tube = makeCappedTube(SkinState::SkinnedUnfinished);
    Shape3d& shape = *tube.shape;
    // Point and joint are moved away from their recorded rest places, so that the checks below can
    // tell whether binding takes the current places or keeps the old ones.
    shape.mesh.point(vertex(5)) += OpenMesh::Vec3d(0, 0.1, 0);
    tube.joints[0]->position = OpenMesh::Vec3d(0, 0, -1);

    shape.bindSkin();

    EXPECT_TRUE(shape.isSkinned());
    EXPECT_TRUE(shape.skinningSetupFinished);
    EXPECT_FALSE(hasProperty(shape.mesh, "VertexSegment"));
    EXPECT_FALSE(hasProperty(shape.mesh, "StraightPosition"));
    EXPECT_EQ(shape.mesh.point(vertex(5)), shape.mesh.property(shape.restPositionHandle, vertex(5)));
    EXPECT_EQ(OpenMesh::Vec3d(0, 0, -1), tube.joints[0]->restPosition);
}

TEST(Shape3dSkin, BindingAShapeThatWasNeverSkinnedMarksItSkinned)
{
    ScopedSettingsForm settings; // the skinning solve reads the form
    TubeFixture tube = makeCappedTube(SkinState::NotSkinned);
    tube.shape->bindSkin();
    EXPECT_TRUE(tube.shape->isSkinned());
    EXPECT_TRUE(tube.shape->skinningSetupFinished);
}

TEST(Shape3dSkin, UnbindingKeepsPointsAndWeights)
{
    TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished);
    Shape3d& shape = *tube.shape;
    // Vertex 8 is in the second ring, between the tube's ends, so its weight for the second bone
    // is neither 0 nor 1.
    const OpenMesh::Vec3d p = shape.mesh.point(vertex(8));
    const double w = shape.skinningWeight(8, tube.bones[1]);
    shape.unbindSkin();
    EXPECT_FALSE(shape.isSkinned());
    // Unbinding does not open the set-up again; the shape is now finished but not skinned, like a
    // new one.
    EXPECT_TRUE(shape.skinningSetupFinished);
    EXPECT_EQ(p, shape.mesh.point(vertex(8)));
    EXPECT_EQ(w, shape.skinningWeight(8, tube.bones[1]));
    shape.unbindSkin();
    EXPECT_FALSE(shape.isSkinned());
}

} // namespace
