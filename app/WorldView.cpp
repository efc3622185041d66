/*
 * Draws the shared world in one 3D view and turns mouse, wheel and keys into edits of it. A press
 * in editing mode selects by rendering names, then starts one gesture: a cut stroke, skeleton
 * draggers, or a drag of the camera or the current shape; in sketching mode it starts an outline.
 * Moves advance the gesture and the release finishes it. Changes to the shapes end in updateWorld,
 * which compiles one scene list in the first view's context and repaints every view. The mode,
 * current shape and selection are globals, so the views share them.
 */
#include "WorldView.h"

#include "BasicStroke.h"
#include "Draggable.h"
#include "ExitShortcut.h"
#include "SelectionHits.h"
#include "SettingsForm.h"
#include "Shape3d.h"
#include "ShapeStroke.h"
#include "ShapeView.h"
#include "Undo.h"
#include "Vandrel.h"
#include "VandrelWindow.h"
#include "World.h"
#include "WorldContext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGLViewer/camera.h>
#include <QGLViewer/constraint.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

using qglviewer::Camera;
using qglviewer::Quaternion;
using qglviewer::Vec;

namespace
{

const char* const kSketchingTitle = "3D View (Sketching mode)";
const char* const kEditingTitle = "3D View (Editing mode)";

// Keys 1 to 3 spin the manipulated frame by 3 degrees every 40 ms.
const double kSpinAngle = 0.05235987755982988;
const int kSpinIntervalMs = 40;

// The trash corner sits 40 pixels in from the lower right corner and reacts within 100 pixels.
const int kTrashInset = 40;
const double kTrashReach = 100.0;

// More notches than this in one wheel event are taken as this many.
const int kMaxWheelNotches = 24;

// Compares the whole modifier set, so Ctrl+Shift+Z does not pass as Ctrl+Z, and neither does a
// keypad key, which carries a modifier of its own.
bool exactly(const QKeyEvent* event, Qt::KeyboardModifiers modifiers)
{
    return event->modifiers() == modifiers;
}

void toggle(QAbstractButton* box)
{
    box->setChecked(!box->isChecked());
}

} // namespace

double wheelScaleFactor(int angleDelta)
{
    const int notches = std::clamp(angleDelta / 8 / 15, -kMaxWheelNotches, kMaxWheelNotches);
    return std::pow(1.1, notches);
}

WorldView::WorldView(
    Vandrel* sketchView, const Vec& viewVector, const Vec& upVector, qglviewer::Constraint* cameraConstraint)
    : QGLViewer(static_cast<QWidget*>(nullptr))
    , viewVector(viewVector)
    , upVector(upVector)
    , cameraConstraint(cameraConstraint)
    , sketchView(sketchView)
{
    // currentShape is shared by the whole process, so building another view also leaves the
    // existing views without a current shape.
    currentShape = worldShapes.end();
    setWindowTitle(kSketchingTitle);
    // The place in worldViews matters: the front entry supplies the context for compiling, so the
    // first view built must be one that gets shown.
    worldViews.push_back(this);
}

WorldView::~WorldView()
{
    delete stroke;
    // The world goes before its views, so the parts these draggers held may be gone: they are
    // deleted without a release, which would touch them.
    for (PointDragger* dragger : draggers)
        delete dragger;
    worldViews.remove(this);
    if (worldViews.empty()) {
        // The lists belong to the shared context group; any initialised member of it can free them.
        if (isValid()) {
            makeCurrent();
            if (sceneDisplayList != 0)
                glDeleteLists(sceneDisplayList, 1);
            if (transparentDisplayList != 0)
                glDeleteLists(transparentDisplayList, 1);
            doneCurrent();
        }
        // Zeroed even when no context was there to free them, because init generates new lists
        // only where it finds 0.
        sceneDisplayList = 0;
        transparentDisplayList = 0;
    }
}

void WorldView::init()
{
    if (sceneDisplayList == 0)
        sceneDisplayList = glGenLists(1);
    if (transparentDisplayList == 0)
        transparentDisplayList = glGenLists(1);

    setupCamera();
    // setupCamera has to turn the camera, so the constraint, which may forbid rotation, goes on
    // after it.
    camera()->frame()->setConstraint(cameraConstraint);

    setBackgroundColor(QColor(255, 255, 255, 255));
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);

    // Plain drags move the manipulated frame, which is the camera's own until a press picks a shape.
    setHandlerKeyboardModifiers(QGLViewer::FRAME, Qt::NoModifier);
    setManipulatedFrame(camera()->frame());

    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

    if (worldViews.front() == this)
        compileSceneLists();
}

