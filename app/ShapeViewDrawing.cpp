// The display lists and the immediate drawing of a shape view.

#include "ShapeView.h"

#include "IKChain.h"
#include "SettingsForm.h"
#include "Shape3d.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "World.h"
#include "WorldContext.h"

#include <GL/glu.h>
#include <QColor>
#include <QGLViewer/camera.h>
#include <QGLViewer/qglviewer.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>

using qglviewer::Vec;

namespace
{

// Frees a quadric when its holder goes out of scope, also on an early return. unique_ptr does not
// call it for null.
struct QuadricDeleter {
    void operator()(GLUquadric* quadric) const { gluDeleteQuadric(quadric); }
};
using Quadric = std::unique_ptr<GLUquadric, QuadricDeleter>;

Quadric newQuadric()
{
    return Quadric(gluNewQuadric());
}

// Divisions around the axis, for spheres and cylinders alike.
const int kSlices = 12;
// Divisions along the axis.
const int kStacks = 10;

// Bone and joint spheres in the skeleton's green, darker when the faces are shown.
void skeletonGreen()
{
    if (settingsForm->facesGroupBox->isChecked())
        glColor3f(0.0f, 0.5f, 0.0f);
    else
        glColor3f(0.0f, 0.8f, 0.0f);
}

// The colour of the hue (wrapped into [0, 1]; a non-finite hue counts as 0), saturation, value and
// alpha.
void hueColour(double hue, double saturation, double value, double alpha)
{
    // fmod keeps the sign, hence the correction after it: -0.25 becomes 0.75, while 1.0 becomes 0.
    // QColor::fromHsvF accepts only hues within [0, 1].
    double h = std::isfinite(hue) ? std::fmod(hue, 1.0) : 0.0;
    if (h < 0.0)
        h += 1.0;
    const QColor colour = QColor::fromHsvF(h, saturation, value, alpha);
    glColor4d(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF());
}

// GLU draws a sphere about the origin, so the matrix is moved and then restored; the caller's
// transform is unchanged.
void sphereAt(GLUquadric* quadric, const OpenMesh::Vec3d& centre, double radius)
{
    glPushMatrix();
    glTranslated(centre[0], centre[1], centre[2]);
    gluSphere(quadric, radius, kSlices, kStacks);
    glPopMatrix();
}

// A GLU cylinder from `from` to `to`.
void cylinderBetween(
    GLUquadric* quadric, const OpenMesh::Vec3d& from, const OpenMesh::Vec3d& to, double radius)
{
    // gluCylinder starts at the origin and runs along +z. The matrix therefore moves the origin to
    // `from` and turns z onto d, and the length of d gives the height.
    const OpenMesh::Vec3d d = to - from;
    glPushMatrix();
    glTranslated(from[0], from[1], from[2]);
    // (0, 0, 1) onto the direction; the quaternion handles opposite and zero directions.
    const qglviewer::Quaternion onto(Vec(0.0, 0.0, 1.0), Vec(d[0], d[1], d[2]));
    glMultMatrixd(onto.matrix());
    gluCylinder(quadric, radius, radius, d.norm(), kSlices, kStacks);
    glPopMatrix();
}

// The faces not marked deleted, as one GL_TRIANGLES batch: each face's normal, then its corners in
// halfedge order, each with its own normal under smooth shading (the face normal at a sharp
// vertex). `faceColour`, when given, is called before each face's normal.
void emitTriangles(const Shape3d& shape, const std::function<void(TriMesh::FaceHandle)>& faceColour = {})
{
    const TriMesh& mesh = shape.mesh;
    const bool smooth = settingsForm->smoothRadioButton->isChecked();
    glBegin(GL_TRIANGLES);
    for (TriMesh::FaceHandle fh : mesh.faces()) {
        // OpenMesh leaves deleted faces in its arrays until they are collected, and this loop
        // meets them too.
        if (mesh.status(fh).deleted())
            continue;
        // Runs between glBegin and glEnd, where GL allows little more than colour, normal and
        // vertex calls.
        if (faceColour)
            faceColour(fh);
        const TriMesh::Normal& faceNormal = mesh.normal(fh);
        glNormal3dv(faceNormal.data());
        for (TriMesh::VertexHandle vh : mesh.fv_range(fh)) {
            if (smooth)
                glNormal3dv(
                    mesh.property(shape.sharpHandle, vh) ? faceNormal.data() : mesh.normal(vh).data());
            glVertex3dv(mesh.point(vh).data());
        }
    }
    glEnd();
}

// The bones, joints, marked joint and inverse-kinematics chain of a shape in its own coordinates,
// with their colours.
void emitSkeleton(const Shape3d& shape, const TorSkeletonBone* highlighted, const TorSkeletonBone* selected,
    double sceneRadius)
{
    Quadric quadric = newQuadric();
    const bool debug = settingsForm->debugCheckBox->isChecked();
    for (TorSkeletonBone* bone : shape.skeleton.bones) {
        // The order sets the priority: a bone that is both highlighted and selected shows as
        // highlighted. The shape's own highlighted bones count only in debug mode.
        if (bone == highlighted)
            glColor3f(0.8f, 0.2f, 0.8f);
        else if (bone == selected || (debug && shape.highlightedBones.contains(bone)))
            glColor3f(0.8f, 0.2f, 0.2f);
        else
            skeletonGreen();
        cylinderBetween(quadric.get(), bone->joint0->position, bone->joint1->position, 4.0 * shape.sscale);
    }
    skeletonGreen();
    for (TorSkeletonJoint* joint : shape.skeleton.joints)
        sphereAt(quadric.get(), joint->position, sceneRadius / 64.0 * shape.sscale);
    // The black sphere is larger than the green one at the same joint and covers it: with a scene
    // radius of 640 and sscale 1 it measures about 13.3 against 10.
    if (shape.skeleton.chainStart) {
        glColor3f(0.0f, 0.0f, 0.0f);
        sphereAt(quadric.get(), shape.skeleton.chainStart->position, sceneRadius / 48.0 * shape.sscale);
    }
    if (shape.skeleton.chain)
        shape.skeleton.chain->draw(shape.sscale);
}

// Compiles `body` into the list `id` (made when it is 0) in the world's context; without a
// context, or when GL gives no list, the id stays 0 and the list is built when next needed.
void compileList(GLuint& id, const std::function<void()>& body)
{
    if (!makeWorldContextCurrent())
        return;
    // An id is made once and reused; compiling into it again replaces the old contents. glGenLists
    // returns 0 on failure.
    if (id == 0)
        id = glGenLists(1);
    if (id == 0)
        return;
    // GL_COMPILE records without drawing. The body runs now, so check box states, colours and
    // positions are fixed in the list until it is built again.
    glNewList(id, GL_COMPILE);
    body();
    glEndList();
}

} // namespace

