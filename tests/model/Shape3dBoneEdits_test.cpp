/*
 * Checks the edits that change a Shape3d's skeleton after it is built (splitting a bone,
 * collapsing one, pruning branches) together with the seam marking on the mesh. A test builds a
 * tube, a star or a flat strip, copies the state it will compare with, runs an edit, then walks
 * the vertices by index and compares weights, markers and joints with values worked out from the
 * geometry. That works because vertex handles keep their meaning across the edits. Tests that
 * state exact weights set the reskinning budget to zero before their first edit.
 */
#include "OutlineFixtures.h"
#include "PartChecks.h"
#include "SettingsFixture.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "SketchedShape.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "WeightChecks.h"

#include <QDoubleSpinBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace
{

// 16 rings of 8 over a length of 4: rings every 4 / 15, so that no split or seam plane used
// below passes through a ring.
const int kRings = 16;
const int kSides = 8;
const double kLength = 4.0;
// About 0.267. Rings 7 and 8 (z = 1.87 and 2.13) bracket the plane z = 2, rings 9 and 10 (2.4 and
// 2.67) bracket z = 2.5, and rings 11 and 12 (2.93 and 3.2) bracket z = 3. Changing kRings or
// kLength moves these brackets, and with them the margins that the tests state in ring steps.
const double kRingStep = kLength / (kRings - 1);

// The tests rely on a chain of three joints on the z axis, at 0, 2 and 4: bones[0] covers the
// lower half and bones[1] the upper half.
TubeFixture longTube(SkinState state = SkinState::SkinnedFinished)
{
    return makeCappedTube(state, kRings, kSides, kLength, 0.5);
}

OpenMesh::Vec3d onAxis(double z)
{
    return OpenMesh::Vec3d(0.0, 0.0, z);
}

// The skeleton lies along z, so the z coordinate alone tells which side of a seam a vertex is on
// and how many rings away it is.
double heightOf(const Shape3d& shape, TriMesh::VertexHandle vh)
{
    return shape.mesh.point(vh)[2];
}

// Returns a reference into the mesh's property storage, so read it before adding vertices, which
// may move that storage.
const SkinningWeights& weightsOf(const Shape3d& shape, TriMesh::VertexHandle vh)
{
    return shape.mesh.property(shape.skinningWeightsHandle, vh);
}

// Looks the property up by type and name, so the answer does not depend on the handle that the
// shape keeps. The seam marks are working data of an edit, and the tests expect them to be gone
// once it returns.
bool hasPartitionProperty(const Shape3d& shape)
{
    OpenMesh::VPropHandleT<int> handle;
    return shape.mesh.get_property_handle(handle, "Partition ID");
}

// GoogleTest constructs a new fixture for each test, so the settings form lives for one test and a
// budget set in one is set on that test's own form object.
class BoneEditsTest : public ::testing::Test
{
protected:
    // With no reskinning budget the re-solved region stays within two rings of its seeds, so that
    // the weights further away can be stated exactly.
    void noReskinningBudget() { settings.form().reskinningRegSpinBox->setValue(0.0); }

    ScopedSettingsForm settings;
};

} // namespace

