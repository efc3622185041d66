/*
 * Checks the sphere built from a round outline: its size, closed surface, normals, labels and
 * one-joint skeleton, its use of the random generator, and the case too small for faces.
 * circleSketch supplies points on a known circle, so the expected positions and counts follow by
 * arithmetic. Ring start angles come from a shared generator, so a test that needs repeatable
 * positions must call seedRandom just before building.
 */
#include "PartChecks.h"
#include "PartMeshBuilder.h"
#include "PseudoRandom.h"
#include "SettingsFixture.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "SketchedShape.h"
#include "SphereParts.h"
#include "TorSkeletonJoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

namespace
{

typedef OpenMesh::Vec3d Vec;
const double pi = 3.14159265358979323846;

// A sketched shape whose flat mesh holds `count` points on a circle of radius R round c (no
// faces: the sphere reads the points only), marked as one blob.
std::unique_ptr<SketchedShape> circleSketch(double R, const Vec& c, int count = 40)
{
    std::unique_ptr<SketchedShape> sketch(new SketchedShape(nullptr));
    sketch->mesh = new TriMesh;
    for (int k = 0; k < count; ++k) {
        // k stops at count - 1, so the point at angle 0 is not repeated at 2 pi. With 40 points, k
        // = 0 and k = 20 lie opposite each other and the mean of the points is c.
        const double t = 2.0 * pi * k / count;
        sketch->mesh->add_vertex(c + Vec(R * std::cos(t), R * std::sin(t), 0.0));
    }
    sketch->singleJunction = true;
    return sketch;
}

} // namespace

TEST(SphereParts, AnEllipsoidOfRingsRoundTheOutlinesCentre)
{
    // R = 30 at spacing 15: N = ceil(2 pi) = 7, six rings of max(3, ceil(4 pi sin(i pi / 7)))
    // vertices: 6, 10, 13, 13, 10, 6; with the poles 60 vertices, and m + n faces between rings of
    // m and n: 6 + 16 + 23 + 26 + 23 + 16 + 6 = 116.
    for (double aperb : { 1.0, 2.0 }) {
        SCOPED_TRACE("a/b " + std::to_string(aperb));
        ScopedSettingsForm settings;
        settings.form().aperbSpinBox->setValue(aperb);
        const Vec c(200.0, 120.0, 0.0);
        std::unique_ptr<SketchedShape> sketch = circleSketch(30.0, c);
        // Reseeding inside the loop gives both a/b values the same ring angles, whatever drew from
        // the generator before.
        seedRandom(0);
        testing::internal::CaptureStdout();
        std::unique_ptr<Shape3d> shape(generateSphereMesh(sketch.get()));
        const std::string printed = testing::internal::GetCapturedStdout();
        // The counts satisfy Euler's formula for a closed surface: 60 - 174 + 116 = 2.
        EXPECT_EQ(printed, "Mesh (sphere) generated.  60 vertices, 174 edges 116 faces\n");
        const TriMesh& mesh = shape->mesh;
        ASSERT_EQ(mesh.n_vertices(), 60u);
        ASSERT_EQ(mesh.n_faces(), 116u);
        EXPECT_TRUE(isWellFormedPart(*shape));

        for (TriMesh::VertexHandle v : mesh.vertices()) {
            const Vec d = mesh.point(v) - c;
            // The ellipsoid equation with half-axes 30, 30 and 30 / aperb. At a/b = 2 the greatest
            // depth is 15, and 15 * 2 / 30 = 1 still lies on the surface.
            const double onSurface = (d[0] / 30.0) * (d[0] / 30.0) + (d[1] / 30.0) * (d[1] / 30.0)
                + (d[2] * aperb / 30.0) * (d[2] * aperb / 30.0);
            EXPECT_NEAR(onSurface, 1.0, 1e-9);
            // Radial normals, also when the ellipsoid is flattened.
            EXPECT_NEAR((mesh.normal(v) - d.normalized()).norm(), 0.0, 1e-9);
            EXPECT_EQ(mesh.property(shape->positionWeightHandle, v), 0.0);
            EXPECT_EQ(mesh.property(shape->vertexSegmentHandle, v), 0);
        }
        // The poles lie on the x axis, not on z: the first vertex is the pole at +x and the last,
        // 59, the one at -x. The fixed index relies on the count of 60 asserted above.
        EXPECT_NEAR((mesh.point(TriMesh::VertexHandle(0)) - (c + Vec(30.0, 0.0, 0.0))).norm(), 0.0, 1e-9);
        EXPECT_NEAR((mesh.point(TriMesh::VertexHandle(59)) - (c - Vec(30.0, 0.0, 0.0))).norm(), 0.0, 1e-9);
        for (TriMesh::FaceHandle f : mesh.faces())
            EXPECT_EQ(mesh.property(shape->segmentIDHandle, f), 0);

        ASSERT_EQ(shape->skeleton.joints.size(), 1u);
        // Dereferencing begin() needs the size assertion before it.
        const TorSkeletonJoint* joint = *shape->skeleton.joints.begin();
        EXPECT_NEAR((joint->position - c).norm(), 0.0, 1e-9);
        EXPECT_EQ(joint->type, 0);
        EXPECT_EQ(joint->id, 0);
        EXPECT_TRUE(shape->skeleton.bones.empty());
        EXPECT_EQ(shape->numSegments, 1);
        EXPECT_EQ(shape->numLimbParts, 1);
        EXPECT_TRUE(shape->isSkinned());
        EXPECT_FALSE(shape->skinningSetupFinished);
        EXPECT_TRUE(shape->straightInfo.isEmpty());
    }
}

