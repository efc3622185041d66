#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QDomDocument>
#include <QDomElement>
#include <set>

class TorSkeleton;
class TorSkeletonBone;

// A joint of a skeleton. Types: 0 a limb tip or the only joint of a sphere part, 1 a joint inside
// a limb, 2 a limb root where the limb leaves a junction, 3 the centre of a junction.
class TorSkeletonJoint
{
public:
    // Makes a joint at `position` (also its rest position) with no bones and enters it into the
    // owner's joint set. The owner must not be null.
    TorSkeletonJoint(TorSkeleton* owner, const OpenMesh::Vec3d& position, int type, int id);
    // Deletes every bone at this joint (each leaves both its joints and the skeleton), leaves the
    // owner's joint set and clears the owner's chain ends that point here.
    ~TorSkeletonJoint();

    TorSkeletonJoint(const TorSkeletonJoint&) = delete;
    TorSkeletonJoint& operator=(const TorSkeletonJoint&) = delete;

    // Depth-first search along bones for `target`. Adds this joint to `path`; on success returns
    // true with `path` holding exactly the joints of the route from the first caller to `target`;
    // on failure returns false with `path` as it was before the call.
    bool findPath(TorSkeletonJoint* target, std::set<TorSkeletonJoint*>& path);

    // The "Joint" element with "type", "id", "Position" and "RestPosition"; the skeleton adds
    // "joint_id".
    QDomElement domElement(QDomDocument& document) const;

    OpenMesh::Vec3d position;
    OpenMesh::Vec3d restPosition;
    int type;
    // Junction index for junction joints, -1 for limb joints, 0 for a sphere part's joint.
    int id;
    // The bones meeting here; the joint's degree is their number. Deleted with the joint.
    std::set<TorSkeletonBone*> bones;
    // Scratch mark of the inverse-kinematics path walk.
    bool visited = false;
    TorSkeleton* skeleton;
};
