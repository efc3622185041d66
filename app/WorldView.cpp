#include "WorldView.h"

#include "BasicStroke.h"
#include "ExitShortcut.h"
#include "SettingsForm.h"
#include "ShapeStroke.h"
#include "Vandrel.h"
#include "VandrelWindow.h"
#include "World.h"
#include "WorldContext.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGLViewer/camera.h>
#include <QGLViewer/constraint.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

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
    currentShape = worldShapes.end();
    setWindowTitle(kSketchingTitle);
    worldViews.push_back(this);
}

WorldView::~WorldView()
{
    delete stroke;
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
    camera()->setUpVector(upVector, false);
    camera()->setViewDirection(viewVector.unit());
    camera()->setPosition(-viewVector);
    camera()->setType(Camera::ORTHOGRAPHIC);
    const Vec position = camera()->position();
    std::printf("%g %g %g\n", position.x, position.y, position.z);
    std::fflush(stdout);
    showEntireScene();
}

bool WorldView::isOverTrash(const QPoint& p)
{
    const double dx = p.x() - (camera()->screenWidth() - kTrashInset);
    const double dy = p.y() - (camera()->screenHeight() - kTrashInset);
    overTrash = std::sqrt(dx * dx + dy * dy) <= kTrashReach;
    return overTrash;
}

void WorldView::compileSceneLists()
{
    if (!makeWorldContextCurrent())
        return;
    if (!settingsForm->displayListCheckBox->isChecked())
        return;
    if (sceneDisplayList == 0)
        return;
    // The shapes' passes (translucent faces, wireframe, skeletons) join the scene with the shape
    // views; an empty world is its grid.
    glNewList(sceneDisplayList, GL_COMPILE);
    if (showGrid)
        drawWorldGrid();
    glEndList();
}

void WorldView::drawWorldGrid()
{
    glColor3f(0.7f, 0.7f, 0.7f);
    glPushMatrix();
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glLineWidth(1.0f);
    QGLViewer::drawGrid(1000.0, 24);
    glPopMatrix();
}

void WorldView::draw()
{
    if (!isVisible())
        return;
    if (settingsForm->displayListCheckBox->isChecked()) {
        if (sceneDisplayList != 0)
            glCallList(sceneDisplayList);
    } else if (showGrid) {
        drawWorldGrid();
    }

    // Overlays in widget pixels, y down: the stroke being drawn.
    startScreenCoordinatesSystem();
    glDisable(GL_LIGHTING);
    if (stroke)
        stroke->draw();
    stopScreenCoordinatesSystem();
}

void WorldView::updateAll()
{
    compileSceneLists();
    repaintAll();
}

void WorldView::repaintAll()
{
    for (WorldView* view : worldViews)
        view->update();
}

void WorldView::boneIndexChanged(int index)
{
    Q_UNUSED(index);
    // Selecting a bone of the current shape comes with the shape views; without a current shape
    // the index changes nothing.
}

void WorldView::shapeAttach()
{
    // Binding the current shape's skin comes with the shape views; without a current shape the
    // button does nothing.
}

void WorldView::showModeInTitle()
{
    setWindowTitle(sketchingMode ? kSketchingTitle : kEditingTitle);
}

bool WorldView::strokeInProgress() const
{
    return stroke && stroke->drawing;
}

void WorldView::beginStroke(BasicStroke* newStroke, const QPoint& position)
{
    delete stroke;
    stroke = newStroke;
    stroke->clear();
    stroke->begin(Vec(position.x(), position.y(), 0.0));
}

void WorldView::finishStroke()
{
    stroke->end();
    if (auto* outline = dynamic_cast<ShapeStroke*>(stroke)) {
        stroke = nullptr;
        if (!sketchView) {
            delete outline;
        } else if (sketchView->acceptStroke(outline, this)) {
            // The sketch view owns the outline from the call on, accepted or not.
            sketchingMode = 0;
            setWindowTitle(kEditingTitle);
        }
    } else {
        // Cutting a part along the stroke comes with the cut; the path itself ends here.
        delete stroke;
        stroke = nullptr;
    }
    updateAll();
}