void WorldView::setupCamera()
{
    setSceneCenter(Vec(0.0, 0.0, 0.0));
    setSceneRadius(800.0);
    // The up vector comes first because setViewDirection builds the new orientation from the one
    // in force.
    camera()->setUpVector(upVector, false);
    camera()->setViewDirection(viewVector.unit());
    // The vector points from the eye towards the scene centre: (0, 0, -1000) puts the camera at z
    // = 1000, looking down the negative z axis.
    camera()->setPosition(-viewVector);
    camera()->setType(Camera::ORTHOGRAPHIC);
    const Vec position = camera()->position();
    std::printf("%g %g %g\n", position.x, position.y, position.z);
    std::fflush(stdout);
    // Moves the camera along its view direction until the scene sphere fits, so the final distance
    // comes from the radius of 800 and not from the vector's length.
    showEntireScene();
}

// Also records the answer in overTrash, which colours the corner and decides at the release
// whether the shape is deleted. In an 800 by 600 view the centre is (760, 560); a pointer at (700,
// 500) is about 85 pixels away and arms it.
bool WorldView::isOverTrash(const QPoint& p)
{
    const double dx = p.x() - (camera()->screenWidth() - kTrashInset);
    const double dy = p.y() - (camera()->screenHeight() - kTrashInset);
    overTrash = std::sqrt(dx * dx + dy * dy) <= kTrashReach;
    return overTrash;
}