double ShapeView::sceneRadius() const
{
    return viewer->camera()->sceneRadius();
}

// The current shape is drawn lighter. hasCurrentShape is asked first because currentShape may be
// dereferenced only when there is one.
double ShapeView::greyLevel() const
{
    return hasCurrentShape() && *currentShape == this ? 0.85 : 0.7;
}

// Shared by the drawing methods below, each of which pushes the matrix first. The offset
// multiplies after the part's matrix, so it is in the part's own coordinates and shows a pending
// snap as if it had been made, without moving the frame.
void ShapeView::applyWorldTransform() const
{
    glMultMatrixd(final_frame.worldMatrix());
    if (attachType == 0 || attachType == 3)
        glTranslated(attachOffset[0], attachOffset[1], attachOffset[2]);
}

// No colour is recorded, so the list takes the colour current when it is called.
void ShapeView::buildMeshList()
{
    compileList(meshList, [this]() { emitTriangles(*shape); });
}

// The highlighted and selected bones are coloured into the list, so a change of either shows only
// after it is rebuilt.
void ShapeView::buildSkeletonList()
{
    compileList(
        skeletonList, [this]() { emitSkeleton(*shape, highlightedBone, selectedBone, sceneRadius()); });
}

void ShapeView::updateDisplayLists()
{
    buildMeshList();
    buildSkeletonList();
}

// Without a context the lists cannot be deleted, but the ids are cleared all the same, so the next
// build asks GL for new ones.
void ShapeView::deleteDisplayLists()
{
    if ((meshList != 0 || skeletonList != 0) && makeWorldContextCurrent()) {
        if (meshList != 0)
            glDeleteLists(meshList, 1);
        if (skeletonList != 0)
            glDeleteLists(skeletonList, 1);
    }
    meshList = 0;
    skeletonList = 0;
}