// Splits the upper bone of a skinned tube and checks three zones: the two rings at the seam, the
// rings the re-solve may change, and the rings beyond, where weights must match bit for bit.
TEST_F(BoneEditsTest, ASkinnedSplitHandsTheWeightsBeyondTheSeamToTheNewBone)
{
    noReskinningBudget();
    TubeFixture tube = longTube();
    Shape3d& shape = *tube.shape;
    // Different ids at the two ends show which one the new joint takes over: it must be 7, from
    // the far joint, and not 3.
    tube.joints[1]->id = 3;
    tube.joints[2]->id = 7;
    // Copied before the split and indexed by vertex index afterwards, so the comparison needs an
    // edit that neither adds nor renumbers vertices.
    const std::vector<SkinningWeights> before = allWeights(shape);
    std::vector<double> positionWeights;
    for (TriMesh::VertexHandle vh : shape.mesh.all_vertices())
        positionWeights.push_back(shape.mesh.property(shape.positionWeightHandle, vh));

    // A quarter of the way along the bone from z = 2 to z = 4.
    const auto [joint, bone] = shape.splitBone(tube.bones[1], onAxis(2.5));
    // These two stop the test on null, since the lines below dereference both pointers.
    ASSERT_NE(joint, nullptr);
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(joint->position, onAxis(2.5));
    EXPECT_EQ(joint->id, 7);
    EXPECT_EQ(joint->type, 1);
    // The old bone keeps its first joint and now ends at the new joint; the new bone runs from
    // there to the old far joint. The order of joint0 and joint1 along the chain is thus
    // preserved.
    EXPECT_EQ(tube.bones[1]->joint1, joint);
    EXPECT_EQ(bone->joint0, joint);
    EXPECT_EQ(bone->joint1, tube.joints[2]);
    EXPECT_EQ(bone->segmentID, tube.bones[1]->segmentID);
    EXPECT_EQ(shape.skeleton.bones.size(), 3u);
    EXPECT_EQ(shape.skeleton.joints.size(), 4u);

    // The seam rings either side of the plane seed the re-solve; beyond its reach (the border
    // ring included) the weights are exactly the old ones, the split bone's handed on.
    for (TriMesh::VertexHandle vh : shape.mesh.all_vertices()) {
        SCOPED_TRACE(vh.idx());
        const double z = heightOf(shape, vh);
        const SkinningWeights& old = before[size_t(vh.idx())];
        const SkinningWeights& now = weightsOf(shape, vh);
        const double marker = shape.mesh.property(shape.positionWeightHandle, vh);
        // Selects rings 9 and 10, which lie 0.1 and 0.167 from the plane. The next ones, 8 and 11,
        // are 0.37 and 0.43 away, more than a ring step.
        if (std::fabs(z - 2.5) < kRingStep) {
            EXPECT_EQ(marker, 200.0);
        }
        // The bound is about 3.17, so rings 12 and up are compared, starting at z = 3.2. Here the
        // share of the split bone must have passed to the new bone unchanged, with no entry left
        // under the old one.
        if (z >= 2.5 + 2.5 * kRingStep) {
            EXPECT_EQ(now.count(tube.bones[1]), 0u);
            EXPECT_EQ(now.at(bone), old.at(tube.bones[1]));
            EXPECT_EQ(now.at(tube.bones[0]), old.at(tube.bones[0]));
            EXPECT_EQ(marker, positionWeights[size_t(vh.idx())]);
        } else if (z <= 2.5 - 2.5 * kRingStep) {
            // At or below about 1.83, that is from ring 6 (z = 1.6) down, the whole map must be
            // equal, so not even a zero entry for the new bone may appear. Rings 7 to 11 fall
            // between the bounds and are covered just by the general weight check.
            EXPECT_EQ(now, old);
        }
    }
    EXPECT_TRUE(hasValidWeights(shape));
    EXPECT_TRUE(restsInItsCurrentPose(shape));
    // The tube's tip joints sit on its flat caps, not inside as a built part's do: its surface and
    // skeleton are checked on their own.
    EXPECT_TRUE(isClosedOrientedSurface(shape.mesh));
    // A connected skeleton without loops has one joint more than it has bones, here 4 and 3.
    EXPECT_EQ(shape.skeleton.joints.size(), shape.skeleton.bones.size() + 1);
    EXPECT_FALSE(hasPartitionProperty(shape));
}

