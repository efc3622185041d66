#pragma once

#include "BackgroundImage.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QGLViewer/qglviewer.h>
#include <QGLViewer/vec.h>
#include <list>
#include <vector>

class BasicStroke;
class PointDragger;
class Shape3d;
class ShapeView;
class Vandrel;
class QCloseEvent;
namespace qglviewer
{
class Constraint;
}

// A 3D view of the world of shapes. Four exist: the free main view and three side views whose
// cameras cannot rotate; all show the same world, share one GL context group and one compiled
// scene, and handle the same mouse, wheel and key bindings. The world's state is in World.h.
class WorldView : public QGLViewer
{
    Q_OBJECT

public:
    // sketchView: the 2D sketch view that accepts this view's outlines (borrowed). viewVector: the
    // direction the camera looks along at set-up (the camera stands at its negation); upVector:
    // the camera's up vector at set-up. cameraConstraint: the camera frame's constraint, null for
    // none; borrowed, never deleted by the view. Every new view leaves the world without a
    // current shape and titles itself "3D View (Sketching mode)". GL contexts are shared through
    // the application (Qt::AA_ShareOpenGLContexts), not through a share widget.
    WorldView(Vandrel* sketchView, const qglviewer::Vec& viewVector, const qglviewer::Vec& upVector,
        qglviewer::Constraint* cameraConstraint);
    // Leaves worldViews; the last view deletes the shared scene lists.
    ~WorldView() override;

    WorldView(const WorldView&) = delete;
    WorldView& operator=(const WorldView&) = delete;

    // Scene centre (0, 0, 0), radius 800, the view's up and view vectors, the camera at the
    // negated view vector, orthographic; prints the camera position ("x y z\n") and shows the
    // entire scene.
    void setupCamera();

    // Arms or disarms the trash: true, and remembered until the next release, when the widget
    // position p lies within 100 pixels of (width - 40, height - 40).
    bool isOverTrash(const QPoint& p);
    bool trashArmed() const { return overTrash; }

    // Rebuilds the shared scene lists in the world's GL context (nothing when that context does
    // not exist yet, or while "Display list" is unticked), building every shape's missing lists
    // first.
    static void compileSceneLists();
    // Compiles the scene lists once, then repaints every 3D view (what updateAll() does, for
    // callers that hold no view).
    static void updateWorld();
    // Rebuilds both display lists of every shape (after a change of what they bake in: shading,
    // faces, debug colours).
    static void rebuildShapeLists();

    // Wraps a newly built part (owned from now on) in a shape view placed where it was sketched in
    // this view, appends it to the world with an AddUndo and turns the world to editing mode.
    void addShape(Shape3d* shape);
    // Moves the current shape into a DeleteUndo (its skinning set-up finished first); the world
    // turns to sketching mode when it is left empty. Nothing without a current shape.
    void deleteCurrentShape();
    // Ctrl+L: the "Load Shape" dialog, then loadShapeFile(). A cancelled dialog does nothing.
    void loadShape();
    // Appends the shape view read from a ".shape" file, with an AddUndo, in editing mode. A file
    // that cannot be read leaves the world as it was (one line says why). Returns whether a shape
    // was added.
    bool loadShapeFile(const QString& fileName);
    // On release of a cut stroke: the first part under the stroke (picked at its points from the
    // second on) becomes the current shape, its inverse-kinematics start mark is cleared, and it
    // is cut along the stroke as seen in this view (`shiftHeld`: one solve for both patches); a
    // new part is appended to the world. A stroke of fewer than two points, or one over no part,
    // does nothing.
    void cutAlongStroke(bool shiftHeld);
    // Ctrl+Z: reverts and discards the newest undo record; no shape is current after.
    void undoLast();

    // Whether the background image is shown (key G).
    bool isBackgroundVisible() const { return backgroundVisible; }
    // Ctrl+G: the "Select an image" dialog, then loadBackgroundImageFile(); a cancelled dialog
    // does nothing. Does not repaint.
    void loadBackgroundImage();
    // Makes the image file this view's background, drawn behind the scene at its own aspect
    // ratio, centred, and shown from now on. False, with a warning and nothing changed, when the
    // file cannot be read or shown.
    bool loadBackgroundImageFile(const QString& fileName);

    // The 2D sketch view this view hands its outlines to.
    Vandrel* sketchViewer() const { return sketchView; }

    // The stroke being drawn in this view (an outline in sketching mode, a cut path in editing
    // mode), owned by the view; null when none.
    const BasicStroke* currentStroke() const { return stroke; }
    // Whether a stroke is being drawn here. Keys that change the world or the undo history are
    // ignored meanwhile.
    bool strokeInProgress() const;
    // Whether skeleton draggers made by a press here are waiting for its release. Keys that
    // change the world or the undo history are ignored meanwhile too.
    bool dragInProgress() const { return !draggers.empty(); }