TEST(SphereParts, RingsTakeTheirStartAnglesFromTheGenerator)
{
    ScopedSettingsForm settings;
    // By the formula above, 50 pi / 15 = 10.47 gives N = 11, so ten rings can turn.
    std::unique_ptr<SketchedShape> sketch = circleSketch(50.0, Vec(0.0, 0.0, 0.0));
    seedRandom(0);
    std::unique_ptr<Shape3d> first(generateSphereMesh(sketch.get()));
    seedRandom(0);
    std::unique_ptr<Shape3d> second(generateSphereMesh(sketch.get()));
    // No reseed here: the generator carries on from where the second build left it.
    std::unique_ptr<Shape3d> third(generateSphereMesh(sketch.get()));
    EXPECT_TRUE(isWellFormedPart(*first));
    expectSameShape(*first, *second);
    // The loop below indexes both meshes with the first one's count, so unequal counts must end
    // the test here.
    ASSERT_EQ(first->mesh.n_vertices(), third->mesh.n_vertices());
    bool moved = false;
    for (size_t v = 0; v < first->mesh.n_vertices(); ++v)
        moved = moved
            || first->mesh.point(TriMesh::VertexHandle(int(v)))
                != third->mesh.point(TriMesh::VertexHandle(int(v)));
    EXPECT_TRUE(moved) << "without the reseed the rings turn";
}

TEST(SphereParts, ABlobNoLongerThanARingSpacingAroundHasOnlyItsPoles)
{
    // R pi = 4 pi < 15: N = 1.
    ScopedSettingsForm settings;
    // 4 pi = 12.57 is under one spacing of 15, so there is no ring between the two poles and
    // nothing to join into faces.
    std::unique_ptr<SketchedShape> sketch = circleSketch(4.0, Vec(10.0, 10.0, 0.0));
    testing::internal::CaptureStdout();
    std::unique_ptr<Shape3d> shape(generateSphereMesh(sketch.get()));
    EXPECT_EQ(shape->mesh.n_vertices(), 2u);
    EXPECT_EQ(shape->mesh.n_faces(), 0u);
    // As a part build, that is no part.
    EXPECT_EQ(generatePartMesh(sketch.get()), nullptr);
    // The capture spans both builds, so the message is searched for within the output rather than
    // compared with all of it.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("No part could be built from this outline\n"), std::string::npos) << printed;
}
