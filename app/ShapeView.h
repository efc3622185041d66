#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QDomDocument>
#include <QDomElement>
#include <QGLViewer/frame.h>
#include <QGLViewer/manipulatedFrame.h>
#include <QGLViewer/vec.h>
#include <QString>
#include <QtGui/qopengl.h>
#include <functional>
#include <vector>

class PointDragger;
class QGLViewer;
class QKeyEvent;
class QMouseEvent;
class Shape3d;
class ShapeCut;
class TorSkeletonBone;
class TorSkeletonJoint;

// One placed part of the 3D world, an element of worldShapes. It owns its shape and places it in
// the world through two frames: `frame`, the part's frame in the world that a 3D view moves with
// the mouse, and `final_frame`, the shape's own coordinates, whose reference frame is `frame` and
// whose translation is minus the shape's bounding-box centre, so that `frame` sits at the centre of
// the part. Mesh points and joints are in the coordinates of `final_frame`; a shape point p is at
// final_frame.inverseCoordinatesOf(p) in the world.
//
// The shape's mesh and skeleton are kept in two display lists of the world's shared GL context,
// built lazily: an id of 0 means the list is built before its next use (and stays 0 while there is
// no GL context). Shape views are not copied by assignment; the copy constructor makes a deep copy.
class ShapeView
{
public:
    // A freshly built part, its mesh in sketch pixels of `viewer` (y down, z towards the viewer's
    // far side): scaled by the camera's pixel size at the middle depth of its view and placed so
    // that every sketch pixel (x, y) of the outline shows at the same pixel of `viewer`, at that
    // depth, at the size it was drawn. Takes ownership of `shape`. Both are required.
    ShapeView(Shape3d* shape, QGLViewer* viewer);
    // A piece cut off `other`: its viewer and frames, then recentred on the piece. Takes ownership
    // of `shape`.
    ShapeView(Shape3d* shape, const ShapeView& other);
    // A deep copy: the shape copied, the viewer and both frames the same; no attachment, no
    // highlighted or selected bone, no display lists, copy marker -1.
    ShapeView(const ShapeView& other);
    // A view read from a "ShapeView" element around a new empty shape (initFromDOMElement). When
    // `read` is given it receives whether the element was read; a view that was not read holds an
    // empty shape and should be destroyed.
    ShapeView(QGLViewer* viewer, const QDomElement& element, bool* read = nullptr);
    // Gives every viewer that manipulates this view's frame (or has it as mouse grabber) its camera
    // frame back, deletes the display lists and the shape.
    ~ShapeView();
    ShapeView& operator=(const ShapeView&) = delete;

    // Destroys the view together with its shape; every holder of a shape view (the world, undo
    // records) lets it go through here.
    static void destroy(ShapeView* view);

    // Moves `frame` to the centre of the shape's current bounding box without moving the shape on
    // screen.
    void recentre();
    // Turns `target` by `angle` radians about the world direction `axis` through its own origin.
    static void rotateAbout(qglviewer::Frame& target, const qglviewer::Vec& axis, double angle);

    // Scales the shape by `factor` about its centre at the last placement (minus the translation of
    // final_frame); rebuilds both lists.
    void scale(double factor);
    // Stretches the shape's depth by `factor`. False, with nothing changed, when the shape refuses
    // (skinned with its set-up finished); otherwise rebuilds both lists and returns true.
    bool stretch(double factor);
    // Highlights the bone at position `index` of the skeleton's bone set when there is one (else
    // the highlighted bone stays), then rebuilds the skeleton list.
    void selectBone(int index);

    // The shape keys the 3D views pass on: Shift+Delete collapses the selected bone, Ctrl+S save,
    // Ctrl+M merges another part into this one (mergeWithAnotherPart), Ctrl+C a copy, C a skinned
    // copy marked 1 (this one marked 0), the arrows a quarter turn about the viewer's up or right
    // axis. Auto-repeat of the copy, merge and collapse keys does nothing. Other keys do nothing.
    void keyPressEvent(QKeyEvent* event);

