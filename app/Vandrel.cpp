/*
 * Turns mouse strokes and stroke files into outlines with fitted cylinders, and those into parts
 * of a 3D view. Without a sketched shape, a press starts a stroke, moves extend it and the release
 * closes it, makes the shape and calls triangulate(), where loaded files and acceptStroke() also
 * arrive. Once a shape exists, a press drags a handle or the pan instead, until clearStroke()
 * removes the shape. Presses pick from drawnDraggables, which starts afresh with each draw().
 * Handles point into the shape, so refitting, retriangulating or replacing it first releases the
 * drag and clears that list.
 */
#include "Vandrel.h"

#include "Draggable.h"
#include "ExitShortcut.h"
#include "PtDragger.h"
#include "SettingsForm.h"
#include "Shape3d.h"
#include "ShapeStroke.h"
#include "SketchedShape.h"
#include "VandrelWindow.h"
#include "WorldView.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace
{

// When the parent is a QActionGroup, Qt also adds the new action to that group, so the constructor
// needs no separate addAction on the groups.
QAction* checkableAction(const QString& text, QObject* parent, bool checked = false)
{
    QAction* action = new QAction(text, parent);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

const char* const kStrokeFileFilter = "XML files (*.xml);;Old stroke files (*.str);;All files (*.*)";

bool isXmlName(const QString& fileName)
{
    return fileName.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive);
}

// Every third mouse move while drawing adds a point.
const int kMovesPerPoint = 3;

// A press grabs a handle strictly nearer than this many pixels.
const double kPickDistance = 20.0;

const double kMinWheelFactor = 0.1;
const double kMaxWheelFactor = 10.0;
const double kMinZoom = 0.01;
const double kMaxZoom = 100.0;

} // namespace

// One notch (120) gives a factor of 1.1, and two notches back (-240) give 1 / 1.21, about 0.83. A
// jump of 3000 would give 1.1^25, about 10.8, and is cut to 10. The result is then clamped too, so
// from zoom 50 that jump ends at 100, not 500.
double zoomAfterWheel(double zoom, int angleDelta)
{
    const double factor = std::clamp(std::pow(1.1, angleDelta / 120.0), kMinWheelFactor, kMaxWheelFactor);
    return std::clamp(zoom * factor, kMinZoom, kMaxZoom);
}

// Members are initialised in the order the class declares them. The menu and each group must be
// declared ahead of the actions that take them as parent.
Vandrel::Vandrel(VandrelWindow* window)
    : QGLViewer(static_cast<QWidget*>(nullptr))
    , menu(new QMenu(this))
    , drawingActions(new QActionGroup(this))
    , drawTriangulationAction(checkableAction(tr("Draw &Triangulation"), drawingActions))
    , drawSkeletonAction(checkableAction(tr("Draw &Skeleton"), drawingActions))
    , drawCylindersAction(checkableAction(tr("Draw &Cylinders"), drawingActions))
    , drawCapAction(checkableAction(tr("Draw Ca&p"), drawingActions))
    , drawBezierAction(checkableAction(tr("Draw &Bezier"), drawingActions))
    , fitterActions(new QActionGroup(this))
    , simpleAction(checkableAction(tr("&Simple"), fitterActions))
    , simpleLinearAction(checkableAction(tr("S&imple linear"), fitterActions, true))
    , linearAction(checkableAction(tr("&Linear"), fitterActions))
    , simplifyToNumAction(checkableAction(tr("simplifyto&Num()"), menu, true))
    , ownerWindow(window)
    , stroke(new ShapeStroke(this))
{
    // Action groups are exclusive by default. Without this call, checking one drawing flag would
    // uncheck the others.
    drawingActions->setExclusive(false);
    fitterActions->setExclusive(true);

    menu->addSeparator();
    menu->addAction(drawTriangulationAction);
    menu->addAction(drawSkeletonAction);
    menu->addAction(drawCylindersAction);
    menu->addAction(drawBezierAction);
    menu->addSeparator();
    menu->addAction(simpleAction);
    menu->addAction(simpleLinearAction);
    menu->addAction(linearAction);
    menu->addAction(simplifyToNumAction);
    connect(menu, &QMenu::triggered, this, &Vandrel::doMenuSelection);
}

// The drag goes first, while the shape that a handle points into still exists.
Vandrel::~Vandrel()
{
    releaseDragger();
    delete stroke;
    delete sketchedShape;
}

// The group is exclusive, so testing two actions is enough; simple linear is what remains.
FitterChoice Vandrel::fitterChoice() const
{
    if (simpleAction->isChecked())
        return FitterChoice::Simple;
    if (linearAction->isChecked())
        return FitterChoice::Linear;
    return FitterChoice::SimpleLinear;
}

