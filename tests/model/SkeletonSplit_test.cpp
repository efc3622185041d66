/*
 * Splits the skeleton of a tube along a drawn stroke and compares both halves with expected lists
 * of joints and bones. Each test projects the mesh, passes the faces that leave and the stroke to
 * splitSkeleton, which fills a new skeleton and returns its records, and then hands those records
 * to removeLeavingJoints for the old skeleton. The halves are compared after both steps. Since the
 * skeletons hold pointers in sets without a useful order, they are first turned into sorted keys
 * of heights, types and ids.
 */
#include "CutFixtures.h"
#include "ShapeFixtures.h"
#include "SkeletonSplit.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using OpenMesh::Vec3d;
using namespace CutFixtures;

// A joint as (height, type, id), a bone as (segment, height of joint0, height of joint1), the
// heights rounded to thousandths: the skeletons of a tube along z compared by content.
typedef std::tuple<long, int, int> JointKey;
// The ends stay in the order joint0, joint1, so a bone whose ends were swapped counts as
// different.
typedef std::tuple<int, long, long> BoneKey;

long height(const TorSkeletonJoint* joint)
{
    return std::lround(joint->position[2] * 1000.0);
}

std::vector<JointKey> jointsOf(const TorSkeleton& skeleton)
{
    // Sorted because the set's order says nothing about the joints. Duplicates are kept, so a
    // joint that was added twice makes the lists differ.
    std::vector<JointKey> keys;
    for (const TorSkeletonJoint* joint : skeleton.joints)
        keys.emplace_back(height(joint), joint->type, joint->id);
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<BoneKey> bonesOf(const TorSkeleton& skeleton)
{
    std::vector<BoneKey> keys;
    for (const TorSkeletonBone* bone : skeleton.bones)
        keys.emplace_back(bone->segmentID, height(bone->joint0), height(bone->joint1));
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The tube of length 4 with joints at heights 0, 2 and 4 that carry the ids 10, 11 and 12.
TubeFixture numberedTube()
{
    // Five rings of twelve vertices, length 4 and radius 0.5. The ids set below differ from the
    // joints' places in the array, so that an index used as an id would show.
    TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, 5, 12, 4.0, 0.5);
    for (int j = 0; j < 3; ++j)
        tube.joints[static_cast<size_t>(j)]->id = 10 + j;
    return tube;
}

// The faces wholly on one side of the height, as a cut there leaves them.
std::vector<int> facesOnSide(const TriMesh& mesh, double height, bool above)
{
    std::vector<int> faces;
    for (TriMesh::FaceHandle fh : mesh.faces()) {
        // A face counts if all its corners lie on the wanted side. With a height of 2.6, a face
        // with corners at 2 and 3 belongs to neither side. A corner exactly at the height counts
        // as below.
        bool inside = true;
        for (TriMesh::VertexHandle vh : mesh.fv_range(fh))
            inside = inside && (mesh.point(vh)[2] > height) == above;
        if (inside)
            faces.push_back(fh.idx());
    }
    return faces;
}

} // namespace

