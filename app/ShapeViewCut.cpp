// Cutting a shape view's part in two along a stroke drawn over it in its viewer.

#include "ShapeView.h"

#include "BasicStroke.h"
#include "GeometryHelpers.h"
#include "Shape3d.h"
#include "ShapeCut.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "Undo.h"
#include "World.h"
#include "WorldView.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/qglviewer.h>

#include <iterator>

using qglviewer::Vec;

namespace
{

// The flat loop is drawn about this pixel.
const double kLoopDrawingOrigin = 400.0;

} // namespace

// The returned function holds plain pointers to the camera and to this view's frame, so it must
// not outlive either. The matrices are renewed once, here, and not on each call; a camera that
// moves later needs a new function.
std::function<OpenMesh::Vec3d(const OpenMesh::Vec3d&)> ShapeView::screenProjection() const
{
    const qglviewer::Camera* camera = viewer->camera();
    // The camera projects with the matrices of its last computation: bring them up to date for a
    // camera that moved since the last repaint.
    camera->computeModelViewMatrix();
    camera->computeProjectionMatrix();
    const qglviewer::Frame* shapeFrame = &final_frame;
    return [camera, shapeFrame](const OpenMesh::Vec3d& p) {
        return toPoint(camera->projectedCoordinatesOf(toVec(p), shapeFrame));
    };
}

// Takes the stroke from the world's viewer. Without a world view or a current stroke there is
// nothing to cut, and the result is null.
ShapeView* ShapeView::cut(int firstSegment, bool shiftHeld)
{
    auto* world = dynamic_cast<WorldView*>(viewer);
    if (!world || !world->currentStroke())
        return nullptr;
    return cutAlong(world->currentStroke()->points, firstSegment, shiftHeld, world->cutLoopPoints);
}

// Returns the new part, or null when no loop can be traced or no two sides found. Both are settled
// before the undo record is pushed, so a refused cut adds no undo step.
ShapeView* ShapeView::cutAlong(const std::vector<Vec>& stroke, int firstSegment, bool shiftHeld,
    std::vector<OpenMesh::Vec3d>& cutLoopPoints)
{
    std::vector<OpenMesh::Vec3d> points;
    points.reserve(stroke.size());
    for (const Vec& p : stroke)
        points.push_back(toPoint(p));
    ShapeCut cut(shape, points, screenProjection());
    if (!cut.traceLoop(firstSegment) || !cut.findSides())
        return nullptr;

    shape->finishSkinningSetup();
    // The record holds the part as it is now; undoing it also takes the new part off the end of
    // the world.
    const bool indexNamesThis = selectedShapeIndex >= 0
        && selectedShapeIndex < static_cast<int>(worldShapes.size())
        && *std::next(worldShapes.begin(), selectedShapeIndex) == this;
    // The range check above comes before std::next, which must not step past the list's end; an
    // index that names another part is not used.
    auto* record = new CompositeUndo;
    record->children.push_back(
        indexNamesThis ? new GeneralUndo(selectedShapeIndex, this) : new GeneralUndo(this));
    record->children.push_back(new AddUndo);
    pushUndo(record);

    // The skeleton is divided first, so forgetLeftSkeleton can see which bones and joints have
    // left this part.
    cut.splitSkeleton();
    cut.transferFaces();
    forgetLeftSkeleton();
    flattenCutLoop(cut, cutLoopPoints);
    cut.closeOpenings(shiftHeld);
    cut.finish();

    ShapeView* piece = new ShapeView(cut.releaseNewShape(), *this);
    recentre();
    updateDisplayLists();
    return piece;
}

// Lays the cut loop flat along the viewing direction and converts it to pixels. With a ratio of
// 0.5 units per pixel at the loop's first point, a coordinate of 20 becomes 20 / 0.5 + 400 = 440.
// The loop must have at least one token.
void ShapeView::flattenCutLoop(ShapeCut& cut, std::vector<OpenMesh::Vec3d>& cutLoopPoints) const
{
    const qglviewer::Camera& camera = *viewer->camera();
    const OpenMesh::Vec3d direction = toPoint(final_frame.transformOf(camera.viewDirection())).normalized();
    const OpenMesh::Vec3d& start = cut.cutLoop().tokens.front().position;
    const double ratio = camera.pixelGLRatio(inWorld(start));
    const std::vector<OpenMesh::Vec3d> flat = cut.flatten(direction);
    cutLoopPoints.clear();
    for (const OpenMesh::Vec3d& q : flat)
        cutLoopPoints.emplace_back(
            q[0] / ratio + kLoopDrawingOrigin, q[1] / ratio + kLoopDrawingOrigin, q[2] / ratio);
}

// Nulls the pointers to bones and joints that went to the other piece, and also drops such bones
// from the shape's highlighted set.
void ShapeView::forgetLeftSkeleton()
{
    const TorSkeleton& skeleton = shape->skeleton;
    auto keepBone = [&](TorSkeletonBone*& bone) {
        if (bone && skeleton.bones.count(bone) == 0)
            bone = nullptr;
    };
    auto keepJoint = [&](TorSkeletonJoint*& joint) {
        if (joint && skeleton.joints.count(joint) == 0)
            joint = nullptr;
    };
    keepBone(highlightedBone);
    keepBone(selectedBone);
    keepBone(attachBone);
    keepJoint(attachJoint);
    keepJoint(pairJoint);
    // erase already returns the next element, so the loop steps on only when it keeps one.
    for (auto it = shape->highlightedBones.begin(); it != shape->highlightedBones.end();) {
        if (skeleton.bones.count(*it) == 0)
            it = shape->highlightedBones.erase(it);
        else
            ++it;
    }
}