bool Vandrel::simplifyToNum() const
{
    return simplifyToNumAction->isChecked();
}

void Vandrel::setSilhouetteMode()
{
    mode = 8;
    setMouseBinding(Qt::NoModifier, Qt::LeftButton, QGLViewer::CAMERA, QGLViewer::NO_MOUSE_ACTION, true);
}

// The inverse of the transform set up in draw(). With pan (40, 20) and zoom 2, pixel (140, 80)
// maps to (50, 30). The zoom must not be zero, which the lower limit in zoomAfterWheel() ensures.
qglviewer::Vec Vandrel::toSketch(const QPoint& position) const
{
    return qglviewer::Vec((position.x() - pan[0]) / zoom, (position.y() - pan[1]) / zoom, 0.0);
}

// Can be called with no drag in progress, and repeatedly, since the pointer is nulled after each
// release.
void Vandrel::releaseDragger()
{
    if (dragger)
        dragger->release();
    dragger = nullptr;
    draggingHandle = false;
}

// Takes ownership of the shape, which may be null but must not be the current one, as that is
// deleted before the assignment.
void Vandrel::replaceSketchedShape(SketchedShape* shape)
{
    releaseDragger();
    drawnDraggables.clear();
    delete sketchedShape;
    sketchedShape = shape;
}

// The new stroke is closed before anything is replaced, so a rejected one leaves the current
// stroke and shape as they were. It must not be the view's own stroke, which is deleted on
// success.
bool Vandrel::acceptStroke(ShapeStroke* newStroke, WorldView* view)
{
    if (!newStroke->closeOutline()) {
        delete newStroke;
        return false;
    }
    delete stroke;
    stroke = newStroke;
    replaceSketchedShape(stroke->createSketchedShape());
    return triangulate(view);
}

bool Vandrel::triangulate(WorldView* view)
{
    if (!sketchedShape)
        return false;
    // The analysis rebuilds the branches, and with them every handle.
    releaseDragger();
    drawnDraggables.clear();
    sketchedShape->triangulatePolygon();
    // Pruning runs only on a valid triangulation. On failure the sketched shape stays, so it is
    // still drawn and presses still do not start a new stroke.
    if (!sketchedShape->valid || !sketchedShape->pruneTriangulation()) {
        update();
        return false;
    }
    // A shape with a single junction skips branch extraction and cylinder fitting and goes
    // straight to the part build.
    if (!sketchedShape->singleJunction) {
        sketchedShape->extractBranches();
        sketchedShape->fitCylinders(0);
    }
    Shape3d* part = sketchedShape->buildShape3d();
    // An explicit view wins, then the main window's 3D view. Without an owner window there is no
    // target, and the part is dropped below.
    WorldView* target = view ? view : (ownerWindow ? ownerWindow->mainView() : nullptr);
    if (!part || !target) {
        // The part has not been handed over yet, so it is deleted here; deleting null does nothing
        // when the build itself failed.
        delete part;
        update();
        return false;
    }
    // The 3D view owns the part from here on and switches the world to editing mode.
    target->addShape(part);
    update();
    return true;
}

bool Vandrel::triangulate()
{
    return triangulate(nullptr);
}

void Vandrel::clearStroke()
{
    delete stroke;
    // A fresh stroke replaces the deleted one at once because draw() and the mouse handlers use
    // the pointer without a null check.
    stroke = new ShapeStroke(this);
    drawingStroke = false;
    replaceSketchedShape(nullptr);
    zoom = 1.0;
    pan[0] = pan[1] = pan[2] = 0.0;
    update();
}

void Vandrel::setNumCylinders(int n)
{
    // Cylinders are refitted only on a shape whose triangulation succeeded; otherwise the call
    // does nothing.
    if (sketchedShape && sketchedShape->valid)
        refitCylinders(n);
}

void Vandrel::refitCylinders(int count)
{
    if (!sketchedShape)
        return;
    releaseDragger();
    drawnDraggables.clear();
    sketchedShape->fitCylinders(count);
}

// Qt updates the checked state before it sends triggered, so the refit already sees the new
// fitter. Drawing flags need only the repaint.
void Vandrel::doMenuSelection(QAction* action)
{
    const bool fitter = action == simpleAction || action == simpleLinearAction || action == linearAction;
    if (fitter && sketchedShape)
        refitCylinders(0);
    update();
}

