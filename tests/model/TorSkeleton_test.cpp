/*
 * Builds small skeletons and checks how edits keep joints, bones and their owner in step:
 * deletion, rotation, split, collapse, path search, rest pose and copying. Joints and bones are
 * created with plain new and register with the skeleton passed to them, which deletes what is left
 * when it goes out of scope. A link is held on both sides, by the bone's two ends and by the
 * joints' bone sets, so tests that change the structure finish with expectConsistent. Many start
 * from the star fixture: a centre with three limbs of root, middle and tip, ten joints and nine
 * bones.
 */
#include "ShapeFixtures.h"
#include "TorSkeleton.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QGLViewer/frame.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

const double tolerance = 1e-9;

void expectNear(const OpenMesh::Vec3d& expected, const OpenMesh::Vec3d& actual, double tol = tolerance)
{
    EXPECT_NEAR(expected[0], actual[0], tol);
    EXPECT_NEAR(expected[1], actual[1], tol);
    EXPECT_NEAR(expected[2], actual[2], tol);
}

// Every bone is in both its joints' sets and the skeleton's, every joint's bones are the
// skeleton's and name it as an end.
void expectConsistent(const TorSkeleton& skeleton)
{
    for (TorSkeletonBone* bone : skeleton.bones) {
        EXPECT_EQ(&skeleton, bone->skeleton);
        EXPECT_EQ(1u, skeleton.joints.count(bone->joint0));
        EXPECT_EQ(1u, skeleton.joints.count(bone->joint1));
        EXPECT_EQ(1u, bone->joint0->bones.count(bone));
        EXPECT_EQ(1u, bone->joint1->bones.count(bone));
    }
    // The opposite direction of the check above: a joint that still held a deleted or foreign bone
    // would pass the first loop and be caught here.
    for (TorSkeletonJoint* joint : skeleton.joints) {
        EXPECT_EQ(&skeleton, joint->skeleton);
        for (TorSkeletonBone* bone : joint->bones) {
            EXPECT_EQ(1u, skeleton.bones.count(bone));
            EXPECT_TRUE(bone->joint0 == joint || bone->joint1 == joint);
        }
    }
}

// Turns x into y, so (1, 0, 0) becomes (0, 1, 0). As a quaternion it is (0, 0, sin 45°, cos 45°),
// with the scalar part at index 3.
qglviewer::Quaternion quarterTurnAboutZ()
{
    return qglviewer::Quaternion(qglviewer::Vec(0, 0, 1), std::acos(-1.0) / 2.0);
}

// Computes the expected place independently of the skeleton: move the pivot to the origin, turn,
// move back. With a quarter turn about z, p = (2, 0, 0) and pivot (1, 0, 0) give (1, 1, 0).
OpenMesh::Vec3d rotatedAbout(
    const OpenMesh::Vec3d& p, const OpenMesh::Vec3d& pivot, const qglviewer::Quaternion& q)
{
    const qglviewer::Vec d = q.rotate(qglviewer::Vec(p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]));
    return pivot + OpenMesh::Vec3d(d.x, d.y, d.z);
}

TEST(TorSkeletonOwnership, DeletingAJointRemovesItsBonesEverywhere)
{
    TorSkeleton skeleton;
    StarFixture star = buildStarSkeleton(skeleton);
    StarFixture::Limb& limb = star.limbs[0];
    // Kept because the joint's deletion takes these bones with it. Afterwards the pointers serve
    // just as keys for count() and must not be dereferenced.
    TorSkeletonBone* inner = limb.bones[0];
    TorSkeletonBone* outer = limb.bones[1];
    delete limb.root; // degree 2

    // One joint of ten and two bones of nine are gone. The centre drops from three bones to two
    // and the middle joint from two to one, so the neighbours' sets were updated too.
    EXPECT_EQ(9u, skeleton.joints.size());
    EXPECT_EQ(7u, skeleton.bones.size());
    EXPECT_EQ(0u, skeleton.bones.count(inner));
    EXPECT_EQ(0u, skeleton.bones.count(outer));
    EXPECT_EQ(2u, star.centre->bones.size());
    EXPECT_EQ(1u, limb.middle->bones.size());
    expectConsistent(skeleton);
    // The skeleton's destructor deletes the rest; the sanitizers catch a second delete.
}