    // The flat development of the last cut loop (widget pixels), drawn with "Draw Cutting Loop";
    // the cut fills it.
    std::vector<OpenMesh::Vec3d> cutLoopPoints;

public slots:
    // Driven by the form's bone index: selects that bone of the current shape.
    void boneIndexChanged(int index);
    // Driven by the form's "Skinning Weights" button: binds the current shape's skin.
    void shapeAttach();
    // Compiles the scene lists once, then repaints every 3D view.
    void updateAll();

protected:
    void init() override;
    void draw() override;
    // Draws every shape under its list position as GL name, faces and skeleton directly.
    void drawWithNames() override;
    // Fills selectedShapes and selectedNames with every hit, and the selected name with the
    // nearest one (-1 for none).
    void endSelection(const QPoint& point) override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Closes without libQGLViewer's state-file write: nothing is saved at exit.
    void closeEvent(QCloseEvent* event) override;

private:
    // "3D View (Sketching mode)" or "3D View (Editing mode)" after sketchingMode.
    void showModeInTitle();
    // Repaints every view of the world without recompiling the scene.
    static void repaintAll();
    // The world grid: grey lines in the plane y = 0, 1000 across, 24 subdivisions.
    static void drawWorldGrid();
    // The shapes drawn directly, without display lists, with the debugging layers.
    static void drawShapesDirectly();
    // The overlays in widget pixels: cut loop, stroke, trash corner, axis overlay, "Delete".
    void drawOverlays();
    // drawText with the GL state the scene needs restored afterwards.
    void drawTextKeepingState(int x, int y, const QString& text);
    // Ctrl+B: the current shape faired by least squares (undoable), its normals and mesh list renewed.
    void smoothCurrentShape();
    // Whether any view is drawing a stroke or dragging a skeleton: the keys that change the world
    // wait for its end.
    static bool anyStrokeInProgress();
    static bool anyDragInProgress();
    // Releases every dragger of the last press (each deletes itself) and rebuilds the skeleton
    // lists of the parts they dragged, which may have drawn a chain. Does not repaint.
    void releaseDraggers();
    // Ctrl+D: poses the current shape by its skeleton, undoably, after finishing its set-up.
    void deformCurrentShape();
    // The deform method the form selects: 1 linear blend ("LBS"), 2 dual quaternions ("DQS").
    static int deformMethod();
    // Whether this is the main view of the program's main window (never hidden by key S).
    bool isMainView() const;
    // Replaces the view's stroke by a new one started at the press position.
    void beginStroke(BasicStroke* newStroke, const QPoint& position);
    // Ends the stroke of a release and passes it on: an outline to the sketch view, which keeps
    // an accepted one and deletes a refused one; the world turns to editing mode when the outline
    // became a part. A cut stroke cuts the part under it (Shift in the release's modifiers: one
    // solve for both patches) and is deleted. The kind of stroke decides, not the mode at release
    // time.
    void finishStroke(Qt::KeyboardModifiers modifiers);
    // The attachment search of a move without the left button, for the current shape: with
    // "Snap Joints" and Shift held, a joint pair (Alt held too, until one is found) or else an
    // attachment to a bone; otherwise its attachment is cleared. Every other part's pointers but
    // the parent's are cleared.
    void searchAttachment(ShapeView* current, Qt::KeyboardModifiers modifiers);
    // The background image behind the scene, drawn first; nothing while it is hidden or none
    // was loaded.
    void drawBackground();

    qglviewer::Vec viewVector;
    qglviewer::Vec upVector;
    qglviewer::Constraint* cameraConstraint;
    bool overTrash = false;
    bool backgroundVisible = false;
    BasicStroke* stroke = nullptr;
    // The skeleton draggers made by the last press, owned until their release, and the parts that
    // made them (set-up finished, snapshot recorded): only those are posed by the drag.
    std::list<PointDragger*> draggers;
    std::vector<ShapeView*> draggedShapes;
    Vandrel* sketchView;
    // The background image's width / height and texture coordinates (1 until an image is loaded),
    // and its texture in this view's context.
    float backgroundAspect = 1.0f;
    float backgroundTexU = 1.0f;
    float backgroundTexV = 1.0f;
    BackgroundTexture backgroundTexture { this };
};

// The scale factor of a wheel turn for the current shape: 1.1 to the power of the whole notches
// in the event's angle delta (eighths of a degree, 120 a notch, truncated towards zero), so one
// notch forward is 1.1 and zero notches is exactly 1. Always positive and finite: the notches of
// one event are limited to 24 either way.
double wheelScaleFactor(int angleDelta);