namespace
{

// Each shape's mesh list under its world transform; in its grey, at `alpha`, when `grey` is set.
void callMeshLists(bool grey, double alpha = 1.0)
{
    for (ShapeView* view : worldShapes) {
        if (grey) {
            const double g = view->greyLevel();
            glColor4d(g, g, g, alpha);
        }
        glPushMatrix();
        view->applyWorldTransform();
        glCallList(view->meshList);
        glPopMatrix();
    }
}

// Fills the depth buffer with the front faces and leaves the picture as it is. Culling is still on
// at return, so the caller has to turn it off where back faces matter.
void callTransparentDepthOnly()
{
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glCallList(transparentDisplayList);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void drawAllFaces()
{
    for (const ShapeView* view : worldShapes)
        view->drawFaces();
}

void drawAllWireframes()
{
    for (const ShapeView* view : worldShapes)
        view->drawWireframe();
}

void drawAllSkeletons()
{
    glEnable(GL_POINT_SMOOTH);
    glPointSize(15.0f);
    glLineWidth(5.0f);
    glEnable(GL_LIGHTING);
    for (const ShapeView* view : worldShapes) {
        view->drawSkeleton();
        view->drawAttachmentHandles();
    }
}

} // namespace

void WorldView::compileSceneLists()
{
    if (!makeWorldContextCurrent())
        return;
    const SettingsForm& form = *settingsForm;
    // Without the box the views draw the shapes directly, and the old list stays as it was;
    // ticking the box runs updateAll, which compiles it again.
    if (!form.displayListCheckBox->isChecked())
        return;
    if (sceneDisplayList == 0 || transparentDisplayList == 0)
        return;
    // The boxes are read while compiling, so their state is fixed in the list until the next
    // compile.
    const bool faces = form.facesGroupBox->isChecked();
    const bool wireframe = form.wireFrameCheckBox->isChecked();
    const bool skeletons = form.draw3dSkeletonCheckBox->isChecked();

    // Missing shape lists are built before glNewList, because GL does not allow one list to be
    // started while another is being compiled.
    for (ShapeView* view : worldShapes) {
        if (view->meshList == 0)
            view->buildMeshList();
        if (skeletons && view->skeletonList == 0)
            view->buildSkeletonList();
    }

    if (faces) {
        glNewList(transparentDisplayList, GL_COMPILE);
        // Recorded inside the list so that its faces come out solid even when called after a pass
        // that left the polygon mode at GL_LINE.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        callMeshLists(true, 0.4);
        glEndList();
    }

    glNewList(sceneDisplayList, GL_COMPILE);
    if (faces) {
        // Opaque faces first, then their back sides into the depth buffer only.
        glEnable(GL_LIGHTING);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glCallList(transparentDisplayList);
        // The colours stay but depth starts again, to hold just the back sides. Bones inside a
        // body lie in front of its back sides and so pass the depth test, while bones behind the
        // body are hidden.
        glClear(GL_DEPTH_BUFFER_BIT);
        glCullFace(GL_FRONT);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glCallList(transparentDisplayList);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (wireframe) {
            glDisable(GL_LIGHTING);
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            glLineWidth(1.0f);
            glCullFace(GL_BACK);
            glColor3f(0.1f, 0.1f, 0.1f);
            callMeshLists(false);
        }
        glDisable(GL_CULL_FACE);
    } else if (wireframe) {
        glDisable(GL_LIGHTING);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glLineWidth(1.0f);
        callMeshLists(true);
    }
    if (skeletons) {
        glEnable(GL_POINT_SMOOTH);
        glPointSize(15.0f);
        glLineWidth(5.0f);
        glEnable(GL_LIGHTING);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        for (ShapeView* view : worldShapes) {
            glPushMatrix();
            view->applyWorldTransform();
            glCallList(view->skeletonList);
            glPopMatrix();
            view->drawAttachmentHandles();
        }
    }
    if (faces) {
        // The translucent faces over everything, without sorting.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 0.0f);
        // With transparencyMode on, the nearest faces go into the depth buffer first, so just one
        // translucent layer is blended per pixel. With it off, depth writes are disabled and
        // overlapping front faces blend over each other in list order.
        if (transparencyMode)
            callTransparentDepthOnly();
        else
            glDepthMask(GL_FALSE);
        // The depth pass has already stored these same faces, and GL_LESS would reject them for
        // being equally deep.
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glCallList(transparentDisplayList);
        // A display list changes the state of whoever calls it, so what was switched for blending
        // is put back before the grid and the overlays.
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (showGrid) {
        // With transparencyMode off no front face has been written to depth yet; doing so now lets
        // the shapes hide the grid behind them.
        if (!transparencyMode && faces) {
            callTransparentDepthOnly();
            glDisable(GL_CULL_FACE);
        }
        drawWorldGrid();
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEndList();
}

void WorldView::drawWorldGrid()
{
    glColor3f(0.7f, 0.7f, 0.7f);
    glPushMatrix();
    // drawGrid works in the xy plane; the quarter turn about x lays it into the xz plane, flat
    // under a y axis that points up.
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glLineWidth(1.0f);
    // The size is a half width: the grid runs from -1000 to 1000 in 24 steps of about 83.3 units.
    QGLViewer::drawGrid(1000.0, 24);
    glPopMatrix();
}

// The path for when the display list box is off: much the same passes as in compileSceneLists,
// issued anew in each paint. A change to the order of passes there has to be made here too if both
// settings are to look alike.
void WorldView::drawShapesDirectly()
{
    const SettingsForm& form = *settingsForm;
    const bool faces = form.facesGroupBox->isChecked();
    const bool wireframe = form.wireFrameCheckBox->isChecked();

    if (wireframe) {
        glDisable(GL_LIGHTING);
        glLineWidth(1.0f);
        if (faces) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        drawAllWireframes();
        glDisable(GL_CULL_FACE);
        glPolygonOffset(1.0f, 0.0f);
    }
    if (faces) {
        glEnable(GL_LIGHTING);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        drawAllFaces();
        glClear(GL_DEPTH_BUFFER_BIT);
        glCullFace(GL_FRONT);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        drawAllFaces();
        if (wireframe) {
            glCullFace(GL_BACK);
            drawAllWireframes();
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_CULL_FACE);
    }
    if (form.draw3dSkeletonCheckBox->isChecked())
        drawAllSkeletons();
    if (transparencyMode) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        drawAllFaces();
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    } else {
        glDepthMask(GL_FALSE);
    }
    if (faces) {
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        drawAllFaces();
        glDisable(GL_BLEND);
        glDepthFunc(GL_LESS);
    }
    glDisable(GL_CULL_FACE);
    // glClear obeys the depth mask, so leaving it off would keep the next depth clear from
    // working.
    glDepthMask(GL_TRUE);
    // The faces' depth, so that the grid and the markers hide behind the shapes.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    drawAllFaces();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (showGrid)
        drawWorldGrid();
    glLineWidth(5.0f);
    const bool debug = form.debugCheckBox->isChecked();
    for (const ShapeView* view : worldShapes) {
        view->drawVertexMarkers();
        if (debug) {
            glDisable(GL_LIGHTING);
            view->drawTracedHalfedges();
            glEnable(GL_LIGHTING);
        }
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void WorldView::draw()
{
    if (!isVisible())
        return;
    drawBackground();

    if (sketchingMode) {
        glColor3f(0.8f, 0.0f, 0.0f);
        drawTextKeepingState(10, 10, tr("Sketching mode"));
    }
    if (settingsForm->displayListCheckBox->isChecked()) {
        if (sceneDisplayList != 0)
            glCallList(sceneDisplayList);
    } else {
        drawShapesDirectly();
    }
    drawOverlays();
}

void WorldView::drawOverlays()
{
    const int width = camera()->screenWidth();
    const int height = camera()->screenHeight();
    auto trashColour = [this]() {
        if (overTrash)
            glColor3f(1.0f, 0.2f, 0.2f);
        else
            glColor3f(1.0f, 1.0f, 1.0f);
    };

    // From here y grows downwards from the upper left corner, one unit per pixel, as in mouse
    // events, so stroke points need no conversion.
    startScreenCoordinatesSystem();
    glDisable(GL_LIGHTING);
    if (settingsForm->cutLoopCheckBox->isChecked()) {
        glColor3f(1.0f, 0.0f, 0.0f);
        glBegin(GL_LINE_LOOP);
        for (const OpenMesh::Vec3d& p : cutLoopPoints)
            glVertex3dv(p.data());
        glEnd();
    }
    if (stroke)
        stroke->draw();

    trashColour();
    glEnable(GL_POINT_SMOOTH);
    glPointSize(100.0f);
    glBegin(GL_POINTS);
    glVertex2i(width - kTrashInset, height - kTrashInset);
    glEnd();

    if (drawAxisOverlay) {
        // The world axes as the camera sees them, in the lower left corner.
        const double s = std::min(width, height) / 15.0;
        // In a 900 by 600 view s is 40, so the origin lands at (40, 560) and an arrow is at most
        // 40 pixels long.
        glTranslated(s, height - s, 0.5);
        glScaled(s, s, 0.5);
        // Screen y points down; the half turn about x makes the arrows' y point up again.
        glRotated(180.0, 1.0, 0.0, 0.0);
        // The inverse of the camera's orientation takes world axes to camera axes; the camera's
        // position is left out, so the arrows stay in their corner.
        glMultMatrixd(camera()->orientation().inverse().matrix());
        glColor3f(0.8f, 0.0f, 0.0f);
        drawArrow(Vec(0.0, 0.0, 0.0), Vec(1.0, 0.0, 0.0), -1.0, 12);
        glColor3f(0.0f, 0.8f, 0.0f);
        drawArrow(Vec(0.0, 0.0, 0.0), Vec(0.0, 1.0, 0.0), -1.0, 12);
        glColor3f(0.0f, 0.0f, 0.8f);
        drawArrow(Vec(0.0, 0.0, 0.0), Vec(0.0, 0.0, 1.0), -1.0, 12);
        trashColour();
    }
    stopScreenCoordinatesSystem();

    trashColour();
    drawTextKeepingState(width - 60, height - 40, tr("Delete"));
}

void WorldView::drawTextKeepingState(int x, int y, const QString& text)
{
    // drawText paints through a QPainter, which leaves the GL state as it likes.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    // The attribute stacks do not hold the matrices themselves, so both matrix stacks are pushed
    // by hand. The pops mirror the pushes, and glPopAttrib comes last, which also brings back the
    // matrix mode.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    drawText(x, y, text);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}

void WorldView::drawWithNames()
{
    // Lists are never called while selecting: Mesa misses hits or crashes on them in GL_SELECT.
    glInitNames();
    // The name is the shape's position in worldShapes, counting from 0; endSelection turns it back
    // into a shape, so the list must not change between the two.
    int name = 0;
    for (const ShapeView* view : worldShapes) {
        glPushName(static_cast<GLuint>(name++));
        view->drawFaces();
        view->drawSkeleton();
        glPopName();
    }
}

void WorldView::endSelection(const QPoint& point)
{
    Q_UNUSED(point);
    glFlush();
    // Leaving GL_SELECT returns the number of hit records, or a negative number if the buffer
    // overflowed.
    const GLint hitCount = glRenderMode(GL_RENDER);
    selectedShapes.clear();
    selectedNames.clear();
    const SelectionHits hits = readSelectionHits(selectBuffer(), hitCount, selectBufferSize());
    const int size = static_cast<int>(worldShapes.size());
    for (int name : hits.names) {
        // A name out of range is skipped in both lists, which keeps the two in step;
        // mousePressEvent walks them side by side.
        if (name < 0 || name >= size)
            continue;
        selectedShapes.push_back(*std::next(worldShapes.begin(), name));
        selectedNames.push_back(name);
    }
    setSelectedName(hits.nearest >= 0 && hits.nearest < size ? hits.nearest : -1);
}

void WorldView::updateAll()
{
    updateWorld();
}

void WorldView::updateWorld()
{
    // Compiling may do nothing, for lack of a context or because lists are switched off; the
    // repaint follows in either case.
    compileSceneLists();
    repaintAll();
}

void WorldView::rebuildShapeLists()
{
    for (ShapeView* view : worldShapes)
        view->updateDisplayLists();
}

void WorldView::repaintAll()
{
    for (WorldView* view : worldViews)
        view->update();
}

void WorldView::boneIndexChanged(int index)
{
    if (hasCurrentShape()) {
        (*currentShape)->selectBone(index);
        updateAll();
    } else {
        // The point weights drawn for the bone index follow it.
        repaintAll();
    }
}

void WorldView::shapeAttach()
{
    if (!hasCurrentShape())
        return;
    (*currentShape)->shape->bindSkin();
    updateAll();
    // Otherwise the next skeleton drag would take the branch that unbinds the skin again.
    settingsForm->deformWithSkelCheckBox->setChecked(true);
}

void WorldView::showModeInTitle()
{
    setWindowTitle(sketchingMode ? kSketchingTitle : kEditingTitle);
}

bool WorldView::strokeInProgress() const
{
    return stroke && stroke->drawing;
}

bool WorldView::anyStrokeInProgress()
{
    return std::any_of(
        worldViews.begin(), worldViews.end(), [](const WorldView* view) { return view->strokeInProgress(); });
}

void WorldView::beginStroke(BasicStroke* newStroke, const QPoint& position)
{
    delete stroke;
    stroke = newStroke;
    stroke->clear();
    stroke->begin(Vec(position.x(), position.y(), 0.0));
}

void WorldView::finishStroke(Qt::KeyboardModifiers modifiers)
{
    stroke->end();
    // The class of the stroke tells the two gestures apart: ShapeStroke for an outline in
    // sketching mode, plain BasicStroke for a cut path.
    if (auto* outline = dynamic_cast<ShapeStroke*>(stroke)) {
        // Ownership leaves this view, so the member is cleared before the call; a stroke still
        // held here would be deleted a second time later.
        stroke = nullptr;
        if (!sketchView) {
            delete outline;
        } else {
            // The sketch view owns the outline from the call on, accepted or not; an accepted one
            // becomes a part of the world through addShape, which turns the world to editing mode.
            sketchView->acceptStroke(outline, this);
        }
    } else {
        cutAlongStroke(modifiers & Qt::ShiftModifier);
        delete stroke;
        stroke = nullptr;
    }
    updateAll();
}

void WorldView::cutAlongStroke(bool shiftHeld)
{
    if (!stroke || stroke->pointCount() < 2)
        return;
    const int size = static_cast<int>(worldShapes.size());
    int hit = -1;
    // Walks the path until a point lies on a shape. Point 0 is skipped because the press already
    // found nothing under it. Each select renders the names again and refills the selection lists
    // through endSelection. If points 1 to 3 miss and point 4 hits, hit is 4 and cut gets 3, the
    // last point before the shape.
    for (int i = 1; i < stroke->pointCount() && hit < 0; ++i) {
        const Vec p = stroke->point(i);
        select(QPoint(static_cast<int>(p.x), static_cast<int>(p.y)));
        selectedShapeIndex = selectedName();
        if (selectedShapeIndex >= 0 && selectedShapeIndex < size)
            hit = i;
    }
    if (hit < 0)
        return;
    currentShape = std::next(worldShapes.begin(), selectedShapeIndex);
    ShapeView* target = *currentShape;
    target->shape->skeleton.chainStart = nullptr;
    // The stroke was drawn in this view: its camera traces the loop.
    target->viewer = this;
    // A null piece means nothing is added. A new piece goes to the end, so the names of the shapes
    // before it stay valid.
    if (ShapeView* piece = target->cut(hit - 1, shiftHeld))
        worldShapes.push_back(piece);
}

bool WorldView::isMainView() const
{
    return sketchView && sketchView->mainWindow() && sketchView->mainWindow()->mainView() == this;
}

void WorldView::addShape(Shape3d* shape)
{
    worldShapes.push_back(new ShapeView(shape, this));
    sketchingMode = 0;
    setWindowTitle(kEditingTitle);
    pushUndo(new AddUndo);
    updateWorld();
}

void WorldView::deleteCurrentShape()
{
    if (!hasCurrentShape())
        return;
    // The manipulated frame may be the shape's own; the camera's frame takes its place before the
    // shape leaves the world.
    setManipulatedFrame(camera()->frame());
    ShapeView* view = *currentShape;
    view->shape->finishSkinningSetup();
    // Measured before erase, which invalidates the iterator, so that the undo record gets the
    // shape's old position.
    const int index = static_cast<int>(std::distance(worldShapes.begin(), currentShape));
    ShapeView::forgetInWorld(view);
    view->clearAttachment();
    worldShapes.erase(currentShape);
    currentShape = worldShapes.end();
    // The hits name list positions, which the removal has shifted.
    selectedShapes.clear();
    selectedNames.clear();
    // The shape is out of the list but not destroyed here: the record receives its view.
    pushUndo(new DeleteUndo(index, view));
    if (worldShapes.empty()) {
        sketchingMode = 1;
        setWindowTitle(kSketchingTitle);
    }
    updateWorld();
}

void WorldView::loadShape()
{
    const QString fileName = QFileDialog::getOpenFileName(
        this, tr("Load Shape"), QStringLiteral("."), tr("ShapeView Files (*.shape)"));
    if (fileName.isEmpty())
        return;
    loadShapeFile(fileName);
}

bool WorldView::loadShapeFile(const QString& fileName)
{
    ShapeView* view = ShapeView::load(fileName, this);
    if (!view)
        return false;
    worldShapes.push_back(view);
    pushUndo(new AddUndo);
    sketchingMode = 0;
    setWindowTitle(kEditingTitle);
    updateAll();
    return true;
}

void WorldView::undoLast()
{
    if (undoList.empty())
        return;
    // The record may take shapes out of the list, so the iterator and the selection are dropped
    // before it runs.
    currentShape = worldShapes.end();
    selectedShapes.clear();
    selectedNames.clear();
    Undo* newest = undoList.back();
    undoList.pop_back();
    newest->undo();
    delete newest;
    showModeInTitle();
    updateWorld();
}

void WorldView::mousePressEvent(QMouseEvent* event)
{
    // Draggers left by a release this view never saw (the button let go elsewhere) go first.
    if (dragInProgress()) {
        releaseDraggers();
        updateAll();
    }
    if (sketchingMode) {
        // Every button draws an outline; the camera never moves.
        beginStroke(new ShapeStroke(sketchView), event->pos());
        return;
    }

    // A new gesture starts with the trash disarmed.
    overTrash = false;
    // Drops the choice of the previous press: unless a shape is hit below, the drag moves the
    // camera.
    setManipulatedFrame(camera()->frame());
    currentShape = worldShapes.end();
    select(event);
    selectedShapeIndex = selectedName();
    if (selectedShapeIndex >= 0 && selectedShapeIndex < static_cast<int>(worldShapes.size())) {
        currentShape = std::next(worldShapes.begin(), selectedShapeIndex);
        // Every hit part may make a skeleton dragger; each that does is snapshotted after its
        // set-up is finished, all in one record.
        CompositeUndo* snapshots = new CompositeUndo;
        auto name = selectedNames.begin();
        for (ShapeView* hit : selectedShapes) {
            const int position = name == selectedNames.end() ? -1 : *name++;
            hit->viewer = this;
            PointDragger* dragger = hit->mousePressEvent(event);
            if (!dragger)
                continue;
            hit->shape->finishSkinningSetup();
            draggers.push_back(dragger);
            draggedShapes.push_back(hit);
            snapshots->children.push_back(new GeneralUndo(position, hit));
        }
        if (!draggers.empty()) {
            pushUndo(snapshots);
            return;
        }
        delete snapshots;
        // Without a dragger the drag moves the current shape.
        setManipulatedFrame(&(*currentShape)->frame);
        // The base class starts its drag on the manipulated frame of this moment, so that has to
        // be set first.
        QGLViewer::mousePressEvent(event);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl on empty space draws the path of a cut.
        beginStroke(new BasicStroke(nullptr), event->pos());
        return;
    }
    QGLViewer::mousePressEvent(event);
}

void WorldView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragInProgress()) {
        for (PointDragger* dragger : draggers)
            dragger->move(event->x(), event->y());
        // The box decides what a skeleton drag does to the skin: with it on, the mesh follows and
        // the shape's display lists are rebuilt; with it off, the skin is unbound and just the
        // skeleton list is built again.
        const bool deform = settingsForm->deformWithSkelCheckBox->isChecked();
        const int method = deformMethod();
        for (ShapeView* view : draggedShapes) {
            if (deform) {
                view->shape->deform(method);
                view->updateDisplayLists();
            } else {
                // The skin lets go: the mesh stays as it is while the skeleton moves.
                view->shape->unbindSkin();
                view->buildSkeletonList();
            }
        }
        updateAll();
        return;
    }
    if (strokeInProgress()) {
        stroke->addPoint(Vec(event->x(), event->y(), 0.0));
        // The stroke is this view's overlay and not part of the scene list, so repainting this
        // view is enough.
        update();
        return;
    }
    QGLViewer::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton) {
        updateAll();
        return;
    }
    // Moves without the left button (a right-button drag of the current shape) arm the trash and,
    // with Shift held, look for a part to attach the current shape to.
    if (hasCurrentShape()) {
        isOverTrash(event->pos());
        ShapeView* current = *currentShape;
        current->viewer = this;
        searchAttachment(current, event->modifiers());
    }
    updateAll();
}

void WorldView::searchAttachment(ShapeView* current, Qt::KeyboardModifiers modifiers)
{
    // The joints and bone a part holds for a pending attachment, forgotten.
    auto dropAttachPointers = [](ShapeView* view) {
        view->attachJoint = nullptr;
        view->pairJoint = nullptr;
        view->attachBone = nullptr;
    };
    if (settingsForm->snap_jointscheckBox->isChecked() && (modifiers & Qt::ShiftModifier)) {
        // Alt asks for a pair of joints: the other parts are tried in list order until attachType
        // becomes 2. Once that pair exists, or without Alt, findAttachment does the search.
        if ((modifiers & Qt::AltModifier) && current->attachType != 2) {
            for (ShapeView* other : worldShapes) {
                if (other == current)
                    continue;
                current->findJointPair(other, 5000.0);
                if (current->attachType == 2)
                    break;
            }
        } else {
            current->findAttachment();
        }
        if (current->attachParent)
            current->attachParent->buildSkeletonList();
    } else {
        // Kept in a local because clearAttachment may reset attachParent, and the test after it
        // still has to know that there was one.
        ShapeView* parent = current->attachParent;
        if (parent) {
            dropAttachPointers(parent);
            parent->buildSkeletonList();
        }
        current->clearAttachment();
        if (parent)
            current->buildSkeletonList();
    }
    // Parts tried and passed over may still hold joints or a bone; just the current shape and its
    // parent keep theirs.
    for (ShapeView* other : worldShapes) {
        if (other != current && other != current->attachParent)
            dropAttachPointers(other);
    }
}

void WorldView::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragInProgress()) {
        releaseDraggers();
        updateAll();
        return;
    }
    if (strokeInProgress()) {
        finishStroke(event->modifiers());
        return;
    }
    QGLViewer::mouseReleaseEvent(event);
    if (!hasCurrentShape())
        return;
    // The trash wins over snapping: a shape let go there is deleted and not attached.
    if (overTrash) {
        overTrash = false;
        deleteCurrentShape();
    } else if (settingsForm->snap_jointscheckBox->isChecked()) {
        (*currentShape)->attach(event);
        updateAll();
    }
}