TEST(TorSkeletonOwnership, DeletedJointClearsTheChainEndsThatNameIt)
{
    TorSkeleton skeleton;
    StarFixture star = buildStarSkeleton(skeleton);
    skeleton.chainStart = star.limbs[0].tip;
    skeleton.chainEnd = star.limbs[1].tip;
    delete star.limbs[0].tip;
    EXPECT_EQ(nullptr, skeleton.chainStart);
    // Deleting one end must leave the other alone; the second delete then covers chainEnd in the
    // same way.
    EXPECT_EQ(star.limbs[1].tip, skeleton.chainEnd);
    delete star.limbs[1].tip;
    EXPECT_EQ(nullptr, skeleton.chainEnd);
}

TEST(TorSkeletonBone, OtherJointIsNullForAJointThatIsNoEnd)
{
    TorSkeleton skeleton;
    StarFixture star = buildStarSkeleton(skeleton);
    TorSkeletonBone* bone = star.limbs[0].bones[1];
    EXPECT_EQ(star.limbs[0].middle, bone->otherJoint(star.limbs[0].root));
    EXPECT_EQ(star.limbs[0].root, bone->otherJoint(star.limbs[0].middle));
    EXPECT_EQ(nullptr, bone->otherJoint(star.centre));
    // Replacing a joint that is no end of the bone is refused with null, and joint0 stays what it
    // was.
    EXPECT_EQ(nullptr, bone->replaceJoint(star.centre, star.limbs[1].tip));
    EXPECT_EQ(star.limbs[0].root, bone->joint0);
}

TEST(TorSkeletonBone, FrameCarriesRestPointsToTheirPosedPlace)
{
    TorSkeleton skeleton;
    TorSkeletonJoint* a = new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(1, 2, 3), 0, -1);
    TorSkeletonJoint* b = new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(1, 2, 5), 0, -1);
    TorSkeletonBone* bone = new TorSkeletonBone(&skeleton, a, b, 0);
    // The constructor took (1, 2, 3) as the rest position; moving position alone now puts the
    // joint in a pose. Joint b stays where it was, so the expected values rest on a and the
    // orientation.
    a->position = OpenMesh::Vec3d(-4, 0.5, 2);
    bone->orientation = quarterTurnAboutZ();

    const qglviewer::Frame frame = bone->frame();
    // The rest anchor lands on the posed anchor; an offset from it turns with the bone.
    const qglviewer::Vec anchor = frame.inverseCoordinatesOf(qglviewer::Vec(1, 2, 3));
    expectNear(a->position, OpenMesh::Vec3d(anchor.x, anchor.y, anchor.z));
    // The rest point is (1, 0, 0) away from the anchor. The quarter turn makes that (0, 1, 0), and
    // adding the posed anchor (-4, 0.5, 2) gives (-4, 1.5, 2).
    const qglviewer::Vec offset = frame.inverseCoordinatesOf(qglviewer::Vec(2, 2, 3));
    expectNear(OpenMesh::Vec3d(-4, 1.5, 2), OpenMesh::Vec3d(offset.x, offset.y, offset.z));
}

// Rotating the bone at a limb root turns the joints beyond it, and only those, however the bones
// along the way happen to be oriented.
struct RotateCase {
    const char* name;
    bool reverseSecond; // the second bone is stored as (far, near)
    // The added bone past the tip is stored as (extra, tip).
    bool reverseThird;
};

class TorSkeletonRotate : public ::testing::TestWithParam<RotateCase>
{
};