// Runs a split and then a collapse on a tube that is not skinned yet. Neither may re-solve weights
// or take the current pose as the rest pose, unlike on a skinned tube, where both tests expect the
// shape to rest in its current pose.
TEST_F(BoneEditsTest, AnUnskinnedSplitAddsOnlyTheJointAndTheBoneAndACollapseOnlyDropsWeights)
{
    TubeFixture tube = longTube(SkinState::NotSkinned);
    Shape3d& shape = *tube.shape;
    // A pose away from the rest pose, which the split must keep.
    tube.joints[2]->position += OpenMesh::Vec3d(0.5, 0.0, 0.0);
    tube.bones[1]->orientation = qglviewer::Quaternion(qglviewer::Vec(0.0, 1.0, 0.0), 0.2);
    const std::vector<SkinningWeights> weights = allWeights(shape);
    // A full copy taken after the pose was changed, used below for the rest positions of the
    // vertices.
    const Shape3d before(shape);

    // Uses the posed joints: the midpoint of (0, 0, 2) and (0.5, 0, 4) is (0.25, 0, 3), which is
    // off the rest axis.
    const OpenMesh::Vec3d at = (tube.joints[1]->position + tube.joints[2]->position) / 2.0;
    const auto made = shape.splitBone(tube.bones[1], at);
    ASSERT_NE(made.first, nullptr);
    EXPECT_EQ(shape.skeleton.joints.size(), 4u);
    EXPECT_EQ(shape.skeleton.bones.size(), 3u);
    EXPECT_EQ(allWeights(shape), weights);
    const qglviewer::Quaternion turned(qglviewer::Vec(0.0, 1.0, 0.0), 0.2);
    // Compares the components one by one. This is stricter than comparing rotations, since a
    // quaternion and its negative turn space the same way.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tube.bones[1]->orientation[i], turned[i]);
    // The tip is posed at x = 0.5 but must still rest at (0, 0, 4); a split that rebound the
    // skeleton would have moved its rest position too.
    EXPECT_EQ(tube.joints[2]->restPosition, onAxis(kLength));
    for (TriMesh::VertexHandle vh : shape.mesh.all_vertices())
        EXPECT_EQ(shape.mesh.property(shape.restPositionHandle, vh),
            before.mesh.property(before.restPositionHandle, vh));
    EXPECT_FALSE(hasPartitionProperty(shape));

    // Collapsing the first half again (two inner joints meet halfway) only drops its weights and
    // renormalises; a vertex left with nothing goes to its nearest bone.
    const OpenMesh::Vec3d restOfTip = tube.joints[2]->restPosition;
    // The joint that survives is the collapsed bone's first one, so pointers to joints[1] stay
    // usable after the call.
    EXPECT_EQ(shape.collapseBone(tube.bones[1]), tube.joints[1]);
    EXPECT_EQ(shape.skeleton.joints.size(), 3u);
    EXPECT_EQ(shape.skeleton.bones.size(), 2u);
    EXPECT_EQ(tube.joints[2]->restPosition, restOfTip);
    EXPECT_TRUE(hasValidWeights(shape));
    for (TriMesh::VertexHandle vh : shape.mesh.all_vertices()) {
        // This number hides the shape copy of the same name. It comes from the weights taken
        // before the split, which the split left as they were.
        const double before = weights[size_t(vh.idx())].at(tube.bones[0]);
        if (before > 0.0) {
            // The new bone got no weight from the split, so with bones[1] gone bones[0] is the one
            // entry left. Dividing it by itself gives exactly 1, hence the exact comparison.
            EXPECT_EQ(weightsOf(shape, vh), SkinningWeights({ { tube.bones[0], 1.0 } }));
        }
    }
    EXPECT_FALSE(hasPartitionProperty(shape));
}

