// The "Skeleton" element: writing and checked reading of a skeleton, its joints and its bones.

#include "PointElement.h"
#include "TorSkeleton.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QDomNodeList>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace
{

// A joint as read from the document, held apart from the skeleton until every check has passed.
struct JointRecord {
    OpenMesh::Vec3d position;
    OpenMesh::Vec3d restPosition;
    int type = 0;
    int id = 0;
};

// A bone as read from the document. Its ends are positions in the list of joint records, not the
// joints' own id values.
struct BoneRecord {
    int joint0 = 0;
    int joint1 = 0;
    int segmentID = 0;
    qglviewer::Quaternion orientation;
};

// Finds the representative of i's component; a root is its own parent. Each step also points i at
// its grandparent, which shortens later searches: with parents 1, 2, 3, 3 and i = 0, entry 0
// becomes 2, the search goes on from 2 and returns 3.
int findRoot(std::vector<int>& parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Fills one record per Joint element in document order, so a record's index is the number that
// bones refer to. After a false return the records may be partly filled and must not be used.
bool readJoints(const QDomElement& skeletonElement, std::vector<JointRecord>& records)
{
    const QDomElement jointsElement = skeletonElement.firstChildElement("Joints");
    // This collects descendants at any depth. Without a "Joints" element the list is empty, and
    // the counts are then compared with 0.
    const QDomNodeList list = jointsElement.elementsByTagName("Joint");
    if (!countAgrees(jointsElement, "numJoints", list.size())
        || !countAgrees(skeletonElement, "numJoints", list.size())) {
        std::printf("numJoints attribute is inconsistent!\n");
        return false;
    }
    records.resize(static_cast<size_t>(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement element = list.item(i).toElement();
        JointRecord& record = records[static_cast<size_t>(i)];
        // The range is tested only once the number has been read.
        if (!intAttribute(element, "type", 0, &record.type) || record.type < 0 || record.type > 3) {
            std::printf("Joint %d: type is not 0 to 3!\n", i);
            return false;
        }
        if (!intAttribute(element, "id", 0, &record.id)) {
            std::printf("Joint %d: id is not an integer!\n", i);
            return false;
        }
        if (!childPoint(element, "Position", &record.position)
            || !childPoint(element, "RestPosition", &record.restPosition)) {
            std::printf("Joint %d: a position is not a finite point!\n", i);
            return false;
        }
    }
    return true;
}

// Reads the bones against jointCount joints, which must therefore have been read first. It stops
// at the first fault, leaving the records partly filled.
bool readBones(const QDomElement& skeletonElement, int jointCount, std::vector<BoneRecord>& records)
{
    const QDomElement bonesElement = skeletonElement.firstChildElement("Bones");
    const QDomNodeList list = bonesElement.elementsByTagName("Bone");
    if (!countAgrees(bonesElement, "numBones", list.size())
        || !countAgrees(skeletonElement, "numBones", list.size())) {
        std::printf("numBones attribute is inconsistent!\n");
        return false;
    }
    // Joints already joined by bones: a bone between two of them would close a cycle, and the
    // walks over a skeleton need a forest.
    std::vector<int> component(static_cast<size_t>(jointCount));
    // Every joint starts as a component of its own.
    std::iota(component.begin(), component.end(), 0);
    records.resize(static_cast<size_t>(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement element = list.item(i).toElement();
        BoneRecord& record = records[static_cast<size_t>(i)];
        // The range has to be settled here, because both ends index the component table below.
        if (!intAttribute(element, "joint0ID", 0, &record.joint0)
            || !intAttribute(element, "joint1ID", 0, &record.joint1) || record.joint0 < 0
            || record.joint0 >= jointCount || record.joint1 < 0 || record.joint1 >= jointCount) {
            std::printf("Bone %d: an end is not one of the %d joints!\n", i, jointCount);
            return false;
        }
        if (record.joint0 == record.joint1) {
            std::printf("Bone %d: joins joint %d to itself!\n", i, record.joint0);
            return false;
        }
        // Equal roots mean that a path already joins the two ends. With bones 0-1 and 1-2
        // accepted, a bone 2-0 finds root 2 on both sides and is refused; so is a second bone
        // between the same two joints.
        const int root0 = findRoot(component, record.joint0);
        const int root1 = findRoot(component, record.joint1);
        if (root0 == root1) {
            std::printf("Bone %d: closes a cycle of bones!\n", i);
            return false;
        }
        // Merges the two components by hanging one root under the other. Linking the ends
        // themselves instead of their roots would cut off joints merged earlier.
        component[root0] = root1;
        if (!intAttribute(element, "segmentID", 0, &record.segmentID)) {
            std::printf("Bone %d: segmentID is not an integer!\n", i);
            return false;
        }
        // Absent components read as the identity's, as the quaternion's own reader does.
        const QDomElement orientation = element.firstChildElement("Orientation");
        bool ok[4] = { true, true, true, true };
        // Without an Orientation element the four values are 0, 0, 0 and 1, whose squares sum to
        // 1, so the bone passes the test below with no rotation.
        const double q0 = doubleAttribute(orientation, "q0", 0.0, &ok[0]);
        const double q1 = doubleAttribute(orientation, "q1", 0.0, &ok[1]);
        const double q2 = doubleAttribute(orientation, "q2", 0.0, &ok[2]);
        const double q3 = doubleAttribute(orientation, "q3", 1.0, &ok[3]);
        // The comparison is negated so that a NaN sum is refused along with a zero one.
        if (!(ok[0] && ok[1] && ok[2] && ok[3]) || !(q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3 > 0.0)) {
            std::printf("Bone %d: Orientation is not a rotation!\n", i);
            return false;
        }
        record.orientation = qglviewer::Quaternion(q0, q1, q2, q3);
    }
    return true;
}

} // namespace

// Writes what belongs to the joint alone; its number depends on the whole skeleton, which adds it
// as "joint_id".
QDomElement TorSkeletonJoint::domElement(QDomDocument& document) const
{
    QDomElement element = document.createElement("Joint");
    element.setAttribute("type", type);
    element.setAttribute("id", id);
    element.appendChild(pointDomElement(position, document, "Position"));
    element.appendChild(pointDomElement(restPosition, document, "RestPosition"));
    return element;
}

QDomElement TorSkeletonBone::domElement(
    QDomDocument& document, const QHash<TorSkeletonJoint*, int>& jointIds) const
{
    QDomElement element = document.createElement("Bone");
    element.setAttribute("segmentID", segmentID);
    // A joint missing from jointIds is written as -1, which readBones refuses, so the map must
    // cover both ends of the bone.
    element.setAttribute("joint0ID", jointIds.value(joint0, -1));
    element.setAttribute("joint1ID", jointIds.value(joint1, -1));
    // The quaternion's own writer keeps six digits; a saved pose must come back exactly.
    QDomElement orientationElement = document.createElement("Orientation");
    setDoubleAttribute(orientationElement, "q0", orientation[0]);
    setDoubleAttribute(orientationElement, "q1", orientation[1]);
    setDoubleAttribute(orientationElement, "q2", orientation[2]);
    setDoubleAttribute(orientationElement, "q3", orientation[3]);
    element.appendChild(orientationElement);
    return element;
}

// Joints are written before bones because each bone looks up its ends in the jointIds filled by
// the first loop. The numbers follow pointer order, so the same skeleton may be numbered
// differently in another run; callers should refer to bones and joints through the two maps filled
// here.
QDomElement TorSkeleton::domElement(QDomDocument& document, QHash<TorSkeletonBone*, int>& boneIds,
    QHash<TorSkeletonJoint*, int>& jointIds) const
{
    boneIds.clear();
    jointIds.clear();
    boneIds.reserve(static_cast<int>(bones.size()));
    jointIds.reserve(static_cast<int>(joints.size()));

    QDomElement element = document.createElement("Skeleton");
    QDomElement jointsElement = document.createElement("Joints");
    // Appending before filling works because QDomElement objects are handles to shared nodes:
    // children added later still appear under the parent.
    element.appendChild(jointsElement);
    // The cast picks one overload of setAttribute, as size_t matches none of them exactly on some
    // platforms.
    element.setAttribute("numJoints", static_cast<qulonglong>(joints.size()));
    int i = 0;
    for (TorSkeletonJoint* joint : joints) {
        jointIds.insert(joint, i);
        QDomElement jointElement = joint->domElement(document);
        jointElement.setAttribute("joint_id", i);
        jointsElement.appendChild(jointElement);
        ++i;
    }

    QDomElement bonesElement = document.createElement("Bones");
    element.appendChild(bonesElement);
    element.setAttribute("numBones", static_cast<qulonglong>(bones.size()));
    i = 0;
    for (TorSkeletonBone* bone : bones) {
        boneIds.insert(bone, i);
        QDomElement boneElement = bone->domElement(document, jointIds);
        boneElement.setAttribute("bone_id", i);
        bonesElement.appendChild(boneElement);
        ++i;
    }
    return element;
}

// Works in two phases: parse and check into records, then delete the old joints and build the new
// ones. Once the second phase starts, pointers to the former joints and bones are dead, so callers
// must take the new ones from the two lists.
bool TorSkeleton::initFromDOMElement(const QDomElement& element, std::vector<TorSkeletonBone*>& boneList,
    std::vector<TorSkeletonJoint*>& jointList)
{
    if (element.tagName() != "Skeleton") {
        std::printf("DOM element is not a skeleton!\n");
        return false;
    }
    // Everything is read and checked before the skeleton changes, so a bad file leaves it whole.
    std::vector<JointRecord> jointRecords;
    std::vector<BoneRecord> boneRecords;
    if (!readJoints(element, jointRecords)
        || !readBones(element, static_cast<int>(jointRecords.size()), boneRecords))
        return false;

    // The joints are copied out first so that the loop does not walk the set while joints are
    // being deleted; their bones go with them.
    const std::vector<TorSkeletonJoint*> doomed(joints.begin(), joints.end());
    for (TorSkeletonJoint* joint : doomed)
        delete joint;
    boneList.clear();
    jointList.clear();
    jointList.reserve(jointRecords.size());
    boneList.reserve(boneRecords.size());
    // Joints come first because a bone's constructor needs both ends. Pushing them in record order
    // makes jointList[k] the joint that a stored end number k means.
    for (const JointRecord& record : jointRecords) {
        TorSkeletonJoint* joint = new TorSkeletonJoint(this, record.position, record.type, record.id);
        joint->restPosition = record.restPosition;
        jointList.push_back(joint);
    }
    for (const BoneRecord& record : boneRecords) {
        // readBones has already made sure that both numbers are in range and differ, which the
        // constructor's preconditions rely on.
        TorSkeletonBone* bone = new TorSkeletonBone(this, jointList[static_cast<size_t>(record.joint0)],
            jointList[static_cast<size_t>(record.joint1)], record.segmentID);
        bone->orientation = record.orientation;
        boneList.push_back(bone);
    }
    return true;
}