bool WorldView::isMainView() const
{
    return sketchView && sketchView->mainWindow() && sketchView->mainWindow()->mainView() == this;
}

void WorldView::mousePressEvent(QMouseEvent* event)
{
    if (sketchingMode) {
        // Every button draws an outline; the camera never moves.
        beginStroke(new ShapeStroke(sketchView), event->pos());
        return;
    }

    setManipulatedFrame(camera()->frame());
    currentShape = worldShapes.end();
    select(event);
    selectedShapeIndex = selectedName();
    // A hit shape (skeleton draggers, or dragging the shape itself) comes with the shape views.
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl on empty space draws the path of a cut.
        beginStroke(new BasicStroke(nullptr), event->pos());
        return;
    }
    QGLViewer::mousePressEvent(event);
}

void WorldView::mouseMoveEvent(QMouseEvent* event)
{
    if (strokeInProgress()) {
        stroke->addPoint(Vec(event->x(), event->y(), 0.0));
        update();
        return;
    }
    QGLViewer::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton) {
        updateAll();
        return;
    }
    // Moves without the left button (a right-button drag of the current shape) arm the trash;
    // the attachment search joins them with the shape views.
    if (hasCurrentShape())
        isOverTrash(event->pos());
    updateAll();
}

void WorldView::mouseReleaseEvent(QMouseEvent* event)
{
    if (strokeInProgress()) {
        finishStroke();
        return;
    }
    QGLViewer::mouseReleaseEvent(event);
}

void WorldView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click belongs to the current shape (shape views); the camera never sees one.
    Q_UNUSED(event);
}

void WorldView::wheelEvent(QWheelEvent* event)
{
    // Ctrl scales and Shift stretches the current shape (shape views, by wheelScaleFactor);
    // without a current shape those wheels do nothing.
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
        return;
    QGLViewer::wheelEvent(event);
    updateAll();
}

void WorldView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    SettingsForm& form = *settingsForm;

    if (key == Qt::Key_P) {
        camera()->setType(
            camera()->type() == Camera::ORTHOGRAPHIC ? Camera::PERSPECTIVE : Camera::ORTHOGRAPHIC);
        compileSceneLists();
        repaintAll();
    } else if (key == Qt::Key_R) {
        // With a current shape, R straightens that shape instead (shape views).
        setupCamera();
        update();
    } else if (key == Qt::Key_W) {
        toggle(form.wireFrameCheckBox);
        updateAll();
    } else if (key == Qt::Key_K) {
        toggle(form.draw3dSkeletonCheckBox);
        updateAll();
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
    } else if (key == Qt::Key_T) {
        transparencyMode = !transparencyMode;
        updateAll();
    } else if (key == Qt::Key_Space && !stroke) {
        sketchingMode = sketchingMode ? 0 : 1;
        update();
        showModeInTitle();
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
    } else if (key == Qt::Key_1 || key == Qt::Key_2 || key == Qt::Key_3) {
        const Vec axis = key == Qt::Key_1 ? Vec(0.0, 1.0, 0.0)
            : key == Qt::Key_2            ? Vec(0.0, -1.0, 0.0)
                                          : Vec(-1.0, 0.3, 0.0);
        manipulatedFrame()->setSpinningQuaternion(Quaternion(axis, kSpinAngle));
        manipulatedFrame()->startSpinning(kSpinIntervalMs);
        update();
    } else if (key == Qt::Key_X) {
        drawAxisOverlay = !drawAxisOverlay;
        updateAll();
    } else if (key == Qt::Key_ScrollLock) {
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
    } else {
        // With a current shape every other key goes to that shape's own bindings (shape views).
        QGLViewer::keyPressEvent(event);
    }
}

void WorldView::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
}
