/*
 * Turns the end joint's distance from its target into one angle per joint. computeJacobian reads
 * the chain's current pose, target and reach into the error and the matrix; step then works from
 * those alone, so it has to follow computeJacobian whenever the chain has moved.
 */
#include "IKSolver.h"

#include "DenseSVD.h"
#include "IKChain.h"
#include "TorSkeletonJoint.h"

#include <algorithm>

IKSolver::IKSolver(IKChain* owner)
    : chain(owner)
    , jointCount(owner->jointCount())
    , jacobian(3, jointCount)
    , leftVectors(3, 3)
    , singularValues(std::min(3, jointCount))
    , rightVectors(jointCount, jointCount)
    , effectorError(3)
    , deltaTheta(jointCount)
{
}

void IKSolver::computeJacobian()
{
    const int n = jointCount;
    if (n < 2 || n != chain->jointCount())
        return;
    const std::vector<TorSkeletonJoint*>& joints = chain->chainJoints;
    const OpenMesh::Vec3d end = joints[static_cast<size_t>(n - 1)]->position;
    const OpenMesh::Vec3d target = chain->targetPoint;
    OpenMesh::Vec3d error = target - end;
    if (chain->targetFar) {
        // Only the last bone's direction is pulled towards the target.
        const OpenMesh::Vec3d before = joints[static_cast<size_t>(n - 2)]->position;
        const OpenMesh::Vec3d towards = target - before;
        const double distance = towards.norm();
        // Aims at the point one bone length from the base towards the target, so the error stays
        // within twice that length however far the target is.
        error = distance > 0.0 ? (end - before).norm() / distance * towards - (end - before)
                               : OpenMesh::Vec3d(0.0, 0.0, 0.0);
    }
    for (int r = 0; r < 3; ++r)
        effectorError[r] = error[r];
    for (int i = std::max(chain->reachIndex, 0); i <= n - 2; ++i) {
        // Equals axis × (end - joint): with the joint at the origin, end (2,0,0) and axis (0,0,1),
        // the column is (0,2,0).
        const OpenMesh::Vec3d column = (joints[static_cast<size_t>(i)]->position - end) % chain->rotationAxis;
        for (int r = 0; r < 3; ++r)
            jacobian(r, i) = column[r];
    }
}

void IKSolver::step()
{
    deltaTheta.resize(jointCount);
    deltaTheta.setZero();
    if (jointCount < 2)
        return;
    if (!computeSVD(jacobian, leftVectors, singularValues, rightVectors))
        return;
    for (int i = 0; i < singularValues.size(); ++i) {
        const double w = singularValues[i];
        // Damping keeps weak directions from blowing up as 1/w would: w = 500 gives 0.001, and w =
        // 0 gives 0.
        const double factor = w / (w * w + lambdaSquared) * leftVectors.columnDot(effectorError, i);
        axpy(jointCount, rightVectors.column(i), 1, deltaTheta.data(), 1, factor);
    }
    const double largest = deltaTheta.infinityNorm();
    // One common factor keeps the ratios between joints: a largest angle of π/2 halves them all.
    if (largest > maxIKStepAngle)
        deltaTheta.scale(maxIKStepAngle / largest);
}
