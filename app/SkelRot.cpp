#include "SkelRot.h"

#include "Precondition.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QGLViewer/quaternion.h>

using qglviewer::Quaternion;
using qglviewer::Vec;

SkelRot::SkelRot(int x, int y, const Vec& viewDirection, const Vec& pivotScreen, TorSkeletonBone* bone,
    int jointIndex, TorSkeletonJoint* pivot)
    : PointDragger(x, y)
    , viewDirection(viewDirection)
    , pivotScreen(pivotScreen)
    , lastVector(Vec(x, y, 0.0) - pivotScreen)
    , bone(bone)
    , jointIndex(jointIndex)
    , pivot(pivot)
{
    VANDREL_PRECONDITION(bone != nullptr && pivot != nullptr && (jointIndex == 0 || jointIndex == 1));
}

void SkelRot::move(int x, int y)
{
    const Vec v = Vec(x, y, 0.0) - pivotScreen;
    const Quaternion swept(lastVector, v);
    lastVector = v;
    // About the view direction, in the sense the mouse went round the pivot's projection; a
    // sweep without a sense (s = 0) turns nothing.
    const double s = swept.axis().z;
    const Quaternion turn(viewDirection * s, swept.angle());
    bone->rotate(pivot, turn, jointIndex);
}