// Records the positions, turns the bone between root and middle about the root, then checks joints
// and bones separately. The walk outwards has to find the far end of a bone from the joint it came
// from; relying on joint1 being the outer end would fail in the reversed cases.
TEST_P(TorSkeletonRotate, TurnsExactlyTheJointsBeyondThePivot)
{
    const RotateCase& c = GetParam();
    TorSkeleton skeleton;
    StarFixture star = buildStarSkeleton(skeleton);
    StarFixture::Limb& limb = star.limbs[0];
    // Extend limb 0 beyond its tip: root - middle - tip - extra, optionally with stored ends swapped.
    TorSkeletonJoint* extra = new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(4, 0, 1), 1, -1);
    if (c.reverseSecond) {
        // The old bone goes first, otherwise two bones would join middle and tip and the limb
        // would no longer be a tree. Deleting a bone leaves its joints in place.
        delete limb.bones[2];
        limb.bones[2] = new TorSkeletonBone(&skeleton, limb.tip, limb.middle, 12);
    }
    TorSkeletonBone* last = c.reverseThird ? new TorSkeletonBone(&skeleton, extra, limb.tip, 13)
                                           : new TorSkeletonBone(&skeleton, limb.tip, extra, 13);

    std::vector<std::pair<TorSkeletonJoint*, OpenMesh::Vec3d>> before;
    // Positions are copied before the turn, since rotate changes them in place.
    for (TorSkeletonJoint* joint : skeleton.joints)
        before.emplace_back(joint, joint->position);
    const OpenMesh::Vec3d pivot = limb.root->position;
    const qglviewer::Quaternion q = quarterTurnAboutZ();
    limb.bones[1]->rotate(limb.root, q, 1);

    for (const auto& entry : before) {
        TorSkeletonJoint* joint = entry.first;
        // The pivot itself counts as not beyond: it lies on the axis and must stay where it is,
        // like the centre and the other limbs.
        const bool beyond = joint == limb.middle || joint == limb.tip || joint == extra;
        SCOPED_TRACE(joint == limb.middle ? "middle"
                : joint == limb.tip       ? "tip"
                : joint == extra          ? "extra"
                                          : "other");
        expectNear(beyond ? rotatedAbout(entry.second, pivot, q) : entry.second, joint->position);
    }
    for (TorSkeletonBone* bone : skeleton.bones) {
        // The bone from centre to root is on the near side and keeps the identity. The bones
        // started unrotated, so a turned one must hold exactly q.
        const bool turned = bone == limb.bones[1] || bone == limb.bones[2] || bone == last;
        const qglviewer::Quaternion expected = turned ? q : qglviewer::Quaternion();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(expected[i], bone->orientation[i], tolerance) << "segment " << bone->segmentID;
    }
}

// The four cases are the combinations of the two flags; the name field becomes the test's suffix
// and so must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Orientations, TorSkeletonRotate,
    ::testing::Values(RotateCase { "Outward", false, false }, RotateCase { "SecondReversed", true, false },
        RotateCase { "ThirdReversed", false, true }, RotateCase { "BothReversed", true, true }),
    [](const ::testing::TestParamInfo<RotateCase>& info) { return info.param.name; });

TEST(TorSkeletonRotateCompose, OrientationComposesOnTheLeftAndStaysUnit)
{
    TorSkeleton skeleton;
    StarFixture star = buildStarSkeleton(skeleton);
    TorSkeletonBone* bone = star.limbs[1].bones[2];
    const qglviewer::Quaternion first(qglviewer::Vec(1, 0, 0), 0.3);
    const qglviewer::Quaternion second(qglviewer::Vec(0, 1, 0), 0.7);
    bone->rotate(star.limbs[1].middle, first, 1);
    bone->rotate(star.limbs[1].middle, second, 1);
    // The product applies its right factor first, so the later turn belongs on the left. The two
    // axes differ, which makes the order matter: first * second would give other components.
    const qglviewer::Quaternion expected = second * first;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], bone->orientation[i], tolerance);
}

// split: the new joint's type follows the ends' types.
struct SplitCase {
    const char* name;
    int type0;
    int type1;
    int expectedType;
};

class TorSkeletonSplit : public ::testing::TestWithParam<SplitCase>
{
};