// A refused split must return two null pointers and leave the shape untouched. canSplitBone and
// splitBone are checked on the same point so that the two cannot drift apart.
TEST_F(BoneEditsTest, ASplitAtAnEndOrOfABoneWithoutLengthIsRefused)
{
    struct Row {
        const char* name;
        // The point on bones[1] (from z = 2 to z = 4), after `prepare` ran on the tube.
        std::function<OpenMesh::Vec3d(TubeFixture&)> point;
        // Runs before the point is computed and before the reference copy is made, so its change
        // to the tube counts as part of the starting state.
        std::function<void(TubeFixture&)> prepare;
    };
    const auto none = [](TubeFixture&) {};
    const Row rows[] = {
        { "at its first joint", [](TubeFixture& t) { return t.joints[1]->position; }, none },
        { "at its second joint", [](TubeFixture& t) { return t.joints[2]->position; }, none },
        { "a ten-millionth of its length from its first joint",
            [](TubeFixture&) { return onAxis(2.0 + 2e-7); }, none },
        { "a ten-millionth of its length from its second joint",
            [](TubeFixture&) { return onAxis(4.0 - 2e-7); }, none },
        { "a bone of no length", [](TubeFixture& t) { return t.joints[1]->position; },
            [](TubeFixture& t) { t.joints[2]->position = t.joints[1]->position; } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new tube for each row keeps the joints moved by one row out of the next.
        TubeFixture tube = longTube();
        row.prepare(tube);
        const Shape3d before(*tube.shape);
        const OpenMesh::Vec3d point = row.point(tube);
        EXPECT_FALSE(Shape3d::canSplitBone(tube.bones[1], point));
        const auto made = tube.shape->splitBone(tube.bones[1], point);
        EXPECT_EQ(made.first, nullptr);
        EXPECT_EQ(made.second, nullptr);
        expectSameShape(before, *tube.shape);
    }
    TubeFixture tube = longTube();
    // Pins the tolerance from the other side. The bone is 2 long, so 2e-5 is a hundred-thousandth
    // of its length and is accepted, while the 2e-7 in the rows above is a ten-millionth and is
    // refused. The limit may lie anywhere between the two.
    EXPECT_TRUE(Shape3d::canSplitBone(tube.bones[1], onAxis(2.0 + 2e-5)));
    // A null bone is a valid argument and simply cannot be split.
    EXPECT_FALSE(Shape3d::canSplitBone(nullptr, onAxis(2.5)));
}

// Collapses the middle one of three bones. The re-solve then has two seams, one at each end of the
// collapsed bone, and the rings outside them must keep their old proportions.
TEST_F(BoneEditsTest, ACollapseDropsTheBoneFromEveryMapAndReskinsBetweenTheSeams)
{
    // Must come before the split as well, because that split already reskins.
    noReskinningBudget();
    TubeFixture tube = longTube();
    Shape3d& shape = *tube.shape;
    // Three bones: 0 to 2, 2 to 3 (the one collapsed), 3 to 4.
    TorSkeletonBone* last = shape.splitBone(tube.bones[1], onAxis(3.0)).second;
    ASSERT_NE(last, nullptr);
    TorSkeletonBone* collapsing = tube.bones[1];
    // Taken after the split, so these maps hold shares for all three bones.
    const std::vector<SkinningWeights> before = allWeights(shape);

    TorSkeletonJoint* survivor = shape.collapseBone(collapsing);
    // Two inner joints of degree 2 meet in the middle.
    EXPECT_EQ(survivor, tube.joints[1]);
    // Halfway between z = 2 and z = 3. The neighbouring bones are stretched to meet there.
    EXPECT_EQ(survivor->position, onAxis(2.5));
    EXPECT_EQ(shape.skeleton.joints.size(), 3u);
    EXPECT_EQ(shape.skeleton.bones.size(), 2u);
    EXPECT_EQ(last->joint0, survivor);
    EXPECT_TRUE(hasValidWeights(shape));
    EXPECT_TRUE(restsInItsCurrentPose(shape));
    // The tube's tip joints sit on its flat caps, not inside as a built part's do: its surface and
    // skeleton are checked on their own.
    EXPECT_TRUE(isClosedOrientedSurface(shape.mesh));
    EXPECT_EQ(shape.skeleton.joints.size(), shape.skeleton.bones.size() + 1);
    EXPECT_FALSE(hasPartitionProperty(shape));

    // The seams lie at z = 2 and z = 3; beyond the re-solve's reach each map only lost the
    // collapsed bone and was scaled back to 1.
    for (TriMesh::VertexHandle vh : shape.mesh.all_vertices()) {
        const double z = heightOf(shape, vh);
        // Skips heights between about 1.33 and 3.67, two and a half ring steps outside either
        // seam. Ring 4 (z = 1.07) and ring 14 (z = 3.73) are still compared.
        if (z > 2.0 - 2.5 * kRingStep && z < 3.0 + 2.5 * kRingStep)
            continue;
        SCOPED_TRACE(vh.idx());
        SkinningWeights expected = before[size_t(vh.idx())];
        // The bone has left the skeleton by now; its pointer serves as a key and is not
        // dereferenced.
        expected.erase(collapsing);
        double sum = 0.0;
        for (const auto& entry : expected)
            sum += entry.second;
        const SkinningWeights& now = weightsOf(shape, vh);
        // With equal sizes and each expected key found by at(), the two maps must hold exactly the
        // same bones. A missing key would throw.
        ASSERT_EQ(now.size(), expected.size());
        // Each remaining share is divided by what is left: shares of 0.5, 0.3 and 0.2 with the 0.2
        // dropped would become 0.625 and 0.375. The tolerance allows for rounding in that
        // division.
        for (const auto& entry : expected)
            EXPECT_NEAR(now.at(entry.first), entry.second / sum, 1e-15);
    }
}

// Repeats both edits on a part built from a sketched outline, whose skeleton branches, with the
// reskinning budget left as the form has it. Exact weights are not predictable here, so it checks
// the general rules after each edit.
TEST_F(BoneEditsTest, ABuiltPartStaysWellFormedThroughASplitAndACollapse)
{
    std::unique_ptr<SketchedShape> sketch = analysedOutline(OutlineFixtures::threeArmedStar());
    std::unique_ptr<Shape3d> shape(sketch->buildShape3d());
    ASSERT_NE(shape, nullptr);
    // Completes the skinning before the edits, so that they take the path that reskins.
    shape->finishSkinningSetup();
    const size_t bones = shape->skeleton.bones.size();

    // The longest bone leaves the most room on either side of the split point. The first bone is
    // taken unconditionally, so the result is null just for an empty skeleton.
    TorSkeletonBone* longest = nullptr;
    for (TorSkeletonBone* bone : shape->skeleton.bones) {
        if (!longest
            || (bone->joint1->position - bone->joint0->position).norm()
                > (longest->joint1->position - longest->joint0->position).norm())
            longest = bone;
    }
    // A quarter of the way from joint0 to joint1, well clear of both ends, where a split would be
    // refused.
    const OpenMesh::Vec3d at = 0.75 * longest->joint0->position + 0.25 * longest->joint1->position;
    const auto [joint, bone] = shape->splitBone(longest, at);
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(shape->skeleton.bones.size(), bones + 1);
    EXPECT_TRUE(isWellFormedPart(*shape));
    EXPECT_TRUE(hasValidWeights(*shape));
    EXPECT_TRUE(restsInItsCurrentPose(*shape));
    // The split bone and the new one both carry weight somewhere.
    double splitTotal = 0.0, newTotal = 0.0;
    for (TriMesh::VertexHandle vh : shape->mesh.vertices()) {
        splitTotal += shape->skinningWeight(vh.idx(), longest);
        newTotal += shape->skinningWeight(vh.idx(), bone);
    }
    // A vertex contributes at most 1 to a bone's total, so a total above 1 means that at least two
    // vertices follow the bone.
    EXPECT_GT(splitTotal, 1.0);
    EXPECT_GT(newTotal, 1.0);

    // Collapses the new bone, so the bone count returns to where it began. The joint positions
    // need not, and are not compared.
    shape->collapseBone(bone);
    EXPECT_EQ(shape->skeleton.bones.size(), bones);
    EXPECT_TRUE(isWellFormedPart(*shape));
    EXPECT_TRUE(hasValidWeights(*shape));
    EXPECT_TRUE(restsInItsCurrentPose(*shape));
}

// Each row lists the bones that have a vertex of their own, the joint to protect and the joints
// that must go. Pruning works inwards from the leaves, so a bone that no vertex follows most stays
// while something beyond it is needed.
TEST_F(BoneEditsTest, PruningRemovesTheDanglingBranchesThatNoVertexFollows)
{
    struct Row {
        const char* name;
        // The bones that some vertex follows most (each gets a vertex weighted 1 to it).
        std::function<std::vector<TorSkeletonBone*>(const StarFixture&)> dominant;
        // A null result means that no joint is protected.
        std::function<TorSkeletonJoint*(const StarFixture&)> keep;
        // The joints expected to go.
        std::function<std::vector<TorSkeletonJoint*>(const StarFixture&)> removed;
        // Adds a joint without bones, which makes the skeleton two separate pieces and changes the
        // count of bones expected below.
        bool isolatedJoint;
    };
    auto allBut = [](const StarFixture& s, std::set<TorSkeletonBone*> out) {
        std::vector<TorSkeletonBone*> bones;
        for (const StarFixture::Limb& limb : s.limbs)
            for (TorSkeletonBone* bone : limb.bones)
                if (!out.count(bone))
                    bones.push_back(bone);
        return bones;
    };
    // Leaves out the outer two bones of the first limb. Its root bone is still followed, so
    // pruning must stop at the root joint.
    auto firstLimbEnd = [allBut](const StarFixture& s) {
        return allBut(s, { s.limbs[0].bones[1], s.limbs[0].bones[2] });
    };
    auto noJoint = [](const StarFixture&) -> TorSkeletonJoint* { return nullptr; };
    const Row rows[] = {
        { "a chain of two bones that no vertex follows goes, one joint at a time", firstLimbEnd, noJoint,
            [](const StarFixture& s) {
                return std::vector<TorSkeletonJoint*> { s.limbs[0].tip, s.limbs[0].middle };
            },
            false },
        { "the joint given stays, even as a leaf of such a bone", firstLimbEnd,
            [](const StarFixture& s) { return s.limbs[0].tip; },
            [](const StarFixture&) { return std::vector<TorSkeletonJoint*> {}; }, false },
        { "the joint given in the chain keeps the chain up to it", firstLimbEnd,
            [](const StarFixture& s) { return s.limbs[0].middle; },
            [](const StarFixture& s) { return std::vector<TorSkeletonJoint*> { s.limbs[0].tip }; }, false },
        { "whole limbs go back to the junction",
            [](const StarFixture& s) {
                return std::vector<TorSkeletonBone*>(s.limbs[1].bones.begin(), s.limbs[1].bones.end());
            },
            noJoint,
            [](const StarFixture& s) {
                return std::vector<TorSkeletonJoint*> { s.limbs[0].tip, s.limbs[0].middle, s.limbs[0].root,
                    s.limbs[2].tip, s.limbs[2].middle, s.limbs[2].root };
            },
            false },
        { "a joint of degree 0 stays", [allBut](const StarFixture& s) { return allBut(s, {}); }, noJoint,
            [](const StarFixture&) { return std::vector<TorSkeletonJoint*> {}; }, true },
        { "maps that are all empty leave the skeleton whole",
            [](const StarFixture&) { return std::vector<TorSkeletonBone*> {}; }, noJoint,
            [](const StarFixture&) { return std::vector<TorSkeletonJoint*> {}; }, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Shape3d shape;
        const StarFixture star = buildStarSkeleton(shape.skeleton);
        // The constructor registers the joint with the skeleton it is given, which is why it turns
        // up in the joints set below without a further call.
        TorSkeletonJoint* isolated
            = row.isolatedJoint ? new TorSkeletonJoint(&shape.skeleton, onAxis(9.0), 0, -1) : nullptr;
        // One vertex fully weighted to a bone is enough to make it dominant. In the row without
        // dominant bones no vertex is added at all, so the mesh stays empty.
        for (TorSkeletonBone* bone : row.dominant(star)) {
            const TriMesh::VertexHandle vh = shape.addVertex(bone->joint0->position);
            shape.mesh.property(shape.skinningWeightsHandle, vh)[bone] = 1.0;
        }
        // A smaller weight on a bone that may go, which must go with it.
        const std::vector<TorSkeletonBone*> dominant = row.dominant(star);
        TriMesh::VertexHandle mixed;
        if (!dominant.empty()) {
            mixed = shape.addVertex(onAxis(0.0));
            SkinningWeights& weights = shape.mesh.property(shape.skinningWeightsHandle, mixed);
            // This bone is in the dominant list of each row that gets here, so the extra vertex
            // protects no further bone. In the first row the 0.3 belongs to a bone that goes: a
            // small share must not save it, and the map must still be valid afterwards.
            weights[star.limbs[1].bones[0]] = 0.6;
            weights[star.limbs[0].bones[2]] = 0.3;
            weights[star.limbs[2].bones[2]] = 0.1;
        }
        // Built before pruning, while the joints to be removed still exist. Comparing whole sets
        // also catches a joint that went although it should have stayed.
        std::set<TorSkeletonJoint*> expected(shape.skeleton.joints.begin(), shape.skeleton.joints.end());
        for (TorSkeletonJoint* joint : row.removed(star))
            expected.erase(joint);

        shape.pruneSkeleton(row.keep(star));
        EXPECT_EQ(shape.skeleton.joints, expected);
        // One less than the joints for a single tree, and one less again for the isolated joint:
        // the full star has 10 joints and 9 bones, and with the extra joint 11 and still 9.
        EXPECT_EQ(shape.skeleton.bones.size(), shape.skeleton.joints.size() - 1 - (isolated ? 1 : 0));
        if (isolated) {
            EXPECT_EQ(shape.skeleton.joints.count(isolated), 1u);
        }
        EXPECT_TRUE(hasValidWeights(shape));
    }
}

// Uses the overload that takes a set. A kept joint also holds the joints between it and the
// centre, since removal starts at leaves and cannot skip over it.
TEST_F(BoneEditsTest, PruningKeepsEveryJointOfTheSetGiven)
{
    // Only the first limb's root bone carries a vertex: the rest of that limb and both other
    // limbs would go, but for the joints kept.
    Shape3d shape;
    const StarFixture star = buildStarSkeleton(shape.skeleton);
    const TriMesh::VertexHandle vh = shape.addVertex(star.limbs[0].root->position);
    shape.mesh.property(shape.skinningWeightsHandle, vh)[star.limbs[0].bones[0]] = 1.0;
    shape.pruneSkeleton(std::set<TorSkeletonJoint*> { star.limbs[0].tip, star.limbs[1].middle });
    // The first limb stays whole because its tip is kept, the second loses just its tip, and the
    // third goes entirely. That leaves 6 joints and 5 bones.
    const std::set<TorSkeletonJoint*> expected { star.centre, star.limbs[0].root, star.limbs[0].middle,
        star.limbs[0].tip, star.limbs[1].root, star.limbs[1].middle };
    EXPECT_EQ(shape.skeleton.joints, expected);
    EXPECT_EQ(shape.skeleton.bones.size(), expected.size() - 1);
    EXPECT_TRUE(weightsAreConsistent(shape));
}

// Calls markSeam and collectPartition directly, the first to write side marks on the mesh and the
// second to gather them. The second tube is cut by the same infinite plane, so it shows that the
// marking follows one closed loop and not the plane as a whole.
TEST_F(BoneEditsTest, ASeamIsMarkedAroundTheLimbWhereItsBoneWeighsMost)
{
    // Two tubes side by side; only the first one's vertices carry the bone.
    TubeFixture tube = longTube();
    Shape3d& shape = *tube.shape;
    TriMesh& mesh = shape.mesh;
    // The index at which the second tube's vertices will start. Adding them in source order makes
    // each new index the source index plus this offset, which the faces below depend on.
    const int first = int(mesh.n_vertices());
    {
        TubeFixture other = longTube(SkinState::NotSkinned);
        const TriMesh& source = other.shape->mesh;
        for (TriMesh::VertexHandle vh : source.vertices())
            shape.addVertex(source.point(vh) + OpenMesh::Vec3d(3.0, 0.0, 0.0));
        for (TriMesh::FaceHandle fh : source.faces()) {
            std::vector<TriMesh::VertexHandle> corners;
            for (TriMesh::VertexHandle vh : source.fv_range(fh))
                corners.emplace_back(vh.idx() + first);
            ASSERT_TRUE(mesh.add_face(corners).is_valid());
        }
    }
    // markSeam writes through this property, so it has to exist and be 0 on all vertices
    // beforehand; 0 means unmarked.
    mesh.add_property(shape.partitionIDHandle, "Partition ID");
    for (TriMesh::VertexHandle vh : mesh.all_vertices())
        mesh.property(shape.partitionIDHandle, vh) = 0;

    shape.markSeam(tube.bones[1], OpenMesh::Vec3d(0.0, 0.0, 1.0), onAxis(2.0));
    std::list<int> expectedMarked;
    std::vector<int> expectedFront;
    for (TriMesh::VertexHandle vh : mesh.all_vertices()) {
        const double z = heightOf(shape, vh);
        int expected = 0;
        // In the first tube this picks ring 7, behind the plane and marked -1, and ring 8, on the
        // side the normal points to and marked 1. Everything else stays 0.
        if (vh.idx() < first && std::fabs(z - 2.0) < kRingStep)
            expected = z < 2.0 ? -1 : 1;
        EXPECT_EQ(mesh.property(shape.partitionIDHandle, vh), expected) << vh.idx();
        if (expected != 0)
            expectedMarked.push_back(vh.idx());
        if (expected == 1)
            expectedFront.push_back(vh.idx());
    }
    std::queue<int> front;
    std::list<int> marked;
    // The list must receive the vertices of both sides and the queue just those marked 1, each in
    // ascending index order, as the expected values were gathered.
    shape.collectPartition(front, marked);
    EXPECT_EQ(marked, expectedMarked);
    std::vector<int> fronts;
    for (; !front.empty(); front.pop())
        fronts.push_back(front.front());
    EXPECT_EQ(fronts, expectedFront);
    mesh.remove_property(shape.partitionIDHandle);
}

// On a closed limb the walk can return to its start; on this strip it meets the border instead and
// has to stop there without marking anything away from the cut.
TEST_F(BoneEditsTest, TheSeamWalkOnAnOpenSurfaceEndsAtItsBorder)
{
    // A flat strip of 6 by 3 vertices in the plane z = 0, cut across by the plane x = 2.5.
    Shape3d shape;
    TriMesh& mesh = shape.mesh;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 6; ++i)
            shape.addVertex(OpenMesh::Vec3d(i, j, 0.0));
    // Vertices were added row by row, six to a row, so column 3 of row 1 is index 1 * 6 + 3 = 9.
    auto at = [](int i, int j) { return TriMesh::VertexHandle(j * 6 + i); };
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(mesh.add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1)).is_valid());
            ASSERT_TRUE(mesh.add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1)).is_valid());
        }
    }
    auto* a = new TorSkeletonJoint(&shape.skeleton, OpenMesh::Vec3d(0.0, 1.0, 0.0), 0, -1);
    auto* b = new TorSkeletonJoint(&shape.skeleton, OpenMesh::Vec3d(5.0, 1.0, 0.0), 0, -1);
    auto* bone = new TorSkeletonBone(&shape.skeleton, a, b, 0);
    mesh.add_property(shape.partitionIDHandle, "Partition ID");
    for (TriMesh::VertexHandle vh : mesh.all_vertices())
        mesh.property(shape.partitionIDHandle, vh) = 0;

    shape.markSeam(bone, OpenMesh::Vec3d(1.0, 0.0, 0.0), OpenMesh::Vec3d(2.5, 0.0, 0.0));
    int marked = 0;
    for (TriMesh::VertexHandle vh : mesh.all_vertices()) {
        const int id = mesh.property(shape.partitionIDHandle, vh);
        const double x = mesh.point(vh)[0];
        if (id != 0) {
            ++marked;
            // The plane runs between columns 2 and 3, so marked vertices at x = 2 must hold -1 and
            // those at x = 3 must hold 1. Both are 0.5 from it, while the next columns, at 1.5,
            // fail the distance check below.
            EXPECT_EQ(id, x < 2.5 ? -1 : 1) << vh.idx();
            EXPECT_LT(std::fabs(x - 2.5), 1.0) << vh.idx();
        }
    }
    // A lower bound in place of an exact count: six vertices border the cut, and the test does not
    // require the walk to reach all of them.
    EXPECT_GE(marked, 2);
    mesh.remove_property(shape.partitionIDHandle);
}
