#pragma once

#include "BackgroundImage.h"
#include "SketchViewer.h"

#include <QGLViewer/qglviewer.h>

class QAction;
class QActionGroup;
class QCloseEvent;
class PointDragger;
class QMenu;
class ShapeStroke;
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

    // The hand-over of an outline drawn in a 3D view, which has ended it and gives it up in every
    // case. A stroke that does not close into an outline is deleted (false). Otherwise it
    // replaces the current stroke, its sketched shape replaces the current one, and the result is
    // that of triangulate(view): true when a part was added to the view.
    bool acceptStroke(ShapeStroke* newStroke, WorldView* view);

    // Silhouette sketching (mode 8): the left button never moves the camera.
    void setSilhouetteMode();
    // Refits the sketched shape's cylinders to n pieces per branch, when there is a valid shape.
    void setNumCylinders(int n);
    // Refits the sketched shape's cylinders with the fitter chosen now (count 0: by tolerance).
    // Any drag in progress is released first, and the handles drawn before are forgotten.
    void refitCylinders(int count);

    // Reads a stroke file into the sketched shape (made empty first when there is none) and
    // triangulates it: the XML reader for a name ending in ".xml" in any case, the ".str" reader
    // otherwise. A file that cannot be read changes nothing (a shape made for it is dropped
    // again). Returns whether the file was read.
    bool loadStrokeFile(const QString& fileName);
    // Writes the sketched shape's outline: XML for a name ending in ".xml" in any case, the ".str"
    // form otherwise. False without a sketched shape or when the file could not be written.
    bool saveStrokeFile(const QString& fileName) const;

    // Imports the paths of an SVG file: the data of every "path" element, in document order, is
    // walked at the form's step size (walkSvgPath) and each sub-path of more than 20 points that
    // closes into an outline becomes the sketched shape and is triangulated into a part of the
    // main 3D view. A refused path is named in one line and skipped; what the file holds that the
    // import does not read is named in one line at the end. The view ends holding the last
    // path's last stroke (emptied when it did not close) and the last accepted outline's shape.
    // False, with one line printed and nothing changed, for an empty name, a file that cannot be
    // opened or parsed, or a root element other than "svg" (in any case).
    bool loadSVGFile(const QString& fileName);

    // Ctrl+B: the "Select an image" dialog, then loadBackgroundImageFile(); a cancelled dialog
    // does nothing. Does not repaint.
    void loadBackgroundImage();
    // Makes the image file the view's background, stretched over the view and shown from now on.
    // False, with a warning and nothing changed, when the file cannot be read or shown.
    bool loadBackgroundImageFile(const QString& fileName);

    VandrelWindow* mainWindow() const { return ownerWindow; }
    // The current outline stroke; never null. Owned by the view.
    const ShapeStroke* currentStroke() const { return stroke; }
    // Whether an outline is being drawn with the mouse in this view.
    bool isDrawingStroke() const { return drawingStroke; }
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
    // "Clear": a new empty stroke, no sketched shape, pan and zoom reset.
    void clearStroke();
    // Turns the sketched shape into a part in the given 3D view (null: the main 3D view):
    // triangulation, pruning, branches, cylinder fitting, part build. Returns whether a part was
    // added; false, with nothing added, without a sketched shape, when its outline cannot be
    // triangulated or pruned, or when no part can be built from it. The sketched shape stays
    // either way. The part goes to the view through WorldView::addShape. Repaints.
    bool triangulate(WorldView* view);
    // triangulate() into the main 3D view ("Retriangulate").
    bool triangulate();
    // After a menu choice: a fitter action refits the sketched shape's cylinders; every choice
    // repaints.
    void doMenuSelection(QAction* action);
    // Ctrl+L: the "Load Stroke" dialog, then loadStrokeFile(). A cancelled dialog does nothing.
    void browseOpenFile();
    // Shift+S: the "Save Stroke" dialog, then saveStrokeFile(). An empty name does nothing.
    void setSaveFile();
    // Ctrl+V: the "Open SVG File" dialog, then loadSVGFile(); a cancelled dialog prints
    // "Empty file name".
    void loadSVG();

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
    // A mouse position mapped into the outline's coordinates through the pan and zoom,
    // (m - pan) / zoom, so that what is drawn there appears under the cursor.
    qglviewer::Vec toSketch(const QPoint& position) const;
    // Makes the sketched shape the given one (deleting the old), forgetting its drawn handles.
    void replaceSketchedShape(SketchedShape* shape);
    // Lets go of the drag in progress, if any; called before anything a handle points into is
    // refitted, replaced or deleted.
    void releaseDragger();
    // The background image over the whole view, drawn first; nothing while it is hidden or
    // none was loaded.
    void drawBackground();

    VandrelWindow* ownerWindow;
    ShapeStroke* stroke;
    SketchedShape* sketchedShape = nullptr;
    // The drag in progress, owned until its release: a handle's dragger (fed outline coordinates)
    // or the pan dragger (fed widget pixels).
    PointDragger* dragger = nullptr;
    bool draggingHandle = false;
    int mode = 8;
    bool drawingStroke = false;
    int moveCount = 0;
    double pan[3] = { 0.0, 0.0, 0.0 };
    double zoom = 1.0;
    float backgroundTexU = 1.0f;
    float backgroundTexV = 1.0f;
    bool backgroundVisible = false;
    BackgroundTexture backgroundTexture { this };
};

// The zoom of the 2D sketch view after a wheel turn of angleDelta (eighths of a degree, 120 a
// notch): zoom * 1.1^(angleDelta / 120), each turn's factor limited to 1/10 .. 10 and the zoom to
// 1/100 .. 100, so it never reaches zero, turns negative or overflows.
double zoomAfterWheel(double zoom, int angleDelta);