// Splits a bone from a to b and checks which half is which: the existing bone keeps joint0, its
// segment and its orientation and now ends at the new joint, while the added bone runs from there
// to b.
TEST_P(TorSkeletonSplit, InsertsAJointOfTheRightType)
{
    const SplitCase& c = GetParam();
    TorSkeleton skeleton;
    TorSkeletonJoint* a = new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(0, 0, 0), c.type0, 4);
    TorSkeletonJoint* b = new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(2, 0, 0), c.type1, 5);
    TorSkeletonBone* bone = new TorSkeletonBone(&skeleton, a, b, 7);
    // A non-identity orientation lets the checks tell the kept bone from the added one.
    bone->orientation = quarterTurnAboutZ();

    const auto result = bone->split(OpenMesh::Vec3d(0.5, 0, 0), 9, 8);
    TorSkeletonJoint* middle = result.first;
    TorSkeletonBone* added = result.second;
    EXPECT_EQ(c.expectedType, middle->type);
    EXPECT_EQ(9, middle->id);
    expectNear(OpenMesh::Vec3d(0.5, 0, 0), middle->position);
    // The given point becomes both the position and the rest position of the new joint.
    expectNear(OpenMesh::Vec3d(0.5, 0, 0), middle->restPosition);
    EXPECT_EQ(a, bone->joint0);
    EXPECT_EQ(middle, bone->joint1);
    EXPECT_EQ(7, bone->segmentID);
    EXPECT_NEAR(quarterTurnAboutZ()[2], bone->orientation[2], tolerance);
    EXPECT_EQ(middle, added->joint0);
    EXPECT_EQ(b, added->joint1);
    EXPECT_EQ(8, added->segmentID);
    // A scalar part of 1 is the identity: the added bone does not take over the quarter turn of
    // the bone it was split from.
    EXPECT_NEAR(1.0, added->orientation[3], tolerance);
    EXPECT_EQ(2u, middle->bones.size());
    // Joint b traded the old bone for the added one, so its degree is still one. Had the old bone
    // stayed in its set, this would be 2.
    EXPECT_EQ(1u, b->bones.size());
    EXPECT_EQ(3u, skeleton.joints.size());
    EXPECT_EQ(2u, skeleton.bones.size());
    expectConsistent(skeleton);
}

