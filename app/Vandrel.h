#pragma once

#include "SketchViewer.h"

#include <QGLViewer/qglviewer.h>

class QAction;
class QActionGroup;
class QCloseEvent;
class QMenu;
class SketchedShape;
class VandrelWindow;
class WorldView;

// The 2D sketch view: the viewer in the main window where outlines are drawn and their fitted
// cylinders shown and dragged. It owns the current outline stroke and the sketched shape made
// from it, draws both in widget pixels under its own pan and zoom (a stored point p appears at
// zoom * p + pan), and turns an accepted outline into a part in a 3D view. Its option flags are
// checkable actions of a menu that is never shown: the main window sets them from the settings
// form, the drawing reads the drawing flags and the cylinder fitting reads the fitter choice.
class Vandrel : public QGLViewer, public SketchViewer
{
    Q_OBJECT

public:
    // window: the main window that owns the view (borrowed); it gives the main 3D view.
    explicit Vandrel(VandrelWindow* window);
    ~Vandrel() override;

    Vandrel(const Vandrel&) = delete;
    Vandrel& operator=(const Vandrel&) = delete;

    // The exclusive choice among "&Simple", "S&imple linear" (the default) and "&Linear".
    FitterChoice fitterChoice() const override;
    // "simplifyto&Num()": branches are simplified to a number of pieces (checked by default).
    bool simplifyToNum() const override;

    // Silhouette sketching (mode 8): the left button never moves the camera.
    void setSilhouetteMode();
    // Refits the sketched shape's cylinders to n pieces per branch, when there is a valid shape.
    void setNumCylinders(int n);

    VandrelWindow* mainWindow() const { return ownerWindow; }
    // The current sketched shape, null at start and after Clear; owned by the view.
    SketchedShape* currentSketchedShape() const { return sketchedShape; }
    // The sketch mode: 8, silhouette sketching.
    int sketchMode() const { return mode; }
    // The pan offset in widget pixels (z stays 0) and the zoom factor (1 at start).
    const double* panOffset() const { return pan; }
    double zoomFactor() const { return zoom; }
    bool isBackgroundVisible() const { return backgroundVisible; }

    // Holds the option actions; never shown. Child of the view.
    QMenu* const menu;
    // Non-exclusive group of the drawing flags; all unchecked at start. "Draw Ca&p" is in the
    // group but not in the menu.
    QActionGroup* const drawingActions;
    QAction* const drawTriangulationAction;
    QAction* const drawSkeletonAction;
    QAction* const drawCylindersAction;
    QAction* const drawCapAction;
    QAction* const drawBezierAction;
    // Exclusive group of the fitter choice.
    QActionGroup* const fitterActions;
    QAction* const simpleAction;
    QAction* const simpleLinearAction;
    QAction* const linearAction;
    QAction* const simplifyToNumAction;

signals:
    // Connected by the main window to its Undo and Redo buttons; the view never emits them.
    void signal_canundo(bool enabled);
    void signal_canredo(bool enabled);

public slots:
    // Analyses the sketched shape's outline: triangulation; when that leaves a triangulation in
    // place, pruning; when that succeeds and the outline is not one blob, branches and cylinders.
    // False, with nothing built, without a sketched shape or when triangulation or pruning fail.
    // `view` is the 3D view that receives the part (null: the main 3D view). Repaints.
    bool triangulate(WorldView* view);
    // The same for the main 3D view; the settings form's "Retriangulate".
    bool triangulate();

    // After a menu choice: a fitter action refits the sketched shape's cylinders; every choice
    // repaints.
    void doMenuSelection(QAction* action);

protected:
    void init() override;
    void preDraw() override;
    void draw() override;
    void drawWithNames() override;
    void beginSelection(const QPoint& point) override;
    void endSelection(const QPoint& point) override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Closes without libQGLViewer's state-file write: nothing is saved at exit.
    void closeEvent(QCloseEvent* event) override;

private:
    VandrelWindow* ownerWindow;
    SketchedShape* sketchedShape = nullptr;
    int mode = 8;
    double pan[3] = { 0.0, 0.0, 0.0 };
    double zoom = 1.0;
    float backgroundTexU = 1.0f;
    float backgroundTexV = 1.0f;
    bool backgroundVisible = false;
};

// The zoom of the 2D sketch view after a wheel turn of angleDelta (eighths of a degree, 120 a
// notch): zoom * 1.1^(angleDelta / 120), each turn's factor limited to 1/10 .. 10 and the zoom to
// 1/100 .. 100, so it never reaches zero, turns negative or overflows.
double zoomAfterWheel(double zoom, int angleDelta);