void WorldView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click belongs to the current shape (its bone split); the camera never sees one.
    if (hasCurrentShape() && !anyStrokeInProgress() && !anyDragInProgress())
        (*currentShape)->mouseDoubleClickEvent(event);
}

// Shared by the normal release and by a press that finds draggers left over. Skeleton lists are
// rebuilt after the last release, so they record the skeletons as they finally stand.
void WorldView::releaseDraggers()
{
    for (PointDragger* dragger : draggers)
        dragger->release();
    draggers.clear();
    for (ShapeView* view : draggedShapes)
        view->buildSkeletonList();
    draggedShapes.clear();
}

bool WorldView::anyDragInProgress()
{
    return std::any_of(
        worldViews.begin(), worldViews.end(), [](const WorldView* view) { return view->dragInProgress(); });
}

int WorldView::deformMethod()
{
    return settingsForm->lbs_radioButton->isChecked() ? 1 : 2;
}

void WorldView::deformCurrentShape()
{
    if (!hasCurrentShape())
        return;
    ShapeView* view = *currentShape;
    view->shape->finishSkinningSetup();
    // The snapshot lies between set-up and deformation: the set-up is part of the state to return
    // to, the deformation is what gets undone.
    pushUndo(new GeneralUndo(view));
    view->shape->deform(deformMethod());
    view->updateDisplayLists();
    updateAll();
}