TEST(SkeletonSplit, JointsGoByTheirSideAndCrossingBonesEndAtCutJointsInBothSkeletons)
{
    struct Row {
        const char* name;
        double height;
        // Tells which side's faces are handed to the split; that side goes to the new skeleton.
        bool leavingAbove;
        // All four lists must be written in sorted order, joints by height and bones by segment,
        // since they are compared with sorted keys.
        std::vector<JointKey> newJoints, oldJoints;
        std::vector<BoneKey> newBones, oldBones;
    };
    // A bone that is cut gets an end joint in both skeletons, with the id of the joint it
    // replaces. In the first row the bone from 11 to 12 is cut at 2600: the new skeleton has a
    // joint with id 11 there, the old one a joint with id 12. Cut joints have type 0, while the
    // joint between the two bones has type 1 on the side where it stays.
    const Row rows[] = {
        { "the top leaves, cut in the upper bone", 2.6, true, { { 2600, 0, 11 }, { 4000, 0, 12 } },
            { { 0, 0, 10 }, { 2000, 1, 11 }, { 2600, 0, 12 } }, { { 1, 2600, 4000 } },
            { { 0, 0, 2000 }, { 1, 2000, 2600 } } },
        { "the bottom leaves, cut in the lower bone", 1.3, false, { { 0, 0, 10 }, { 1300, 0, 11 } },
            { { 1300, 0, 10 }, { 2000, 1, 11 }, { 4000, 0, 12 } }, { { 0, 0, 1300 } },
            { { 0, 1300, 2000 }, { 1, 2000, 4000 } } },
        { "the top leaves with two bones", 1.3, true, { { 1300, 0, 10 }, { 2000, 1, 11 }, { 4000, 0, 12 } },
            { { 0, 0, 10 }, { 1300, 0, 11 } }, { { 0, 1300, 2000 }, { 1, 2000, 4000 } }, { { 0, 0, 1300 } } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeFixture tube = numberedTube();
        Shape3d& shape = *tube.shape;
        ProjectedVertices screen(shape.mesh, topViewProjection());
        // Runs from x = -1 to 1, well past the tube's radius of 0.5 on both sides, so it crosses
        // the projected bone.
        const std::vector<Vec3d> stroke
            = straightStroke(topPixel(-1.0, row.height), topPixel(1.0, row.height), 20);
        TorSkeleton newSkeleton;
        const SkeletonSplit split = splitSkeleton(shape.skeleton, newSkeleton, shape.mesh,
            facesOnSide(shape.mesh, row.height, row.leavingAbove), screen, stroke);
        // Has to follow the split, whose records it takes, and has to come before the old skeleton
        // is compared.
        removeLeavingJoints(shape.skeleton, split);

        EXPECT_EQ(jointsOf(newSkeleton), row.newJoints);
        EXPECT_EQ(jointsOf(shape.skeleton), row.oldJoints);
        EXPECT_EQ(bonesOf(newSkeleton), row.newBones);
        EXPECT_EQ(bonesOf(shape.skeleton), row.oldBones);
        // One crossing bone, kept in both; the bone map names the new skeleton's bones.
        EXPECT_EQ(split.cutRecords.size(), 1u);
        for (auto it = split.boneMap.constBegin(); it != split.boneMap.constEnd(); ++it)
            EXPECT_EQ(newSkeleton.bones.count(it.value()), 1u);
        // The cut records are keyed by the old skeleton's bones, which must still be there after
        // the leaving joints were removed.
        for (const auto& record : split.cutRecords)
            EXPECT_EQ(shape.skeleton.bones.count(record.first), 1u);
    }
}

TEST(SkeletonSplit, ABoneTheStrokeMissesIsCutAtItsFirstJointWithAMessage)
{
    TubeFixture tube = numberedTube();
    Shape3d& shape = *tube.shape;
    ProjectedVertices screen(shape.mesh, topViewProjection());
    // The faces above 2.6 leave, but the stroke runs beside the tube.
    const std::vector<Vec3d> stroke = straightStroke(topPixel(-3.0, 2.6), topPixel(-2.0, 2.6), 4);
    TorSkeleton newSkeleton;
    // The message goes to standard output and is compared as a whole, so anything else printed
    // during the split would fail the test as well.
    testing::internal::CaptureStdout();
    const SkeletonSplit split = splitSkeleton(
        shape.skeleton, newSkeleton, shape.mesh, facesOnSide(shape.mesh, 2.6, true), screen, stroke);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, " Error!!!  Could not found intersection of the bone!\n");
    removeLeavingJoints(shape.skeleton, split);
    // Without a crossing the cut falls on the bone's first joint, at 2000 instead of 2600. The old
    // skeleton then has two joints at that height: its own with type 1 and id 11, and the cut end
    // with type 0 and id 12, which sorts first.
    EXPECT_EQ(jointsOf(newSkeleton), (std::vector<JointKey> { { 2000, 0, 11 }, { 4000, 0, 12 } }));
    EXPECT_EQ(
        jointsOf(shape.skeleton), (std::vector<JointKey> { { 0, 0, 10 }, { 2000, 0, 12 }, { 2000, 1, 11 } }));
}

TEST(SkeletonSplit, ATipJointJustBeyondTheSurfaceGoesWithTheSideOfItsNearestVertex)
{
    // The smoothing of a part build leaves thin limb ends a little short of their tip joints: the
    // tip then projects onto no face at all.
    for (const bool topLeaves : { true, false }) {
        SCOPED_TRACE(topLeaves ? "the top leaves" : "the bottom leaves");
        TubeFixture tube = numberedTube();
        Shape3d& shape = *tube.shape;
        // The mesh ends at height 4, so the tip is 0.1 beyond it. Rest position and position are
        // moved together, which leaves the skeleton in its rest pose.
        tube.joints[2]->position = tube.joints[2]->restPosition = Vec3d(0.0, 0.0, 4.1);
        ProjectedVertices screen(shape.mesh, topViewProjection());
        const std::vector<Vec3d> stroke = straightStroke(topPixel(-1.0, 2.6), topPixel(1.0, 2.6), 20);
        TorSkeleton newSkeleton;
        const SkeletonSplit split = splitSkeleton(
            shape.skeleton, newSkeleton, shape.mesh, facesOnSide(shape.mesh, 2.6, topLeaves), screen, stroke);
        removeLeavingJoints(shape.skeleton, split);
        const std::vector<JointKey> withTip = jointsOf(topLeaves ? newSkeleton : shape.skeleton);
        const std::vector<JointKey> without = jointsOf(topLeaves ? shape.skeleton : newSkeleton);
        // Counting in both halves catches a tip that was lost as well as one that was put on both
        // sides.
        EXPECT_EQ(std::count(withTip.begin(), withTip.end(), JointKey { 4100, 0, 12 }), 1);
        EXPECT_EQ(std::count(without.begin(), without.end(), JointKey { 4100, 0, 12 }), 0);
    }
}
