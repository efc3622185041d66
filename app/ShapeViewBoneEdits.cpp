// Splitting and collapsing the selected bone of a shape view.

#include "ShapeView.h"

#include "Shape3d.h"
#include "Undo.h"
#include "WorldView.h"

#include <QMouseEvent>

void ShapeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::ShiftModifier || !selectedBone)
        return;
    OpenMesh::Vec3d point;
    if (pointOnBone(selectedBone, event->x(), event->y(), &point))
        splitSelectedBone(point);
}

void ShapeView::splitSelectedBone(const OpenMesh::Vec3d& point)
{
    // A split at an end would make a bone of no length: refused before anything is recorded.
    if (!Shape3d::canSplitBone(selectedBone, point))
        return;
    shape->finishSkinningSetup();
    pushUndo(new GeneralUndo(this));
    shape->splitBone(selectedBone, point);
    selectedBone = nullptr;
    buildSkeletonList();
    WorldView::updateWorld();
}

void ShapeView::collapseSelectedBone()
{
    if (!selectedBone)
        return;
    shape->finishSkinningSetup();
    pushUndo(new GeneralUndo(this));
    shape->collapseBone(selectedBone);
    selectedBone = nullptr;
    // The collapse deletes the bone and one of its joints: no pointer of this view may keep them.
    dropStaleSkeletonPointers();
    buildSkeletonList();
    WorldView::updateWorld();
}
