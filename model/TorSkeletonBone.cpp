/*
 * Keeps bones and joints linked in both directions while the skeleton is posed or edited.
 * Construction, destruction and replaceJoint update the bone sets; split and collapse build on
 * them, so the forest stays connected through each edit. Posing goes through rotate, which changes
 * orientations and joint positions together, and frame() turns the result into a skinning
 * transform.
 */
#include "TorSkeletonBone.h"

#include "GeometryHelpers.h"
#include "Precondition.h"
#include "TorSkeleton.h"
#include "TorSkeletonJoint.h"

#include <algorithm>
#include <vector>

TorSkeletonBone::TorSkeletonBone(
    TorSkeleton* owner, TorSkeletonJoint* first, TorSkeletonJoint* second, int segmentID)
    : joint0(first)
    , joint1(second)
    , segmentID(segmentID)
    , skeleton(owner)
{
    VANDREL_PRECONDITION(owner != nullptr && first != nullptr && second != nullptr && first != second);
    VANDREL_PRECONDITION(first->skeleton == owner && second->skeleton == owner);
    joint0->bones.insert(this);
    joint1->bones.insert(this);
    skeleton->bones.insert(this);
}

TorSkeletonBone::~TorSkeletonBone()
{
    joint0->bones.erase(this);
    joint1->bones.erase(this);
    skeleton->bones.erase(this);
}

TorSkeletonJoint* TorSkeletonBone::otherJoint(const TorSkeletonJoint* joint) const
{
    if (joint == joint0)
        return joint1;
    if (joint == joint1)
        return joint0;
    return nullptr;
}

qglviewer::Frame TorSkeletonBone::frame() const
{
    const qglviewer::Vec p = toVec(joint0->position);
    const qglviewer::Vec r = toVec(joint0->restPosition);
    // Rotating r and adding this translation lands on p. For a quarter turn about z with r = p =
    // (1, 0, 0), r turns to (0, 1, 0) and the translation is (1, -1, 0), which gives (1, 0, 0)
    // again.
    return qglviewer::Frame(p - orientation.rotate(r), orientation);
}

void TorSkeletonBone::rotate(TorSkeletonJoint* pivot, const qglviewer::Quaternion& rotation, int endIndex)
{
    VANDREL_PRECONDITION(pivot != nullptr && (endIndex == 0 || endIndex == 1));
    orientation = rotation * orientation;
    // Repeated products drift away from unit length through rounding.
    orientation.normalize();
    TorSkeletonJoint* moved = endIndex == 0 ? joint0 : joint1;
    moved->position = pivot->position + toPoint(rotation.rotate(toVec(moved->position - pivot->position)));
    // The recursion passes on the far end of each bone: 1 when the moved joint is its joint0, else
    // 0. It skips the bone it came from and ends at joints with no other bone; a cycle would keep
    // it running.
    for (TorSkeletonBone* bone : moved->bones) {
        if (bone != this)
            bone->rotate(pivot, rotation, moved == bone->joint0 ? 1 : 0);
    }
}

TorSkeletonJoint* TorSkeletonBone::replaceJoint(TorSkeletonJoint* oldJoint, TorSkeletonJoint* newJoint)
{
    if (oldJoint != joint0 && oldJoint != joint1)
        return nullptr;
    VANDREL_PRECONDITION(newJoint != nullptr && newJoint != otherJoint(oldJoint));
    // Erasing before inserting keeps the bone registered even when both joints are the same.
    oldJoint->bones.erase(this);
    newJoint->bones.insert(this);
    if (oldJoint == joint0)
        joint0 = newJoint;
    else
        joint1 = newJoint;
    return newJoint;
}

std::pair<TorSkeletonJoint*, TorSkeletonBone*> TorSkeletonBone::split(
    const OpenMesh::Vec3d& point, int newJointID, int newSegmentID)
{
    TorSkeletonJoint* first = joint0;
    TorSkeletonJoint* second = joint1;
    // Only joint0's type 3 is passed on: types 2 and 2 or 3 and 1 give 3, while 1 and 3 give 1.
    const int type = ((first->type == 2 && second->type == 2) || first->type == 3) ? 3 : 1;
    TorSkeletonJoint* middle = new TorSkeletonJoint(skeleton, point, type, newJointID);
    // The old end is released first, so the new bone can take its place without ever forming a
    // second path between the two joints.
    replaceJoint(second, middle);
    TorSkeletonBone* added = new TorSkeletonBone(skeleton, middle, second, newSegmentID);
    return std::make_pair(middle, added);
}

TorSkeletonJoint* TorSkeletonBone::collapse()
{
    TorSkeletonJoint* q = joint0;
    TorSkeletonJoint* r = joint1;
    const double degQ = static_cast<double>(q->bones.size());
    const double degR = static_cast<double>(r->bones.size());

    TorSkeletonJoint* survivor = q;
    // The order of the tests sets the priority. A type 0 at r survives unmoved; otherwise q of
    // type 0 or 2 survives but is drawn towards r by r's degree: with degree 3, q at 0 and r at 4,
    // it moves to 3.
    if (r->type == 0) {
        survivor = r;
    } else if (q->type == 0 || q->type == 2) {
        q->position = (degR * r->position + q->position) / (degR + 1.0);
    } else if (r->type == 2) {
        survivor = r;
    } else if (q->bones.size() == r->bones.size()) {
        q->position = (q->position + r->position) * 0.5;
    } else {
        // Ends of degree 1 carry no weight; when neither carries any, the midpoint is the one
        // place that favours neither.
        const double weightR = std::max(degR - 2.0, 0.0);
        // Degrees count from 2 upwards: degrees 4 at r and 3 at q weigh 2 and 1, placing q two
        // thirds of the way to r. Degrees 1 and 2 both weigh 0 and lead to the midpoint.
        const double weightQ = std::max(degQ - 2.0, 0.0);
        const double sum = weightR + weightQ;
        if (sum > 0.0)
            q->position = (weightR * r->position + weightQ * q->position) / sum;
        else
            q->position = (q->position + r->position) * 0.5;
    }

    TorSkeletonJoint* doomed = survivor == q ? r : q;
    // replaceJoint erases from doomed->bones, so the walk needs its own copy of the set.
    const std::vector<TorSkeletonBone*> moving(doomed->bones.begin(), doomed->bones.end());
    for (TorSkeletonBone* bone : moving) {
        // This bone already ends at the survivor, and moving its other end there would break
        // replaceJoint's precondition.
        if (bone != this)
            bone->replaceJoint(doomed, survivor);
    }
    delete doomed; // deletes this bone too
    return survivor;
}