// Draws the faces translucently in one of three colourings: by segment, by the debug marking, or
// plain grey. Segments win when both boxes are checked.
void ShapeView::drawFaces() const
{
    const SettingsForm& form = *settingsForm;
    const double g = greyLevel();
    const TriMesh& mesh = shape->mesh;
    glPushMatrix();
    applyWorldTransform();
    // Applies to filled polygons only, so wireframe lines at the same place get a different depth
    // and do not flicker against the faces.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (form.segmentsCheckBox->isChecked()) {
        // At least 1, to avoid dividing by zero. With 4 segments, ID 1 gets hue 0.25, and ID 4
        // would wrap round to hue 0.
        const double segments = std::max(shape->numSegments, 1);
        emitTriangles(*shape, [&](TriMesh::FaceHandle fh) {
            hueColour(mesh.property(shape->segmentIDHandle, fh) / segments, 1.0, g, 0.4);
        });
    } else if (form.debugCheckBox->isChecked()) {
        emitTriangles(*shape, [&](TriMesh::FaceHandle fh) {
            if (mesh.property(shape->segmentIDHandle, fh) == 120)
                hueColour(0.34, 1.0, g, 0.5);
            else
                glColor4d(g, g, g, 0.4);
        });
    } else {
        glColor4d(g, g, g, 0.4);
        emitTriangles(*shape);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPopMatrix();
}

// Draws the same triangles in line mode, so an edge between two faces is drawn twice. A copyMarker
// of 1 overrides the other colours; otherwise the lines are dark over shown faces and grey without
// them.
void ShapeView::drawWireframe() const
{
    const double g = greyLevel();
    const TriMesh& mesh = shape->mesh;
    glPushMatrix();
    applyWorldTransform();
    if (copyMarker == 1)
        glColor3f(0.0f, 0.8f, 0.0f);
    else if (settingsForm->facesGroupBox->isChecked())
        glColor3f(0.1f, 0.1f, 0.1f);
    else
        glColor3d(g, g, g);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_TRIANGLES);
    for (TriMesh::FaceHandle fh : mesh.faces()) {
        if (mesh.status(fh).deleted())
            continue;
        for (TriMesh::VertexHandle vh : mesh.fv_range(fh))
            glVertex3dv(mesh.point(vh).data());
    }
    glEnd();
    glPopMatrix();
}

// Draws directly, with the same routine that fills the skeleton list but with the present settings
// and bone colours.
void ShapeView::drawSkeleton() const
{
    glPushMatrix();
    applyWorldTransform();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    emitSkeleton(*shape, highlightedBone, selectedBone, sceneRadius());
    glPopMatrix();
}