bool Vandrel::loadStrokeFile(const QString& fileName)
{
    releaseDragger();
    // Remembers whether the shape was created here. Only then may a failed read remove it; a shape
    // that existed before is kept.
    SketchedShape* made = nullptr;
    if (!sketchedShape) {
        made = new SketchedShape(this);
        replaceSketchedShape(made);
    }
    const bool read
        = isXmlName(fileName) ? sketchedShape->loadXML(fileName) : sketchedShape->loadStr(fileName);
    if (!read) {
        // An empty shape would block drawing in this view until Clear.
        if (made)
            replaceSketchedShape(nullptr);
        update();
        return false;
    }
    // The result is ignored on purpose: the return value tells whether the file was read, even
    // when its outline gives no part.
    triangulate(nullptr);
    update();
    return true;
}

bool Vandrel::saveStrokeFile(const QString& fileName) const
{
    if (!sketchedShape)
        return false;
    return isXmlName(fileName) ? sketchedShape->saveXML(fileName) : sketchedShape->saveStr(fileName);
}

void Vandrel::browseOpenFile()
{
    const QString fileName = QFileDialog::getOpenFileName(
        this, tr("Load Stroke"), QStringLiteral("./strokes"), tr(kStrokeFileFilter));
    if (fileName.isNull())
        return;
    loadStrokeFile(fileName);
}

void Vandrel::setSaveFile()
{
    const QString fileName = QFileDialog::getSaveFileName(
        this, tr("Save Stroke"), QStringLiteral("./strokes/untitled.xml"), tr(kStrokeFileFilter));
    if (fileName.isEmpty())
        return;
    saveStrokeFile(fileName);
}

void Vandrel::init()
{
    showEntireScene();
    // Makes Qt send move events with no button held as well, so mouseMoveEvent() must check the
    // buttons before it drags.
    setMouseTracking(true);
    setMouseBinding(Qt::ControlModifier, Qt::LeftButton, QGLViewer::CAMERA, QGLViewer::TRANSLATE, true);
    setShortcut(QGLViewer::EXIT_VIEWER, Qt::CTRL + Qt::Key_Q);
    glBlendFunc(GL_ONE, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    backgroundTexU = 1.0f;
    backgroundTexV = 1.0f;
    backgroundVisible = false;
}

void Vandrel::preDraw()
{
    // Set before the base call, which clears the buffers with this colour.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    QGLViewer::preDraw();
}

void Vandrel::draw()
{
    // The handles drawn below are the only ones a press may grab.
    drawnDraggables.clear();
    drawBackground();
    glEnable(GL_LIGHTING);
    startScreenCoordinatesSystem();
    // Scaling is issued first, so it applies last: zoom * (p + pan / zoom) = zoom * p + pan. With
    // zoom 2 and pan 40, a point at 50 lands on pixel 140. Dividing the pan by the zoom keeps it
    // in widget pixels.
    glScaled(zoom, zoom, 1.0);
    glTranslated(pan[0] / zoom, pan[1] / zoom, pan[2]);
    const SettingsForm& form = *settingsForm;
    if (form.draw_sketch_checkBox->isChecked()) {
        // While the stroke is being drawn its own points are shown; afterwards the sketched
        // shape's polygon takes over.
        if (stroke->drawing)
            stroke->draw();
        else if (sketchedShape)
            sketchedShape->drawPolygon();
    }
    if (sketchedShape) {
        SketchedShape& shape = *sketchedShape;
        if (drawSkeletonAction->isChecked())
            shape.drawSkeleton();
        // Chords and triangles are drawn only for a shape whose triangulation is valid, even if
        // the flag is checked.
        if (drawTriangulationAction->isChecked() && shape.valid) {
            shape.drawChords();
            shape.drawTriangulation();
        }
        if (drawCylindersAction->isChecked() && shape.valid)
            shape.drawCylinders(drawCapAction->isChecked());
        if (drawBezierAction->isChecked())
            shape.drawBezierCylinders();
        if (form.draw_cylinder_axis_checkBox->isChecked())
            shape.drawCylinderAxes();
        if (form.draw_bezier_axis_checkBox->isChecked())
            shape.drawBezierAxes();
        if (form.draw_bezier_control_checkBox->isChecked())
            shape.drawBezierControlPoints();
        if (form.draw_cross_sections_checkBox->isChecked())
            shape.drawRibs();
        if (form.draw_original_cross_sections_checkBox->isChecked())
            shape.drawOriginalRibs();
    }
    stopScreenCoordinatesSystem();
}

void Vandrel::drawWithNames()
{
    glInitNames();
    glPushName(0);
    glPopName();
}

void Vandrel::beginSelection(const QPoint& point)
{
    // The region and buffer sizes must be set before the base call, which uses them to set up GL
    // selection.
    setSelectRegionWidth(1);
    setSelectRegionHeight(1);
    setSelectBufferSize(200000);
    QGLViewer::beginSelection(point);
}

void Vandrel::endSelection(const QPoint& point)
{
    Q_UNUSED(point);
    // Nothing is picked here, but GL must leave selection mode or every later frame stays blank.
    glRenderMode(GL_RENDER);
}

void Vandrel::mousePressEvent(QMouseEvent* event)
{
    // Only the left button acts; the others do nothing at all, not even camera motion.
    if (event->button() != Qt::LeftButton)
        return;
    if (sketchedShape) {
        // The nearest handle drawn under the cursor, at any zoom; none (or no branches): pan.
        releaseDragger();
        if (!sketchedShape->branches.empty()) {
            const qglviewer::Vec m = toSketch(event->pos());
            dragger = pickNearestDraggable(
                drawnDraggables, int(std::lround(m.x)), int(std::lround(m.y)), kPickDistance);
            draggingHandle = dragger != nullptr;
        }
        if (!dragger)
            dragger = new PtDragger<double[3]>(&pan, event->x(), event->y());
        return;
    }
    // Reached only without a sketched shape. The old stroke is discarded and the press itself
    // gives the first point.
    drawingStroke = true;
    delete stroke;
    stroke = new ShapeStroke(this);
    stroke->begin(toSketch(event->pos()));
    moveCount = 0;
}

void Vandrel::mouseMoveEvent(QMouseEvent* event)
{
    if (dragger) {
        // Tracking sends moves without a button too; those drag nothing.
        if (event->buttons() == Qt::NoButton)
            return;
        if (draggingHandle) {
            const qglviewer::Vec m = toSketch(event->pos());
            dragger->move(int(std::lround(m.x)), int(std::lround(m.y)));
        } else {
            dragger->move(event->x(), event->y());
        }
        update();
        return;
    }
    if (drawingStroke) {
        // The counter restarts after each added point, so 10 moves add points at the 3rd, 6th and
        // 9th.
        if (++moveCount == kMovesPerPoint) {
            stroke->addPoint(toSketch(event->pos()));
            moveCount = 0;
        }
        update();
        return;
    }
    QGLViewer::mouseMoveEvent(event);
}

void Vandrel::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragger) {
        releaseDragger();
    } else if (drawingStroke) {
        stroke->end();
        // The shape is made only from an outline that closes. Otherwise the stroke is emptied and
        // no shape exists, so the next press can draw again.
        if (stroke->closeOutline()) {
            replaceSketchedShape(stroke->createSketchedShape());
            triangulate(nullptr);
        } else {
            stroke->clear();
        }
    } else {
        QGLViewer::mouseReleaseEvent(event);
    }
    drawingStroke = false;
    update();
}

