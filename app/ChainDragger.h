#pragma once

#include "Draggable.h"

#include <QGLViewer/vec.h>

class IKChain;
class TorSkeletonJoint;

// Drags the end of an inverse-kinematics chain: each move shifts the chain's target by the mouse
// motion at the end joint's depth and runs the solver. Made by ChainDraggable; owns the chain,
// which the skeleton also points to (its `chain`) until the release.
class ChainDragger : public PointDragger
{
public:
    // `up` and `right` as for WorldDragger. Takes ownership of `chain`.
    ChainDragger(int x, int y, TorSkeletonJoint* joint, const qglviewer::Vec& up, const qglviewer::Vec& right,
        IKChain* chain);
    // Deletes the chain without touching its skeleton (which may be gone by then).
    ~ChainDragger() override;

    // 400 solver steps towards the moved target, then one reach update.
    void move(int x, int y) override;
    // The skeleton forgets the chain, the chain is deleted, then the dragger.
    void release() override;

    TorSkeletonJoint* joint;
    qglviewer::Vec up;
    qglviewer::Vec right;
    IKChain* chain;
};