    // A press of the viewer (set by the calling 3D view) on the part's skeleton, by its button and
    // exact modifiers: Ctrl+right moves the joint nearest the press (within 10 pixels), Alt+right
    // drags an inverse-kinematics chain from the marked joint to the nearest joint (within 10
    // pixels), Ctrl+left turns the bone at the nearest joint (within 40 pixels). Returns the new
    // dragger, which the caller owns until its release(), or null. Shift+left selects the bone
    // under the press (or clears the selection when it is the selected one, or none is near) and
    // Alt+left marks the joint under the press as the chain start (or clears the mark); those
    // two, and every Alt+right press, rebuild the skeleton list and repaint the world.
    PointDragger* mousePressEvent(QMouseEvent* event);
    // A left double-click with exactly Shift on the selected bone's screen segment splits the
    // bone there (splitSelectedBone). Anything else does nothing.
    void mouseDoubleClickEvent(QMouseEvent* event);
    // Splits the selected bone at `point` (shape coordinates), undoably, after finishing the
    // skinning set-up; the selection is cleared. Nothing, and nothing recorded, without a selected
    // bone or at a point the split refuses (an end of the bone).
    void splitSelectedBone(const OpenMesh::Vec3d& point);
    // Collapses the selected bone, undoably, after finishing the skinning set-up; the selection
    // (and the highlight, when it is that bone) is cleared. Nothing without a selected bone.
    void collapseSelectedBone();

    // Attaching this part (the dragged one, the world's current shape) to another part of the
    // world, its parent, which it absorbs. The viewer (set by the 3D view before each search) is
    // the one whose camera measures screen distances.
    //
    // Looks for an attachment on a mouse move with Shift held: a joint of this part near a bone of
    // another part (within "Splitting Threshold" pixels on screen, nearest in space) snaps onto
    // the bone's end within 30 units of it (type 0), else onto that point of the bone (type 3);
    // pulling a bone-end snap back the way it came turns it into a joint-to-joint attachment
    // (type 2), which then stays. True when an attachment is pending afterwards.
    bool findAttachment();
    // The nearest pair of joints of this part and `other` (world distance); a pair at most 200
    // units and `limit` apart becomes a pending joint-to-joint attachment. Returns the distance
    // (5000 when either part has no joint).
    double findJointPair(ShapeView* other, double limit);
    // On a mouse release: carries out the pending attachment (Ctrl held: the two joints of a
    // bone-end snap meet halfway, the part moving only along the viewing direction), with one undo
    // record that brings both parts back; the parent leaves the world. A failed attachment changes
    // neither part. The attachment state is reset and the world repainted either way; nothing at
    // all happens without a pending attachment.
    void attach(QMouseEvent* event);
    // The steps of attach: moves this part so that its attach joint meets the parent's and merges
    // the parent into it (both skinning set-ups finished first); a failure puts the part (and,
    // with alongView, the two joints) back and returns false. attachJointToJoint first adds a
    // bone from this part's pair joint to a new joint on the parent's (or welds two joints that
    // already meet); attachAtBonePoint first splits the parent's bone at the attach point. Each
    // takes back its own addition when the merge fails.
    bool snapAndMerge(ShapeView* parent, bool alongView);
    bool attachJointToJoint(ShapeView* parent);
    bool attachAtBonePoint(ShapeView* parent);
    // No pending attachment: every attachment member back to its initial value.
    void clearAttachment();
    // Drops every pointer of this view into its own skeleton (attachment joints and bone, the
    // selected and highlighted bone) that an edit has deleted.
    void dropStaleSkeletonPointers();
    // Forgets `gone` (about to be destroyed or taken out of the world): every view of the world
    // attached to it has its attachment cleared, and it leaves selectedShapes.
    static void forgetInWorld(const ShapeView* gone);

    // Display lists (in the world's GL context; nothing without one). The mesh list holds the
    // faces in shape coordinates with their normals (smooth or flat shading as the form says), no
    // colour; the skeleton list the bones, joints, marked joint and chain with their colours.
    void buildMeshList();
    void buildSkeletonList();
    // Both, mesh first.
    void updateDisplayLists();
    // Deletes each list that exists; both ids back to 0.
    void deleteDisplayLists();