// The pan is left alone, so zooming keeps the outline's origin fixed in the widget, not the point
// under the cursor.
void Vandrel::wheelEvent(QWheelEvent* event)
{
    zoom = zoomAfterWheel(zoom, event->angleDelta().y());
    update();
}

void Vandrel::mouseDoubleClickEvent(QMouseEvent* event)
{
    QGLViewer::mouseDoubleClickEvent(event);
}

// The order of the tests matters: keys handled here return before the base viewer can apply its
// own binding for them. B toggles the background only without Ctrl, since Ctrl+B loads an image.
void Vandrel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();

    if (key == Qt::Key_S && (modifiers & Qt::ShiftModifier)) {
        // Without a sketched shape the key does nothing, and never reaches the base viewer.
        if (sketchedShape)
            setSaveFile();
        return;
    }
    if (key == Qt::Key_R) {
        // The z component of the pan stays 0, so copying it resets x and y.
        pan[0] = pan[2];
        pan[1] = pan[2];
        zoom = 1.0;
        update();
        return;
    }
    if ((modifiers & Qt::ControlModifier) && key == Qt::Key_L) {
        browseOpenFile();
        return;
    }
    if ((modifiers & Qt::ControlModifier) && key == Qt::Key_V) {
        loadSVG();
        return;
    }
    if ((modifiers & Qt::ControlModifier) && key == Qt::Key_B) {
        loadBackgroundImage();
        return;
    }
    if (!(modifiers & Qt::ControlModifier) && key == Qt::Key_B) {
        backgroundVisible = !backgroundVisible;
        update();
        return;
    }
    if (isExitShortcut(*this, *event)) {
        QApplication::closeAllWindows();
        return;
    }
    QGLViewer::keyPressEvent(event);
}

void Vandrel::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
}
