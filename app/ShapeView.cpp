// Construction, placement, the frames' motion and the shape keys of a shape view.

#include "ShapeView.h"

#include "GeometryHelpers.h"
#include "PartMerging.h"
#include "Precondition.h"
#include "Shape3d.h"
#include "TorSkeletonBone.h"
#include "Undo.h"
#include "World.h"
#include "WorldView.h"

#include <QElapsedTimer>
#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QGLViewer/qglviewer.h>
#include <QKeyEvent>

#include <cmath>
#include <cstdio>
#include <iterator>

using qglviewer::Quaternion;
using qglviewer::Vec;

namespace
{

const double kQuarterTurn = 1.5707963267948966;

// Refreshes the box first, so the centre is right even just after the mesh was scaled, cut or
// merged.
OpenMesh::Vec3d boxCentre(TriMesh& mesh)
{
    mesh.updateBoundingBox();
    return (mesh.boundingBoxMin + mesh.boundingBoxMax) / 2.0;
}

// The frame's translation and rotation (relative to its reference frame) given to `target`.
void copyPlacement(qglviewer::Frame& target, const qglviewer::Frame& source)
{
    target.setTranslationAndRotation(source.translation(), source.rotation());
}

} // namespace

ShapeView::ShapeView(Shape3d* shape, QGLViewer* viewer)
    : shape(shape)
    , viewer(viewer)
{
    VANDREL_PRECONDITION(shape != nullptr && viewer != nullptr);
    setUpFrame();
    const qglviewer::Camera& camera = *viewer->camera();

    // The shape's y axis points down the screen and its z axis away from the viewer.
    const Quaternion q = camera.orientation() * Quaternion(Vec(1.0, 0.0, 0.0), M_PI);
    const double d = (camera.zNear() + camera.zFar()) / 2.0;
    const Vec eye = camera.position();
    const Vec middle = eye + q.rotate(Vec(0.0, 0.0, d));

    // World units per pixel at the middle depth. The shape is scaled by it before its centre is
    // taken, so c below is already in world units.
    const double r = camera.pixelGLRatio(middle);
    shape->scale(r, OpenMesh::Vec3d(0.0, 0.0, 0.0));
    const OpenMesh::Vec3d c = boxCentre(shape->mesh);

    const double w = camera.screenWidth();
    const double h = camera.screenHeight();
    // Subtracting half the screen moves the sketch's origin from the top left corner to the middle
    // of the view. With r = 0.1 and w = 800, a centre at sketch x = 400 has c[0] = 40, and 40 - 40
    // = 0 puts it on the view's axis.
    frame.setTranslationAndRotation(eye + q.rotate(Vec(c[0] - r * w / 2.0, c[1] - r * h / 2.0, c[2] + d)), q);
    final_frame.setTranslation(-toVec(c));
    final_frame.setReferenceFrame(&frame);
}

ShapeView::ShapeView(Shape3d* shape, const ShapeView& other)
    : shape(shape)
    , viewer(other.viewer)
{
    VANDREL_PRECONDITION(shape != nullptr);
    setUpFrame();
    // The piece starts with the frames of the part it came from, so it appears where it was cut;
    // recentre() needs that old final_frame translation to work out the shift.
    copyPlacement(frame, other.frame);
    copyPlacement(final_frame, other.final_frame);
    final_frame.setReferenceFrame(&frame);
    recentre();
}

ShapeView::ShapeView(const ShapeView& other)
    : shape(new Shape3d(*other.shape))
    , viewer(other.viewer)
{
    setUpFrame();
    copyPlacement(frame, other.frame);
    copyPlacement(final_frame, other.final_frame);
    // copyPlacement carries over no reference frame. It must be this view's own frame, or the copy
    // would follow the original when that is moved.
    final_frame.setReferenceFrame(&frame);
}

ShapeView::~ShapeView()
{
    // Other views and the viewers may still point to this view or its frame, so they let go before
    // anything is freed.
    forgetInWorld(this);
    releaseFromViewers();
    deleteDisplayLists();
    delete shape;
}

void ShapeView::destroy(ShapeView* view)
{
    delete view;
}

void ShapeView::setUpFrame()
{
    // A 3D view moves the frame only after a press picked the part; a viewer that tracks the mouse
    // (the 2D sketch view) must never grab it by hovering.
    frame.removeFromMouseGrabberPool();
    // The first signal comes while the mouse drags the frame, the second while it goes on spinning
    // after release.
    QObject::connect(&frame, &qglviewer::ManipulatedFrame::manipulated, &frame, &WorldView::updateWorld);
    QObject::connect(&frame, &qglviewer::ManipulatedFrame::spun, &frame, &WorldView::updateWorld);
}

void ShapeView::releaseFromViewers()
{
    for (QGLViewer* each : QGLViewer::QGLViewerPool()) {
        // The pool keeps a null entry for a viewer that has been destroyed.
        if (!each)
            continue;
        if (each->manipulatedFrame() == &frame)
            each->setManipulatedFrame(each->camera()->frame());
        if (each->mouseGrabber() == static_cast<qglviewer::MouseGrabber*>(&frame))
            each->setMouseGrabber(nullptr);
    }
}