// The result depends on the order of the ends: type 3 at joint0 gives 3, but type 3 at joint1 with
// type 1 at joint0 gives 1. Two ends of type 2 also give 3, and the remaining cases give 1.
INSTANTIATE_TEST_SUITE_P(JointTypes, TorSkeletonSplit,
    ::testing::Values(SplitCase { "BetweenTwoLimbRoots", 2, 2, 3 }, SplitCase { "FromAJunction", 3, 1, 3 },
        SplitCase { "FromAJunctionToARoot", 3, 2, 3 }, SplitCase { "InsideALimbTowardsAJunction", 1, 3, 1 },
        SplitCase { "InsideALimb", 1, 1, 1 }, SplitCase { "FromARootOutwards", 2, 1, 1 },
        SplitCase { "FromATip", 0, 1, 1 }),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// collapse on a bone q = (0, 0, 0) -> r = (2, 0, 0); each end gets extra leaf bones up to its
// degree.
struct CollapseCase {
    const char* name;
    int typeQ;
    // Degrees include the bone being collapsed, so a degree of 1 means no leaves at that end.
    int degreeQ;
    int typeR;
    int degreeR;
    bool survivorIsQ;
    // Expected x of the survivor, between q at 0 and r at 2; y and z stay 0.
    double survivorX;
};

class TorSkeletonCollapse : public ::testing::TestWithParam<CollapseCase>
{
};

// Collapses the bone between q and r and checks which end remains, where it lies, and that the
// other end's leaves now hang from it. Position may change, while rest position, type and id must
// remain the survivor's own.
TEST_P(TorSkeletonCollapse, KeepsTheRightJointAtTheRightPlace)
{
    const CollapseCase& c = GetParam();
    TorSkeleton skeleton;
    TorSkeletonJoint* q = new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(0, 0, 0), c.typeQ, 1);
    TorSkeletonJoint* r = new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(2, 0, 0), c.typeR, 2);
    TorSkeletonBone* bone = new TorSkeletonBone(&skeleton, q, r, 0);
    std::vector<TorSkeletonJoint*> leaves;
    auto addLeaves = [&](TorSkeletonJoint* end, int degree, double y) {
        // Counting starts at 1 because the bone between q and r already makes up one of the
        // degree: degree 3 adds two leaves.
        for (int i = 1; i < degree; ++i) {
            TorSkeletonJoint* leaf
                = new TorSkeletonJoint(&skeleton, end->position + OpenMesh::Vec3d(0, y, i), 1, -1);
            // Alternate which end of the leaf bone is the shared joint.
            if (i % 2)
                new TorSkeletonBone(&skeleton, end, leaf, 100 + i);
            else
                new TorSkeletonBone(&skeleton, leaf, end, 100 + i);
            leaves.push_back(leaf);
        }
    };
    addLeaves(q, c.degreeQ, 1.0);
    addLeaves(r, c.degreeR, -1.0);
    // Copied now, because the collapse removes one of the two joints; after it, q and r are just
    // compared as pointers until the survivor is known.
    const OpenMesh::Vec3d survivorRest = (c.survivorIsQ ? q : r)->restPosition;
    const size_t boneCount = skeleton.bones.size();

    TorSkeletonJoint* survivor = bone->collapse();

    ASSERT_EQ(c.survivorIsQ ? q : r, survivor);
    expectNear(OpenMesh::Vec3d(c.survivorX, 0, 0), survivor->position);
    expectNear(survivorRest, survivor->restPosition);
    EXPECT_EQ(c.survivorIsQ ? c.typeQ : c.typeR, survivor->type);
    EXPECT_EQ(c.survivorIsQ ? 1 : 2, survivor->id);
    // Each end loses the collapsed bone and the rest are pooled: degrees 4 and 3 leave 3 + 2 = 5.
    EXPECT_EQ(static_cast<size_t>(c.degreeQ + c.degreeR - 2), survivor->bones.size());
    EXPECT_EQ(boneCount - 1, skeleton.bones.size());
    EXPECT_EQ(1u + leaves.size(), skeleton.joints.size());
    for (TorSkeletonJoint* leaf : leaves) {
        ASSERT_EQ(1u, leaf->bones.size());
        // Holds for both storage orders of the leaf bones, so the removed joint must have been
        // replaced whether it was joint0 or joint1.
        EXPECT_EQ(survivor, (*leaf->bones.begin())->otherJoint(leaf));
    }
    expectConsistent(skeleton);
}

// Where type 0 or 2 is at r, r survives at 2. Where it is at q, q moves with weight 1 against r's
// degree: degree 2 gives 2 * 2 / 3 = 4/3, degree 3 gives 2 * 3 / 4 = 1.5. Otherwise q survives and
// the ends weigh their degree above two, never less than zero: degrees 4 and 3 weigh 2 and 1, so x
// = 2 * 1 / 3. If both weights are zero, the midpoint 1 is used.
INSTANTIATE_TEST_SUITE_P(SurvivorRules, TorSkeletonCollapse,
    ::testing::Values(CollapseCase { "TipSurvivesUnmoved", 1, 2, 0, 1, false, 2.0 },
        CollapseCase { "TipAtQMovesTowardsR", 0, 1, 1, 2, true, 4.0 / 3.0 },
        CollapseCase { "RootAtQMovesTowardsR", 2, 2, 1, 3, true, 1.5 },
        CollapseCase { "RootAtRSurvivesUnmoved", 3, 3, 2, 2, false, 2.0 },
        CollapseCase { "EqualDegreesMeetHalfway", 1, 2, 1, 2, true, 1.0 },
        CollapseCase { "JunctionOfDegreeThreeStays", 3, 3, 1, 2, true, 0.0 },
        CollapseCase { "WeightedByDegreeAboveTwo", 1, 4, 3, 3, true, 2.0 / 3.0 },
        CollapseCase { "LeafAtQGoesToR", 1, 1, 3, 3, true, 2.0 },
        CollapseCase { "LeafAtRLeavesQ", 3, 4, 1, 1, true, 0.0 },
        CollapseCase { "NoWeightMeetsHalfway", 1, 1, 3, 2, true, 1.0 }),
    [](const ::testing::TestParamInfo<CollapseCase>& info) { return info.param.name; });