    // Immediate drawing, each under the view's world transform: the faces (translucent grey, by
    // segment with "Segments", debug colours with "Draw Debug Info"), the wireframe, the skeleton,
    // and the vertex markers of the debug, smoothing, highlight and point-weight settings.
    void drawFaces() const;
    void drawWireframe() const;
    void drawSkeleton() const;
    void drawVertexMarkers() const;
    // The pending attachment's handles, under the view's transform.
    void drawAttachmentHandles() const;
    // One blue line per halfedge of tracedHalfedges, under the view's transform.
    void drawTracedHalfedges() const;
    // Multiplies the GL matrix by the world matrix of final_frame, then (while an attachment of
    // type 0 or 3 is pending) translates by attachOffset.
    void applyWorldTransform() const;
    // The grey level of the view's drawing: 0.85 for the current shape, 0.7 for the others.
    double greyLevel() const;

    // Picking at a widget position of the viewer, through its camera, depth dropped: the joint
    // whose projection is nearest, strictly within 50 pixels; the bone whose projected segment is
    // nearest, strictly within 500 pixels (ties keep the earlier in set order); null when none.
    TorSkeletonJoint* pickJoint(int x, int y) const;
    TorSkeletonBone* pickBone(int x, int y) const;
    // The point of `bone` (shape coordinates) under the widget position: false unless the position
    // projects onto the bone's screen segment between its ends (a bone seen end on refuses).
    bool pointOnBone(const TorSkeletonBone* bone, int x, int y, OpenMesh::Vec3d* out) const;

    // Cuts the part in two along the viewer's stroke (the viewer must be a WorldView; its
    // cutLoopPoints receive the flat loop): see cutAlong. Null when nothing was cut.
    ShapeView* cut(int firstSegment, bool shiftHeld);
    // Cuts the part in two along `stroke` (widget pixels of the viewer), tracing the loop from
    // stroke segment `firstSegment` (the segment that ends at the first stroke point over the
    // part). On success the uncut part is recorded for undo (one CompositeUndo of a GeneralUndo
    // at selectedShapeIndex and an AddUndo, for the new view the caller appends to the world), the
    // faces on one side of the loop leave with their joints and bones for a new part, both
    // openings are closed (one solve for both patches when `shiftHeld`), `cutLoopPoints` gets the
    // flat loop in pixels about (400, 400), and the new part's view is returned (owned by the
    // caller; this view is recentred). Null, with nothing changed, when the stroke makes no
    // closed loop over the part, the part is not a closed mesh or the loop does not separate it.
    ShapeView* cutAlong(const std::vector<qglviewer::Vec>& stroke, int firstSegment, bool shiftHeld,
        std::vector<OpenMesh::Vec3d>& cutLoopPoints);
    // Where a point in the shape's coordinates shows in the viewer: widget pixels and depth,
    // through the camera as it is now.
    std::function<OpenMesh::Vec3d(const OpenMesh::Vec3d&)> screenProjection() const;

    // Shape files. save() asks for a name ("Save File") and calls saveAs(), which finishes the
    // skinning set-up and writes the shape file and the OFF mesh beside it (a name ending in
    // ".fbx", in any case, is an FBX export instead). Returns whether everything was written.
    void save();
    bool saveAs(const QString& fileName);
    // Writes the part as an ASCII FBX scene (mesh, skeleton, one skin cluster per bone, bind
    // pose) placed by `frame`; the part is not changed. Returns whether the file was written.
    bool exportFBX(const QString& fileName) const;
    // Writes the ".shape" document under the name, through a temporary file that replaces the old
    // one only when complete. Prints a line and returns false when it cannot.
    bool writeFile(const QString& fileName) const;
    // The "ShapeView" element: the "Shape3d" element, "frame" and "final_frame" (its own position
    // and orientation, as if it had no reference frame).
    QDomElement domElement(QDomDocument& document) const;
    // Reads a ".shape" file into a new view for `viewer`; null, with one line why, when the file
    // cannot be opened, parsed or read (the world is left to the caller).
    static ShapeView* load(const QString& fileName, QGLViewer* viewer);
    // Reads a "ShapeView" element. Everything is checked before anything changes: the tag, the
    // "Shape3d" element and both frames (present, finite, non-zero orientation). On any fault one
    // line says why and false is returned with the view unchanged.
    bool initFromDOMElement(const QDomElement& element);