void WorldView::wheelEvent(QWheelEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const double factor = wheelScaleFactor(event->angleDelta().y());
    // Ctrl and Shift keep the event even without a current shape, so the camera does not zoom
    // then. Ctrl is tested first and wins when both are held.
    if (modifiers & Qt::ControlModifier) {
        if (hasCurrentShape()) {
            (*currentShape)->scale(factor);
            updateAll();
        }
        return;
    }
    if (modifiers & Qt::ShiftModifier) {
        if (hasCurrentShape() && (*currentShape)->stretch(factor))
            updateAll();
        return;
    }
    QGLViewer::wheelEvent(event);
    updateAll();
}

// Runs one long chain in which the first match wins. Tests with a condition fall through when it
// fails: A without a current shape can reach QGLViewer, and Ctrl+S with one can reach the shape.
void WorldView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    SettingsForm& form = *settingsForm;
    // The keys that change the world or its history wait until no stroke is being drawn and no
    // skeleton is being dragged, and do not repeat while held.
    const bool drawing = anyStrokeInProgress() || anyDragInProgress();
    const bool repeated = event->isAutoRepeat();

    if (key == Qt::Key_P) {
        camera()->setType(
            camera()->type() == Camera::ORTHOGRAPHIC ? Camera::PERSPECTIVE : Camera::ORTHOGRAPHIC);
        compileSceneLists();
        repaintAll();
    } else if (key == Qt::Key_R) {
        if (hasCurrentShape()) {
            (*currentShape)->frame.setOrientation(Quaternion());
            updateAll();
        } else {
            setupCamera();
            update();
        }
    } else if (key == Qt::Key_W) {
        toggle(form.wireFrameCheckBox);
        updateAll();
    } else if (key == Qt::Key_K) {
        toggle(form.draw3dSkeletonCheckBox);
        updateAll();
    } else if (key == Qt::Key_A && hasCurrentShape()) {
        (*currentShape)->frame.alignWithFrame(camera()->frame(), false, 0.99);
        updateAll();
    } else if (key == Qt::Key_D && exactly(event, Qt::ControlModifier)) {
        // A held key repeats, and each repeat would push one more snapshot and deform again.
        if (!drawing && !repeated)
            deformCurrentShape();
    } else if (key == Qt::Key_Z && exactly(event, Qt::ControlModifier)) {
        if (!drawing && !repeated)
            undoLast();
    } else if (key == Qt::Key_I && exactly(event, Qt::ShiftModifier)) {
        // The state file holds the camera; a part's frame must never be written or restored.
        setManipulatedFrame(camera()->frame());
        saveStateToFile();
        std::printf("Viewer state has been saved to file\n");
        std::fflush(stdout);
    } else if (key == Qt::Key_O && exactly(event, Qt::ShiftModifier)) {
        setManipulatedFrame(camera()->frame());
        if (restoreStateFromFile())
            std::printf("Viewer state has been restored from file\n");
        else
            std::printf("No viewer state could be read from file\n");
        std::fflush(stdout);
    } else if (key == Qt::Key_L && exactly(event, Qt::ControlModifier)) {
        if (!drawing)
            loadShape();
    } else if (key == Qt::Key_B && exactly(event, Qt::ControlModifier)) {
        if (!drawing && !repeated)
            smoothCurrentShape();
    } else if (key == Qt::Key_T) {
        transparencyMode = !transparencyMode;
        rebuildShapeLists();
        updateAll();
    } else if (key == Qt::Key_Space && !stroke) {
        sketchingMode = sketchingMode ? 0 : 1;
        update();
        showModeInTitle();
    } else if (key == Qt::Key_G && exactly(event, Qt::ControlModifier)) {
        loadBackgroundImage();
        update();
    } else if (key == Qt::Key_G) {
        backgroundVisible = !backgroundVisible;
        update();
    } else if (key == Qt::Key_H) {
        update();
        // libQGLViewer leaves the format empty until its format dialog has run, and every automatic
        // snapshot then fails: name the format.
        setSnapshotFormat(QStringLiteral("PNG"));
        saveSnapshot(true, false);
    } else if (key == Qt::Key_S && !exactly(event, Qt::ControlModifier)) {
        showSideViews = !showSideViews;
        for (WorldView* view : worldViews) {
            if (!view->isMainView())
                view->setVisible(showSideViews);
        }
        if (showSideViews && sketchView && sketchView->mainWindow())
            sketchView->mainWindow()->makeRoomForSideViews();
        update();
    } else if (key == Qt::Key_Delete && !exactly(event, Qt::ShiftModifier)) {
        if (!drawing && hasCurrentShape()) {
            overTrash = false;
            deleteCurrentShape();
        }
    } else if (key == Qt::Key_1 || key == Qt::Key_2 || key == Qt::Key_3) {
        const Vec axis = key == Qt::Key_1 ? Vec(0.0, 1.0, 0.0)
            : key == Qt::Key_2            ? Vec(0.0, -1.0, 0.0)
                                          : Vec(-1.0, 0.3, 0.0);
        manipulatedFrame()->setSpinningQuaternion(Quaternion(axis, kSpinAngle));
        // 3 degrees every 40 ms is 75 degrees a second, a full turn in 4.8 seconds. What spins is
        // the shape if a press has made its frame the manipulated one, else the camera.
        manipulatedFrame()->startSpinning(kSpinIntervalMs);
        update();
    } else if (key == Qt::Key_X) {
        drawAxisOverlay = !drawAxisOverlay;
        updateAll();
    } else if (key == Qt::Key_ScrollLock) {
        // Each view switches between its own constraint and none. The main view's constraint is
        // null, so both branches leave it free.
        for (WorldView* view : worldViews) {
            qglviewer::ManipulatedCameraFrame* frame = view->camera()->frame();
            frame->setConstraint(
                frame->constraint() == view->cameraConstraint ? nullptr : view->cameraConstraint);
        }
    } else if (key == Qt::Key_F3) {
        showGrid = !showGrid;
        updateAll();
    } else if (isExitShortcut(*this, *event)) {
        QApplication::closeAllWindows();
    } else if (hasCurrentShape()) {
        // Every other key belongs to the current shape's own bindings.
        if (!drawing)
            (*currentShape)->keyPressEvent(event);
    } else {
        QGLViewer::keyPressEvent(event);
    }
}

void WorldView::smoothCurrentShape()
{
    if (!hasCurrentShape())
        return;
    ShapeView* view = *currentShape;
    Shape3d& shape = *view->shape;
    pushUndo(new GeneralUndo(view));
    shape.leastSquaresSmooth();
    // A skinned part rests in its smoothed form; otherwise the next pose would undo the smoothing.
    if (shape.isSkinned() && shape.skinningSetupFinished) {
        shape.skeleton.setRestPose();
        shape.setRestPositions();
    }
    // Smoothing moved the vertices, so the normals are computed again before the mesh list is
    // built.
    shape.mesh.update_normals();
    view->buildMeshList();
    updateAll();
}

void WorldView::closeEvent(QCloseEvent* event)
{
    // Goes past QGLViewer's own handler, which would save the viewer state to a file.
    QWidget::closeEvent(event);
}
