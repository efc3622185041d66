/*
 * Writes a star skeleton to a DOM element, reads it into a second skeleton and compares the two,
 * then checks what a refused read leaves behind. The id maps filled by domElement tie the halves
 * together: an id is also the index of the read object in the vectors that initFromDOMElement
 * fills. Refusal has to leave the skeleton and both vectors as they were, whether the fault shows
 * at once or late.
 */
#include "ShapeFixtures.h"
#include "TorSkeleton.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QDomDocument>
#include <gtest/gtest.h>
#include <string>

namespace
{

TEST(TorSkeletonElement, ReadsBackInDocumentOrderWithTheWrittenNumbers)
{
    TorSkeleton source;
    StarFixture star = buildStarSkeleton(source);
    // The turn makes position differ from restPosition and gives some bones a non-trivial
    // orientation, so a mix-up of these fields would show.
    star.limbs[2].bones[1]->rotate(
        star.limbs[2].root, qglviewer::Quaternion(qglviewer::Vec(0, 0, 1), 1.0), 1);
    QDomDocument document;
    QHash<TorSkeletonBone*, int> boneIds;
    QHash<TorSkeletonJoint*, int> jointIds;
    const QDomElement element = source.domElement(document, boneIds, jointIds);
    ASSERT_EQ(10, jointIds.size());
    ASSERT_EQ(9, boneIds.size());

    TorSkeleton skeleton;
    new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(5, 5, 5), 0, 0); // replaced by the read
    std::vector<TorSkeletonBone*> bones;
    std::vector<TorSkeletonJoint*> joints;
    ASSERT_TRUE(skeleton.initFromDOMElement(element, bones, joints));
    ASSERT_EQ(10u, joints.size());
    ASSERT_EQ(9u, bones.size());
    // Ten, not eleven: the joint placed there beforehand must be gone.
    EXPECT_EQ(10u, skeleton.joints.size());
    for (auto it = jointIds.cbegin(); it != jointIds.cend(); ++it) {
        const TorSkeletonJoint* read = joints[static_cast<size_t>(it.value())];
        // Exact equality on purpose: the text has to carry enough digits to give back the same
        // doubles, including those made by the rotation.
        EXPECT_EQ(it.key()->position, read->position);
        EXPECT_EQ(it.key()->restPosition, read->restPosition);
        EXPECT_EQ(it.key()->type, read->type);
        EXPECT_EQ(it.key()->id, read->id);
    }
    for (auto it = boneIds.cbegin(); it != boneIds.cend(); ++it) {
        const TorSkeletonBone* read = bones[static_cast<size_t>(it.value())];
        EXPECT_EQ(joints[static_cast<size_t>(jointIds.value(it.key()->joint0))], read->joint0);
        EXPECT_EQ(joints[static_cast<size_t>(jointIds.value(it.key()->joint1))], read->joint1);
        EXPECT_EQ(it.key()->segmentID, read->segmentID);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(it.key()->orientation[i], read->orientation[i]);
    }
}

TEST(TorSkeletonElement, RefusalLeavesSkeletonAndVectorsUntouched)
{
    TorSkeleton source;
    buildStarSkeleton(source);
    QDomDocument document;
    QHash<TorSkeletonBone*, int> boneIds;
    QHash<TorSkeletonJoint*, int> jointIds;
    QDomElement element = source.domElement(document, boneIds, jointIds);

    TorSkeleton skeleton;
    TorSkeletonJoint* kept = new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(5, 5, 5), 0, 0);
    // Both vectors start with one entry, so that clearing them would be noticed as well as
    // appending to them.
    std::vector<TorSkeletonBone*> bones(1, nullptr);
    std::vector<TorSkeletonJoint*> joints(1, kept);
    // A wrong tag, then a damage found only at the last joint, after the others were read.
    const struct {
        const char* tag;
        const char* y;
        const char* message;
    } cases[] = { { "skeleton", "0", "DOM element is not a skeleton!\n" },
        { "Skeleton", "nan", "Joint 9: a position is not a finite point!\n" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // QDomElement is a handle to shared data, so edits carry over between passes. The second
        // pass therefore sets the right tag again, or the damaged position would never be reached.
        element.setTagName(c.tag);
        element.firstChildElement("Joints")
            .lastChildElement("Joint")
            .firstChildElement("Position")
            .setAttribute("y", c.y);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(skeleton.initFromDOMElement(element, bones, joints));
        // Joints are numbered from 0 in the message, so the last of the ten is joint 9.
        EXPECT_EQ(c.message, testing::internal::GetCapturedStdout());
        ASSERT_EQ(1u, skeleton.joints.size());
        EXPECT_EQ(kept, *skeleton.joints.begin());
        EXPECT_EQ(std::vector<TorSkeletonJoint*>(1, kept), joints);
        EXPECT_EQ(std::vector<TorSkeletonBone*>(1, nullptr), bones);
    }
}

} // namespace