    // The part's frame in the world; a 3D view moves it. Never in libQGLViewer's mouse-grabber pool.
    qglviewer::ManipulatedFrame frame;
    // Owned; destroyed with the view.
    Shape3d* shape;
    // Pending attachment: -1 none, 0 snap to a bone end, 2 joint to joint, 3 point on a bone.
    int attachType = -1;
    TorSkeletonJoint* attachJoint = nullptr;
    TorSkeletonJoint* pairJoint = nullptr;
    TorSkeletonBone* attachBone = nullptr;
    OpenMesh::Vec3d attachPoint = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    ShapeView* attachParent = nullptr;
    // The 3D view that last pressed the part or moved the mouse while it was current; its camera
    // places, picks and turns the part. Borrowed.
    QGLViewer* viewer;
    // The shape's own coordinates; reference frame `frame`.
    qglviewer::Frame final_frame;
    // Halfedge indices traced by merging, drawn in the debug layer.
    std::vector<int> tracedHalfedges;
    // 1 on a copy made by key C (drawn with a green wireframe), 0 on the part it was copied from.
    int copyMarker = -1;
    // The bone chosen with the form's bone index, and the one selected for bone edits.
    TorSkeletonBone* highlightedBone = nullptr;
    TorSkeletonBone* selectedBone = nullptr;
    GLuint meshList = 0;
    GLuint skeletonList = 0;
    // Translation applied when drawing while attachType is 0 or 3.
    OpenMesh::Vec3d attachOffset = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    qglviewer::Vec snapAnchor = qglviewer::Vec(0.0, 0.0, 0.0);
    qglviewer::Vec snapClosest = qglviewer::Vec(0.0, 0.0, 0.0);
    // On a parent whose bone was split for an attachment: the ends of the split bone, which the
    // merge's pruning keeps.
    std::vector<TorSkeletonJoint*> attachKeptJoints;

    // Gives every viewer manipulating `frame` (or grabbing the mouse with it) its camera frame back.
    void releaseFromViewers();

private:
    // Keeps the frame out of the mouse-grabber pool and lets its motion update the whole world.
    void setUpFrame();
    // The radius of the viewer's scene, which sizes joints and handles.
    double sceneRadius() const;
    // The widget position of a shape point in the viewer's camera, depth dropped.
    qglviewer::Vec projected(const OpenMesh::Vec3d& point) const;
    // The widget position (z: the projection depth) of a point of `part`'s shape in this view's
    // viewer.
    qglviewer::Vec onScreen(const ShapeView& part, const OpenMesh::Vec3d& point) const;
    // The world position of a point of the shape.
    qglviewer::Vec inWorld(const OpenMesh::Vec3d& point) const;
    // Ctrl+M: merges into this part a copy of the first other part it overlaps (mergeWithAnyPart),
    // undoably; the other part stays as it was. Prints the time taken.
    void mergeWithAnotherPart();
    // Appends a copy of this view to the world with an AddUndo; the copy is returned.
    ShapeView* appendCopy();
    // After a cut: the bones and joints that left the skeleton are no longer selected,
    // highlighted or part of a pending attachment.
    void forgetLeftSkeleton();
    // The cut's flat loop in the viewer's pixels, about (400, 400), from the loop's points as
    // traced (shape coordinates) and laid flat along the viewing direction.
    void flattenCutLoop(ShapeCut& cut, std::vector<OpenMesh::Vec3d>& cutLoopPoints) const;
};