// Draws up to four kinds of marks, each switched by its own check box: debug values, smoothing,
// one vertex chosen by number, and the weights of one bone.
void ShapeView::drawVertexMarkers() const
{
    const SettingsForm& form = *settingsForm;
    const TriMesh& mesh = shape->mesh;
    const double radius = sceneRadius() / 200.0;
    glPushMatrix();
    applyWorldTransform();
    glEnable(GL_LIGHTING);
    Quadric quadric = newQuadric();

    if (form.debugCheckBox->isChecked()) {
        for (TriMesh::VertexHandle vh : mesh.vertices()) {
            const double w = mesh.property(shape->positionWeightHandle, vh);
            // Red grows with the value over a full green: 100 gives pure green, 100.5 half red,
            // 101 yellow. GL clamps what falls outside 0 to 1. The other values are matched
            // exactly, and a vertex with none of them gets no sphere.
            if (w >= 99.0 && w < 102.0)
                glColor3d(w - 100.0, 1.0, 0.0);
            else if (w == 200.0 || w == 500.0)
                glColor3f(0.0f, 0.0f, 1.0f);
            else if (w == 300.0)
                glColor3f(1.0f, 0.0f, 0.0f);
            else if (w == 400.0)
                glColor3f(1.0f, 1.0f, 0.0f);
            else
                continue;
            sphereAt(quadric.get(), mesh.point(vh), radius);
        }
    }
    if (form.drawSmoothingCheckBox->isChecked()) {
        glColor3f(0.0f, 1.0f, 1.0f);
        for (TriMesh::VertexHandle vh : mesh.vertices()) {
            if (mesh.property(shape->positionWeightHandle, vh) == 1000.0)
                sphereAt(quadric.get(), mesh.point(vh), radius);
        }
    }
    const int highlighted = form.highlightSpinBox->value();
    // The number comes from a spin box and may not fit this mesh, so it is checked before a handle
    // is made of it. The negative test comes before the cast, which would turn -1 into a huge
    // number.
    if (form.highlightCheckBox->isChecked() && highlighted >= 0
        && static_cast<size_t>(highlighted) < mesh.n_vertices()) {
        glColor3f(1.0f, 0.0f, 0.0f);
        sphereAt(quadric.get(), mesh.point(TriMesh::VertexHandle(highlighted)), 5.0);
    }

    // Unlit, so the points show the weight colours exactly as set.
    glDisable(GL_LIGHTING);
    const int boneIndex = form.boneIndexspinBox->value();
    if (form.pointWeightCheckBox->isChecked() && shape->isSkinned() && boneIndex >= 0
        && static_cast<size_t>(boneIndex) < shape->skeleton.bones.size()) {
        // The number counts bones in the order of the skeleton's container, which std::next can
        // step through because the size was checked above.
        TorSkeletonBone* bone = *std::next(shape->skeleton.bones.begin(), boneIndex);
        const double g = greyLevel();
        glBegin(GL_POINTS);
        for (TriMesh::VertexHandle vh : mesh.vertices()) {
            // Halving keeps the two extremes apart: weight 0 gives hue 0, red, and weight 1 gives
            // hue 0.5, cyan. Unhalved, a weight of 1 would wrap round to red again.
            hueColour(0.5 * shape->skinningWeight(vh.idx(), bone), 1.0, g, 1.0);
            glVertex3dv(mesh.point(vh).data());
        }
        glEnd();
    }
    glPopMatrix();
}

// Shows the pending attachment: one sphere at the joint of a snap, or a bar with a sphere at each
// end for a joint pair. Other types draw nothing.
void ShapeView::drawAttachmentHandles() const
{
    if (attachType != 0 && attachType != 2 && attachType != 3)
        return;
    glPushMatrix();
    applyWorldTransform();
    Quadric quadric = newQuadric();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const double radius = sceneRadius() / 48.0 * shape->sscale;
    if ((attachType == 0 || attachType == 3) && attachJoint) {
        if (attachType == 0)
            glColor4f(0.2f, 0.2f, 0.8f, 0.6f);
        else
            glColor3f(0.2f, 0.2f, 0.8f);
        // The transform already contains attachOffset, so the sphere appears at the target of the
        // snap and not where the joint still is.
        sphereAt(quadric.get(), attachJoint->position, radius);
    } else if (attachType == 2 && pairJoint && attachParent && attachParent->pairJoint) {
        glColor3f(0.8f, 0.2f, 0.2f);
        const OpenMesh::Vec3d& theirs = attachParent->pairJoint->position;
        // The parent's joint goes through world coordinates into this part's, in which the current
        // matrix draws. Type 2 adds no offset, so both ends appear at their true places.
        const Vec world
            = attachParent->final_frame.inverseCoordinatesOf(Vec(theirs[0], theirs[1], theirs[2]));
        const Vec local = final_frame.coordinatesOf(world);
        const OpenMesh::Vec3d from(local.x, local.y, local.z);
        cylinderBetween(quadric.get(), from, pairJoint->position, 6.0 * shape->sscale);
        sphereAt(quadric.get(), from, radius);
        sphereAt(quadric.get(), pairJoint->position, radius);
    }
    glDisable(GL_BLEND);
    glPopMatrix();
}

// Draws the halfedges listed by number as blue lines. Numbers outside the present mesh are
// skipped, since a handle made from one would read beyond its arrays.
void ShapeView::drawTracedHalfedges() const
{
    const TriMesh& mesh = shape->mesh;
    glPushMatrix();
    applyWorldTransform();
    glColor3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    for (int index : tracedHalfedges) {
        if (index < 0 || static_cast<size_t>(index) >= mesh.n_halfedges())
            continue;
        const TriMesh::HalfedgeHandle h(index);
        glVertex3dv(mesh.point(mesh.from_vertex_handle(h)).data());
        glVertex3dv(mesh.point(mesh.to_vertex_handle(h)).data());
    }
    glEnd();
    glPopMatrix();
}
