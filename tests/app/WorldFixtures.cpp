/*
 * Builds parts for the view tests and plays the user who works on them. Parts come by three
 * routes: a mesh assembled by hand, an outline run through the analysis and build code, or a mouse
 * stroke drawn in the view; the resulting view is read from the back of the global worldShapes
 * list. The projection helpers turn a point of a part into a widget pixel, which the click helper
 * uses to aim its mouse events.
 */
#include "WorldFixtures.h"

#include "AppFixture.h"
#include "PartChecks.h"
#include "Shape3d.h"
#include "ShapeView.h"
#include "SketchedShape.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "World.h"
#include "WorldView.h"

#include <QGLViewer/camera.h>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

PillowPart makePillowPart(const QRectF& pixels, double thickness, double spacing)
{
    PillowPart part;
    part.shape = std::make_unique<Shape3d>();
    Shape3d& shape = *part.shape;
    TriMesh& mesh = shape.mesh;

    // The ring runs clockwise on screen (y down): top edge left to right, then down the right.
    const OpenMesh::Vec3d corners[4]
        = { { pixels.left(), pixels.top(), 0.0 }, { pixels.right(), pixels.top(), 0.0 },
              { pixels.right(), pixels.bottom(), 0.0 }, { pixels.left(), pixels.bottom(), 0.0 } };
    for (int side = 0; side < 4; ++side) {
        const OpenMesh::Vec3d& from = corners[side];
        const OpenMesh::Vec3d& to = corners[(side + 1) % 4];
        // A side of 25 pixels with a spacing of 10 gives ceil(2.5) = 3 steps of 8.33 pixels, and a
        // side of zero length still gives one. The loop stops before `to`, which the next side
        // adds as its own start, so no corner appears twice.
        const int steps = std::max(1, int(std::ceil((to - from).norm() / spacing)));
        for (int k = 0; k < steps; ++k)
            part.outline.push_back(from + (to - from) * (double(k) / steps));
    }
    std::vector<TriMesh::VertexHandle> ring;
    for (const OpenMesh::Vec3d& p : part.outline)
        ring.push_back(shape.addVertex(p));
    const OpenMesh::Vec3d middle(
        (pixels.left() + pixels.right()) / 2.0, (pixels.top() + pixels.bottom()) / 2.0, 0.0);
    const TriMesh::VertexHandle front = shape.addVertex(middle + OpenMesh::Vec3d(0.0, 0.0, -thickness));
    const TriMesh::VertexHandle back = shape.addVertex(middle + OpenMesh::Vec3d(0.0, 0.0, thickness));
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        const TriMesh::VertexHandle a = ring[i];
        const TriMesh::VertexHandle b = ring[(i + 1) % n];
        // The two triangles run along the ring edge in opposite directions, b to a in front and a
        // to b behind, as OpenMesh needs to pair the half-edges. Swapping the order in just one of
        // them would leave the surface unclosed.
        mesh.add_face(front, b, a);
        mesh.add_face(back, a, b);
    }
    for (TriMesh::VertexHandle vh : mesh.vertices())
        mesh.property(shape.positionWeightHandle, vh) = 1.0;
    mesh.update_normals();

    const bool wide = pixels.width() >= pixels.height();
    // For a rectangle 200 wide and 80 high this is (50, 0, 0), which puts the joints 100 apart
    // around the middle.
    const OpenMesh::Vec3d along = wide ? OpenMesh::Vec3d(pixels.width() / 4.0, 0.0, 0.0)
                                       : OpenMesh::Vec3d(0.0, pixels.height() / 4.0, 0.0);
    auto* first = new TorSkeletonJoint(&shape.skeleton, middle - along, 0, -1);
    auto* second = new TorSkeletonJoint(&shape.skeleton, middle + along, 0, -1);
    new TorSkeletonBone(&shape.skeleton, first, second, 0);
    shape.numSegments = 1;
    shape.numLimbParts = 1;
    EXPECT_TRUE(isClosedOrientedSurface(mesh));
    return part;
}

