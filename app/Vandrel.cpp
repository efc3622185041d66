#include "Vandrel.h"

#include "Draggable.h"
#include "ExitShortcut.h"
#include "SettingsForm.h"
#include "SketchedShape.h"
#include "VandrelWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace
{

QAction* checkableAction(const QString& text, QObject* parent, bool checked = false)
{
    QAction* action = new QAction(text, parent);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

const double kMinWheelFactor = 0.1;
const double kMaxWheelFactor = 10.0;
const double kMinZoom = 0.01;
const double kMaxZoom = 100.0;

} // namespace

double zoomAfterWheel(double zoom, int angleDelta)
{
    const double factor = std::clamp(std::pow(1.1, angleDelta / 120.0), kMinWheelFactor, kMaxWheelFactor);
    return std::clamp(zoom * factor, kMinZoom, kMaxZoom);
}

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
{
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

Vandrel::~Vandrel()
{
    delete sketchedShape;
}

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

void Vandrel::setNumCylinders(int n)
{
    if (sketchedShape && sketchedShape->valid)
        sketchedShape->fitCylinders(n);
}

bool Vandrel::triangulate(WorldView* view)
{
    Q_UNUSED(view);
    if (!sketchedShape)
        return false;
    sketchedShape->triangulatePolygon();
    if (!sketchedShape->valid || !sketchedShape->pruneTriangulation())
        return false;
    if (!sketchedShape->singleJunction) {
        sketchedShape->extractBranches();
        sketchedShape->fitCylinders(0);
    }
    // Building the part into the view (the main 3D view when none is given) joins here with the
    // part generator.
    update();
    return true;
}

bool Vandrel::triangulate()
{
    return triangulate(nullptr);
}

void Vandrel::doMenuSelection(QAction* action)
{
    const bool fitter = action == simpleAction || action == simpleLinearAction || action == linearAction;
    if (fitter && sketchedShape)
        sketchedShape->fitCylinders(0);
    update();
}

void Vandrel::init()
{
    showEntireScene();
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
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    QGLViewer::preDraw();
}

void Vandrel::draw()
{
    // The handles drawn below are the only ones a press may grab.
    drawnDraggables.clear();
    glEnable(GL_LIGHTING);
    startScreenCoordinatesSystem();
    glScaled(zoom, zoom, 1.0);
    glTranslated(pan[0] / zoom, pan[1] / zoom, pan[2]);
    if (sketchedShape && settingsForm) {
        SketchedShape& shape = *sketchedShape;
        if (settingsForm->draw_sketch_checkBox->isChecked())
            shape.drawPolygon();
        if (drawSkeletonAction->isChecked())
            shape.drawSkeleton();
        if (drawTriangulationAction->isChecked() && shape.valid) {
            shape.drawChords();
            shape.drawTriangulation();
        }
        if (drawCylindersAction->isChecked() && shape.valid)
            shape.drawCylinders(drawCapAction->isChecked());
        if (drawBezierAction->isChecked())
            shape.drawBezierCylinders();
        if (settingsForm->draw_cylinder_axis_checkBox->isChecked())
            shape.drawCylinderAxes();
        if (settingsForm->draw_bezier_axis_checkBox->isChecked())
            shape.drawBezierAxes();
        if (settingsForm->draw_bezier_control_checkBox->isChecked())
            shape.drawBezierControlPoints();
        if (settingsForm->draw_cross_sections_checkBox->isChecked())
            shape.drawRibs();
        if (settingsForm->draw_original_cross_sections_checkBox->isChecked())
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
    // Only the left button acts; the others do nothing at all, not even camera motion. The left
    // press (a handle drag or the pan with a sketched shape, a new outline without one) comes with
    // the stroke classes.
    Q_UNUSED(event);
}

void Vandrel::mouseMoveEvent(QMouseEvent* event)
{
    QGLViewer::mouseMoveEvent(event);
}

void Vandrel::mouseReleaseEvent(QMouseEvent* event)
{
    QGLViewer::mouseReleaseEvent(event);
}

void Vandrel::wheelEvent(QWheelEvent* event)
{
    zoom = zoomAfterWheel(zoom, event->angleDelta().y());
    update();
}

void Vandrel::mouseDoubleClickEvent(QMouseEvent* event)
{
    QGLViewer::mouseDoubleClickEvent(event);
}

void Vandrel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();

    if (key == Qt::Key_S && (modifiers & Qt::ShiftModifier)) {
        // Saving the sketched shape's outline joins here with the stroke files; the key never
        // reaches the base viewer.
        return;
    }
    if (key == Qt::Key_R) {
        pan[0] = pan[2];
        pan[1] = pan[2];
        zoom = 1.0;
        update();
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