TEST(TorSkeletonPath, FindsTheRouteWithinATree)
{
    TorSkeleton skeleton;
    StarFixture star = buildStarSkeleton(skeleton);
    std::set<TorSkeletonJoint*> path;
    ASSERT_TRUE(star.limbs[0].tip->findPath(star.limbs[2].tip, path));
    // The path is a set, so it carries no order; it includes both ends and the centre, but nothing
    // from limb 1.
    const std::set<TorSkeletonJoint*> expected = { star.limbs[0].tip, star.limbs[0].middle,
        star.limbs[0].root, star.centre, star.limbs[2].root, star.limbs[2].middle, star.limbs[2].tip };
    EXPECT_EQ(expected, path);

    path.clear();
    // A search from a joint to itself succeeds, with that joint alone as the path.
    ASSERT_TRUE(star.limbs[1].middle->findPath(star.limbs[1].middle, path));
    EXPECT_EQ(std::set<TorSkeletonJoint*> { star.limbs[1].middle }, path);
}

TEST(TorSkeletonPath, FailsAcrossTreesAndLeavesThePathEmpty)
{
    TorSkeleton skeleton;
    StarFixture star = buildStarSkeleton(skeleton);
    // A second tree in the same skeleton and a joint of another skeleton.
    TorSkeletonJoint* island = new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(9, 9, 9), 0, -1);
    new TorSkeletonBone(
        &skeleton, island, new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(9, 9, 8), 0, -1), 0);
    TorSkeleton other;
    StarFixture otherStar = buildStarSkeleton(other);

    for (TorSkeletonJoint* target : { island, otherStar.centre }) {
        std::set<TorSkeletonJoint*> path;
        EXPECT_FALSE(star.limbs[0].tip->findPath(target, path));
        // A failed search walks through joints before giving up, and none of them may remain in
        // the result.
        EXPECT_TRUE(path.empty());
    }
}

TEST(TorSkeletonPose, SetRestPoseRecordsPositionsAndClearsOrientations)
{
    TorSkeleton skeleton;
    StarFixture star = buildStarSkeleton(skeleton);
    // Moves joints away from their rest positions first, so that the call has something to record
    // and an orientation to clear.
    star.limbs[0].bones[1]->rotate(star.limbs[0].root, quarterTurnAboutZ(), 1);
    skeleton.setRestPose();
    for (TorSkeletonJoint* joint : skeleton.joints)
        EXPECT_EQ(joint->position, joint->restPosition);
    for (TorSkeletonBone* bone : skeleton.bones)
        EXPECT_EQ(1.0, bone->orientation[3]);
}

TEST(TorSkeletonChain, NoChainWithoutTwoDistinctEnds)
{
    TorSkeleton skeleton;
    StarFixture star = buildStarSkeleton(skeleton);
    // Three ways to lack a chain are tried in turn: no end set, a start without an end, and both
    // ends naming the same joint.
    skeleton.updateChain();
    EXPECT_EQ(nullptr, skeleton.chain);
    skeleton.chainStart = star.limbs[0].tip;
    skeleton.updateChain();
    EXPECT_EQ(nullptr, skeleton.chain);
    skeleton.chainEnd = star.limbs[0].tip;
    skeleton.updateChain();
    EXPECT_EQ(nullptr, skeleton.chain);
}