ShapeView* addPillowPart(WorldView* view, const QRectF& pixels)
{
    // release() passes the raw pointer on before the temporary part is destroyed at the end of the
    // statement; the outline goes with the temporary.
    view->addShape(makePillowPart(pixels).shape.release());
    return worldShapes.back();
}

ShapeView* addBuiltPart(WorldView* view, const std::vector<qglviewer::Vec>& outline)
{
    std::unique_ptr<SketchedShape> sketch = analysedOutline(outline);
    Shape3d* shape = sketch->buildShape3d();
    EXPECT_NE(shape, nullptr);
    // EXPECT_NE records a failure but goes on, so null has to be stopped here before it reaches
    // the view.
    if (!shape)
        return nullptr;
    view->addShape(shape);
    return worldShapes.back();
}

namespace
{

// The camera's projection with its matrices brought up to date for a camera moved since the last
// repaint.
qglviewer::Vec projectWorld(const QGLViewer& viewer, const qglviewer::Vec& world)
{
    viewer.camera()->computeModelViewMatrix();
    viewer.camera()->computeProjectionMatrix();
    return viewer.camera()->projectedCoordinatesOf(world);
}

} // namespace

void pixelCamera(QGLViewer& viewer)
{
    qglviewer::Camera& camera = *viewer.camera();
    camera.setScreenWidthAndHeight(800, 600);
    camera.setSceneRadius(800.0);
    camera.setSceneCenter(qglviewer::Vec(0.0, 0.0, 0.0));
    // At 1000 units from the scene centre, the field of view below gives a half height of 0.3 *
    // 1000 = 300 units for the upper 300 pixels, hence one unit a pixel. Changing the distance,
    // the angle or the screen height alone breaks that.
    camera.setPosition(qglviewer::Vec(0.0, 0.0, 1000.0));
    camera.setViewDirection(qglviewer::Vec(0.0, 0.0, -1.0));
    camera.setUpVector(qglviewer::Vec(0.0, 1.0, 0.0));
    // The orthographic half height is tan(fov / 2) times the distance to the scene centre.
    camera.setFieldOfView(2.0 * std::atan(0.3));
    camera.setType(qglviewer::Camera::ORTHOGRAPHIC);
}

std::vector<OpenMesh::Vec3d> meshPoints(const ShapeView& part)
{
    std::vector<OpenMesh::Vec3d> points;
    for (TriMesh::VertexHandle vh : part.shape->mesh.vertices())
        points.push_back(part.shape->mesh.point(vh));
    return points;
}

qglviewer::Vec onScreen(const ShapeView& part, const QGLViewer& viewer, const OpenMesh::Vec3d& point)
{
    return projectWorld(
        viewer, part.final_frame.inverseCoordinatesOf(qglviewer::Vec(point[0], point[1], point[2])));
}

QPoint rounded(const qglviewer::Vec& p)
{
    return QPoint(int(std::lround(p.x)), int(std::lround(p.y)));
}

QPoint pointOnPart(const ShapeView& part, const QGLViewer& viewer)
{
    const TorSkeletonJoint* junction = nullptr;
    for (const TorSkeletonJoint* joint : part.shape->skeleton.joints) {
        if (!junction || joint->bones.size() > junction->bones.size())
            junction = joint;
    }
    qglviewer::Vec p;
    if (junction && junction->bones.size() > 1)
        p = onScreen(part, viewer, junction->position);
    else
        p = projectWorld(viewer, part.frame.position());
    return rounded(p);
}

ShapeView* sketchPart(WorldView* view, const std::vector<qglviewer::Vec>& outline)
{
    std::vector<QPoint> stroke;
    for (const qglviewer::Vec& p : outline)
        stroke.push_back(rounded(p));
    // Without the count, a refused stroke would return the part that was already last in the list.
    const size_t before = worldShapes.size();
    dragAlong(view, stroke);
    return worldShapes.size() > before ? worldShapes.back() : nullptr;
}

void clickPart(WorldView* view, const ShapeView* part)
{
    const QPoint at = pointOnPart(*part, *view);
    sendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}