void ShapeView::recentre()
{
    const OpenMesh::Vec3d c = boxCentre(shape->mesh);
    // The old centre, read before the next line overwrites it.
    const Vec previous = -final_frame.translation();
    final_frame.setTranslation(-toVec(c));
    // The shift of the centre is turned from the frame's axes into world axes. If the centre goes
    // from (2, 0, 0) to (5, 0, 0), final_frame takes shape points 3 units back along x and frame
    // moves 3 units forward along its own x axis, so the two cancel.
    frame.translate(frame.inverseTransformOf(toVec(c) - previous));
}

void ShapeView::rotateAbout(qglviewer::Frame& target, const Vec& axis, double angle)
{
    const Quaternion o = target.orientation();
    const Quaternion turn(axis, angle);
    // Frame::rotate multiplies on the right, in the frame's own axes. Conjugating by o makes the
    // result o * local = turn * o, which is the turn in world axes.
    const Quaternion local = o.inverse() * turn * o;
    target.rotate(local);
}

void ShapeView::scale(double factor)
{
    // This point lies at the origin of frame and stays fixed under the scaling, so neither frame
    // has to move.
    const Vec centre = -final_frame.translation();
    shape->scale(factor, OpenMesh::Vec3d(centre.x, centre.y, centre.z));
    updateDisplayLists();
}

bool ShapeView::stretch(double factor)
{
    if (!shape->stretch(factor))
        return false;
    updateDisplayLists();
    return true;
}

void ShapeView::selectBone(int index)
{
    // The bones have no random access, so std::next walks from the first one; it does no range
    // check of its own.
    if (index >= 0 && static_cast<size_t>(index) < shape->skeleton.bones.size())
        highlightedBone = *std::next(shape->skeleton.bones.begin(), index);
    buildSkeletonList();
}

void ShapeView::mergeWithAnotherPart()
{
    QElapsedTimer timer;
    timer.start();
    mergeViewer = viewer;
    shape->finishSkinningSetup();
    // Made before the merge, which alters this part in place, and after the skinning set-up is
    // finished. It is pushed only when something merged, so a failed attempt leaves no undo step.
    GeneralUndo* snapshot = new GeneralUndo(this);
    if (mergeWithAnyPart(this, worldShapes)) {
        pushUndo(snapshot);
        updateDisplayLists();
    } else {
        delete snapshot;
    }
    std::printf(" Merging done in: %lld milliseconds\n", static_cast<long long>(timer.elapsed()));
    std::fflush(stdout);
    WorldView::updateWorld();
}

ShapeView* ShapeView::appendCopy()
{
    ShapeView* copy = new ShapeView(*this);
    worldShapes.push_back(copy);
    pushUndo(new AddUndo);
    return copy;
}

void ShapeView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // An exact match: Ctrl+Shift+M does not merge.
    const bool exactlyCtrl = event->modifiers() == Qt::ControlModifier;
    const qglviewer::Camera& camera = *viewer->camera();

    if (key == Qt::Key_Delete && event->modifiers() == Qt::ShiftModifier) {
        if (!event->isAutoRepeat())
            collapseSelectedBone();
    } else if (key == Qt::Key_S && exactlyCtrl) {
        save();
    } else if (key == Qt::Key_M && exactlyCtrl) {
        if (!event->isAutoRepeat())
            mergeWithAnotherPart();
    } else if (key == Qt::Key_C) {
        // Holding the key down must not fill the world with copies.
        if (event->isAutoRepeat())
            return;
        if (exactlyCtrl) {
            shape->finishSkinningSetup();
            appendCopy();
        } else {
            // Everything but exactly Ctrl comes here, so Shift+C and Ctrl+Shift+C also make a
            // marked copy. Pressing C on a copy marked 1 turns it to 0 and marks the new one.
            copyMarker = 0;
            shape->finishSkinningSetup();
            ShapeView* copy = appendCopy();
            copy->copyMarker = 1;
            // Binds the new copy's skin; this part is not bound here.
            copy->shape->bindSkin();
        }
        WorldView::updateWorld();
    } else if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        // The camera's vectors are world directions, as rotateAbout expects. A positive turn about
        // the up vector carries the near side to the right, hence the minus for Left; Up tips the
        // top towards the viewer. Modifiers are not looked at for the arrows.
        const Vec axis = key == Qt::Key_Left ? -camera.upVector()
            : key == Qt::Key_Right           ? camera.upVector()
            : key == Qt::Key_Up              ? camera.rightVector()
                                             : -camera.rightVector();
        // Turning frame is enough: final_frame follows it as its reference, and the part turns
        // about its centre.
        rotateAbout(frame, axis, kQuarterTurn);
        WorldView::updateWorld();
    }
}
