/*
 * Turns mouse motion into a shift of an inverse-kinematics target and lets the chain's solver
 * follow it. Each move is measured from the position the previous one stored.
 */
#include "ChainDragger.h"

#include "IKChain.h"
#include "Precondition.h"
#include "TorSkeleton.h"
#include "TorSkeletonJoint.h"

using qglviewer::Vec;

namespace
{

// Solver steps per mouse move.
const int kStepsPerMove = 400;

} // namespace

ChainDragger::ChainDragger(
    int x, int y, TorSkeletonJoint* joint, const Vec& up, const Vec& right, IKChain* chain)
    : PointDragger(x, y)
    , joint(joint)
    , up(up)
    , right(right)
    , chain(chain)
{
    VANDREL_PRECONDITION(joint != nullptr && chain != nullptr);
}

ChainDragger::~ChainDragger()
{
    delete chain;
}

void ChainDragger::move(int x, int y)
{
    const float dx = static_cast<float>(x - lastX);
    const float dy = static_cast<float>(y - lastY);
    // The y term is subtracted: going from y 100 to 90 makes dy -10 and shifts the target by 10
    // times up.
    const Vec delta = dx * right - dy * up;
    chain->targetPoint += OpenMesh::Vec3d(delta.x, delta.y, delta.z);
    for (int i = 0; i < kStepsPerMove; ++i) {
        chain->updateJacobian();
        chain->solveStep();
    }
    chain->updateReach();
    lastX = x;
    lastY = y;
}

void ChainDragger::release()
{
    TorSkeleton* skeleton = joint->skeleton;
    // A pointer to another chain is left alone. This has to precede the delete, which frees the
    // chain.
    if (skeleton->chain == chain)
        skeleton->chain = nullptr;
    delete this;
}