TEST(TorSkeletonCopy, IdentityCopyReproducesEveryBoneAndJointThatHasOne)
{
    TorSkeleton source;
    StarFixture star = buildStarSkeleton(source);
    star.limbs[1].bones[1]->rotate(star.limbs[1].root, quarterTurnAboutZ(), 1);
    // A rest position unrelated to the position shows that it is copied as such and not worked out
    // from the pose.
    star.limbs[1].tip->restPosition = OpenMesh::Vec3d(7, 8, 9);
    new TorSkeletonJoint(&source, OpenMesh::Vec3d(5, 5, 5), 0, 42); // no bones: not copied

    TorSkeleton copy;
    QHash<TorSkeletonJoint*, TorSkeletonJoint*> jointMap;
    QHash<TorSkeletonBone*, TorSkeletonBone*> boneMap;
    const qglviewer::Frame identity;
    copy.copyFrom(source, jointMap, &identity, boneMap);

    // The source holds eleven joints, but the one without bones is left out of the copy and of the
    // map.
    EXPECT_EQ(10u, copy.joints.size());
    EXPECT_EQ(9u, copy.bones.size());
    EXPECT_EQ(10, jointMap.size());
    EXPECT_EQ(9, boneMap.size());
    for (TorSkeletonBone* bone : source.bones) {
        TorSkeletonBone* twin = boneMap.value(bone);
        ASSERT_NE(nullptr, twin);
        EXPECT_EQ(&copy, twin->skeleton);
        EXPECT_EQ(bone->segmentID, twin->segmentID);
        EXPECT_EQ(jointMap.value(bone->joint0), twin->joint0);
        EXPECT_EQ(jointMap.value(bone->joint1), twin->joint1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bone->orientation[i], twin->orientation[i]);
    }
    for (auto it = jointMap.cbegin(); it != jointMap.cend(); ++it) {
        EXPECT_EQ(it.key()->type, it.value()->type);
        EXPECT_EQ(it.key()->id, it.value()->id);
        // Positions pass through the frame and are compared with a tolerance, whereas rest
        // positions bypass it and must match exactly.
        expectNear(it.key()->position, it.value()->position, 1e-6);
        EXPECT_EQ(it.key()->restPosition, it.value()->restPosition);
    }
    expectConsistent(copy);
}

TEST(TorSkeletonCopy, FrameMovesPositionsButNotRestPositionsAndSeedsAreReused)
{
    TorSkeleton target;
    TorSkeletonJoint* anchor = new TorSkeletonJoint(&target, OpenMesh::Vec3d(0, 0, 0), 3, 0);
    TorSkeleton source;
    StarFixture star = buildStarSkeleton(source);

    // A pure translation. Copied positions are expressed in the frame's coordinates, so a source
    // point p ends up at p - (1, 2, 3).
    qglviewer::Frame frame(qglviewer::Vec(1, 2, 3), qglviewer::Quaternion());
    QHash<TorSkeletonJoint*, TorSkeletonJoint*> jointMap;
    // An entry present before the call makes the copy attach to that joint instead of creating
    // one.
    jointMap.insert(star.centre, anchor);
    jointMap.insert(star.limbs[1].tip, nullptr); // a seed that names nothing
    QHash<TorSkeletonBone*, TorSkeletonBone*> boneMap;
    target.copyFrom(source, jointMap, &frame, boneMap);

    // Nine new joints plus the anchor, which stands in for the centre and receives its three
    // bones. Without the seed there would be eleven.
    EXPECT_EQ(10u, target.joints.size());
    EXPECT_EQ(3u, anchor->bones.size());
    TorSkeletonJoint* tip = jointMap.value(star.limbs[0].tip);
    expectNear(star.limbs[0].tip->position - OpenMesh::Vec3d(1, 2, 3), tip->position, 1e-6);
    EXPECT_EQ(star.limbs[0].tip->restPosition, tip->restPosition);
    // The null seed counts as no seed: a joint was created in the target and the map entry now
    // points to it.
    TorSkeletonJoint* unseeded = jointMap.value(star.limbs[1].tip);
    ASSERT_NE(nullptr, unseeded);
    EXPECT_EQ(1u, target.joints.count(unseeded));
    expectConsistent(target);
}

} // namespace
