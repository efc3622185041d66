#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <memory>
#include <vector>

class IKSolver;
class TorSkeleton;
class TorSkeletonJoint;

namespace qglviewer
{
class Camera;
class Frame;
}

// The largest turn of one joint in one solver step.
extern const double maxIKStepAngle;

// An inverse-kinematics chain: the joints on the skeleton's path from a start joint to an end
// joint, which the solver turns about one axis so that the end joint follows a target. Made by
// TorSkeleton::updateChain; the chain dragger sets the target, axis, frame and camera, runs the
// solver and deletes the chain on release. The joints belong to the skeleton: the chain only
// turns bones through TorSkeletonBone::rotate.
class IKChain
{
public:
    // The path from `start` to `end` along the bones; the start joint alone when there is none.
    IKChain(TorSkeletonJoint* start, TorSkeletonJoint* end);
    ~IKChain();
    IKChain(const IKChain&) = delete;
    IKChain& operator=(const IKChain&) = delete;

    // Makes the solver on first use, then computes the error and the Jacobian.
    void updateJacobian();
    // When a solver exists: one solver step, then every joint i < n - 1 turns the bone towards
    // joint i + 1 (and everything beyond it) by its angle about rotationAxis.
    void solveStep();
    // Releases joints from the end towards the start while the target's distance allows (the
    // reach budget only grows), and marks a target far beyond the last bone.
    void updateReach();
    // Draws the chain in the current GL context: a cylinder per bone (blue below reachIndex, red
    // from it, 10 × scale at the base and 5 × scale at the top) and a sphere at the end joint
    // (scene radius / 48 × scale; none without a camera). Leaves the matrices as it found them.
    void draw(double scale) const;

    int jointCount() const { return static_cast<int>(chainJoints.size()); }

    // Where the end joint should go, in the shape's coordinates.
    OpenMesh::Vec3d targetPoint = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    // The unit axis every joint turns about: the view direction in the shape's frame.
    OpenMesh::Vec3d rotationAxis = OpenMesh::Vec3d(0.0, 0.0, 1.0);
    // From the start joint (index 0) to the end joint (n - 1).
    std::vector<TorSkeletonJoint*> chainJoints;
    // The joints' positions when the chain was made.
    std::vector<OpenMesh::Vec3d> restPositions;
    TorSkeletonJoint* startJoint;
    TorSkeletonJoint* endJoint;
    // The lowest joint the solver turns; n - 2 at first, never growing.
    int reachIndex;
    TorSkeleton* ownerSkeleton;
    // Set by the dragger; not owned.
    qglviewer::Frame* shapeFrame = nullptr;
    qglviewer::Camera* viewCamera = nullptr;
    std::unique_ptr<IKSolver> solver;
    double reachBudget = 0.0;
    // The target lies far beyond the last bone: only its direction is followed.
    bool targetFar = false;

private:
    void markReachable(int index, double budget);
};
