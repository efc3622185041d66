#include "CutFixtures.h"
#include "PartChecks.h"
#include "SettingsFixture.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "ShapeView.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "Undo.h"
#include "WeightChecks.h"
#include "World.h"
#include "WorldFixtures.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/qglviewer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using OpenMesh::Vec3d;
using qglviewer::Quaternion;
using qglviewer::Vec;

// Cuts through a viewer that is never shown: its orthographic camera alone traces the loop. The
// part lies at the middle of the view in the world, alone, with an empty history.
class ShapeViewCutTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        clearUndoList();
        clearWorld();
        qglviewer::Camera& camera = *viewer.camera();
        camera.setScreenWidthAndHeight(800, 600);
        camera.setSceneRadius(800.0);
        camera.setSceneCenter(Vec(0.0, 0.0, 0.0));
        camera.setType(qglviewer::Camera::ORTHOGRAPHIC);
        // Slightly oblique, so that no axis of the part lines up with the screen's.
        camera.setPosition(Vec(120.0, -80.0, 1000.0));
        camera.setUpVector(Vec(0.1, 1.0, 0.0));
        camera.lookAt(Vec(0.0, 0.0, 0.0));
    }

    void TearDown() override
    {
        clearWorld();
        clearUndoList();
    }

    // Places the shape (in sketch pixels) in the world at the middle of the view, turned about
    // its own axes by `turn`, as the only part; selected as a press or a cut selects it.
    ShapeView* place(std::unique_ptr<Shape3d> shape, const Quaternion& turn)
    {
        ShapeView* view = new ShapeView(shape.release(), &viewer);
        view->frame.setPosition(Vec(0.0, 0.0, 0.0));
        view->frame.rotate(turn);
        worldShapes.push_back(view);
        selectedShapeIndex = 0;
        return view;
    }

    // The stroke through the screen positions of two points of the part, about 5 pixels apart.
    std::vector<Vec> strokeThrough(const ShapeView& part, const Vec3d& from, const Vec3d& to) const
    {
        const Vec a = onScreen(part, viewer, from);
        const Vec b = onScreen(part, viewer, to);
        const int segments = std::max(1, int(std::lround(std::hypot(b.x - a.x, b.y - a.y) / 5.0)));
        std::vector<Vec> points;
        for (int k = 0; k <= segments; ++k) {
            const Vec p = a + (b - a) * (double(k) / segments);
            points.push_back(Vec(p.x, p.y, 0.0));
        }
        return points;
    }

    ScopedSettingsForm settings;
    QGLViewer viewer;
    std::vector<OpenMesh::Vec3d> loopPoints;
};

// A tube across the screen: along the shape's z axis, which the turn lays along the screen's x.
const Quaternion kAcross(Vec(0.0, 1.0, 0.0), M_PI / 2.0);

const double kLength = 300.0;
const double kRadius = 40.0;

// A tube of kLength and kRadius in sketch pixels, joints at 0, 150 and 300 with the ids 10, 11, 12.
TubeFixture pixelTube(SkinState state, int sides)
{
    TubeFixture tube = makeCappedTube(state, 9, sides, kLength, kRadius);
    for (int j = 0; j < 3; ++j)
        tube.joints[static_cast<size_t>(j)]->id = 10 + j;
    return tube;
}

int facesWithSegment(const Shape3d& shape, int segment)
{
    int count = 0;
    for (TriMesh::FaceHandle fh : shape.mesh.faces())
        count += shape.mesh.property(shape.segmentIDHandle, fh) == segment ? 1 : 0;
    return count;
}

double lowestHeight(const Shape3d& shape)
{
    double lowest = 1e300;
    for (TriMesh::VertexHandle vh : shape.mesh.vertices())
        lowest = std::min(lowest, shape.mesh.point(vh)[2]);
    return lowest;
}

// The joints as (type, id), in the order of their heights along the tube.
std::vector<std::pair<int, int>> jointKinds(const Shape3d& shape)
{
    std::vector<std::tuple<double, int, int>> joints;
    for (const TorSkeletonJoint* joint : shape.skeleton.joints)
        joints.emplace_back(joint->position[2], joint->type, joint->id);
    std::sort(joints.begin(), joints.end());
    std::vector<std::pair<int, int>> kinds;
    for (const auto& joint : joints)
        kinds.emplace_back(std::get<1>(joint), std::get<2>(joint));
    return kinds;
}

} // namespace

TEST_F(ShapeViewCutTest, ACutAcrossATubeLeavesTwoClosedPartsWithTheirOwnSkeletonsAndWeights)
{
    struct Row {
        const char* name;
        SkinState state;
        int sides;
        bool together;
        bool fans;
    };
    const Row rows[] = {
        { "skinned, each side solved apart", SkinState::SkinnedFinished, 16, false, false },
        { "skinned, both sides in one solve (Shift)", SkinState::SkinnedFinished, 16, true, false },
        { "not skinned", SkinState::NotSkinned, 16, false, false },
        { "thin: a loop of four closed by fans", SkinState::SkinnedFinished, 4, false, true },
    };
    const double cutHeight = 100.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeFixture tube = pixelTube(row.state, row.sides);
        ShapeView* part = place(std::move(tube.shape), kAcross);
        // The placement scaled the part from sketch pixels.
        const double s = part->shape->sscale;
        const Shape3d uncut(*part->shape);
        const size_t uncutFaces = part->shape->mesh.n_faces();
        const bool skinned = part->shape->isSkinned();

        const std::vector<Vec> stroke = strokeThrough(
            *part, Vec3d(0.0, -2.0 * kRadius, cutHeight) * s, Vec3d(0.0, 2.0 * kRadius, cutHeight) * s);
        testing::internal::CaptureStdout();
        ShapeView* piece = part->cutAlong(stroke, 0, row.together, loopPoints);
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_NE(piece, nullptr);
        worldShapes.push_back(piece);
        EXPECT_EQ(output.find("Error"), std::string::npos) << output;
        EXPECT_EQ(output.find("--snapStroke() returned true\n") == std::string::npos, row.fans) << output;
        ASSERT_EQ(undoList.size(), 1u);
        EXPECT_NE(dynamic_cast<CompositeUndo*>(undoList.back()), nullptr);

        // Whichever side left, one part holds the bottom of the tube and the other its top.
        Shape3d* bottom = part->shape;
        Shape3d* top = piece->shape;
        if (lowestHeight(*bottom) > lowestHeight(*top))
            std::swap(bottom, top);
        for (Shape3d* shape : { bottom, top }) {
            EXPECT_TRUE(isClosedOrientedSurface(shape->mesh));
            EXPECT_TRUE(restsInItsCurrentPose(*shape));
            EXPECT_EQ(shape->isSkinned(), skinned);
            if (skinned) {
                EXPECT_TRUE(hasValidWeights(*shape, false, 1e-9));
            }
            EXPECT_EQ(shape->numSegments, uncut.numSegments);
        }
        const int loopLength = static_cast<int>(loopPoints.size());
        EXPECT_EQ(loopLength, row.sides);
        const int added
            = row.fans ? 2 * loopLength : facesWithSegment(*bottom, 120) + facesWithSegment(*top, 120);
        if (!row.fans) {
            EXPECT_GT(facesWithSegment(*bottom, 120), 0);
        }
        EXPECT_EQ(bottom->mesh.n_faces() + top->mesh.n_faces(), uncutFaces + size_t(added));

        // The bone from 0 to 150 crosses the cut: each part ends it at a cut joint of type 0 that
        // carries the id of the joint it stands in for.
        EXPECT_EQ(jointKinds(*bottom), (std::vector<std::pair<int, int>> { { 0, 10 }, { 0, 11 } }));
        EXPECT_EQ(jointKinds(*top), (std::vector<std::pair<int, int>> { { 0, 10 }, { 1, 11 }, { 0, 12 } }));
        EXPECT_EQ(bottom->skeleton.bones.size(), 1u);
        EXPECT_EQ(top->skeleton.bones.size(), 2u);
        for (const Shape3d* shape : { bottom, top }) {
            for (const TorSkeletonJoint* joint : shape->skeleton.joints) {
                if (joint->type == 0 && joint->id != (shape == bottom ? 10 : 12)) {
                    EXPECT_NEAR(joint->position[2], cutHeight * s, 1e-6 * kLength * s);
                }
            }
        }

        // Undo gives back the one uncut part.
        Undo* record = undoList.back();
        undoList.pop_back();
        record->undo();
        delete record;
        ASSERT_EQ(worldShapes.size(), 1u);
        expectSameShape(uncut, *worldShapes.front()->shape);
        clearWorld();
    }
}

TEST_F(ShapeViewCutTest, ACutThatCannotBeMadeChangesNothing)
{
    struct Row {
        const char* name;
        std::function<std::unique_ptr<Shape3d>()> shape;
        Quaternion turn;
        // The two points of the shape whose screen positions the stroke runs through.
        std::function<std::vector<Vec>(ShapeViewCutTest&, const ShapeView&)> stroke;
        const char* message;
    };
    auto tubeTip = [](ShapeViewCutTest& test, const ShapeView& part) {
        // Off the corner of the outline at the tube's end: every crossing snaps to one vertex.
        const Vec corner = onScreen(part, test.viewer, Vec3d(0.0, kRadius, kLength) * part.shape->sscale);
        return std::vector<Vec> { corner + Vec(-4.0, 3.0, 0.0), corner + Vec(3.0, -4.0, 0.0) };
    };
    const Row rows[] = {
        { "across the corner of the tube's tip: too few tokens",
            [] { return std::move(pixelTube(SkinState::SkinnedFinished, 16).shape); }, kAcross, tubeTip, "" },
        { "round the handle of a torus", [] { return CutFixtures::makeTorus(100.0, 30.0, 24, 12); },
            Quaternion(Vec(1.0, 0.0, 0.0), M_PI / 2.0),
            [](ShapeViewCutTest& test, const ShapeView& part) {
                const double s = part.shape->sscale;
                return test.strokeThrough(part, Vec3d(40.0, 0.0, 0.0) * s, Vec3d(160.0, 0.0, 0.0) * s);
            },
            " Cut would not create a new shape!\n" },
        { "an open mesh",
            [] {
                std::unique_ptr<Shape3d> shape = std::move(pixelTube(SkinState::SkinnedFinished, 16).shape);
                shape->mesh.delete_face(TriMesh::FaceHandle(0), true);
                shape->mesh.garbage_collection();
                return shape;
            },
            kAcross,
            [](ShapeViewCutTest& test, const ShapeView& part) {
                const double s = part.shape->sscale;
                return test.strokeThrough(
                    part, Vec3d(0.0, -2.0 * kRadius, 100.0) * s, Vec3d(0.0, 2.0 * kRadius, 100.0) * s);
            },
            " Cut needs a closed mesh!\n" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShapeView* part = place(row.shape(), row.turn);
        const Shape3d before(*part->shape);
        const std::vector<Vec> stroke = row.stroke(*this, *part);
        loopPoints = { Vec3d(1.0, 2.0, 3.0) };
        testing::internal::CaptureStdout();
        EXPECT_EQ(part->cutAlong(stroke, 0, false, loopPoints), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.message);
        expectSameShape(before, *part->shape);
        EXPECT_TRUE(undoList.empty());
        EXPECT_EQ(worldShapes.size(), 1u);
        EXPECT_EQ(loopPoints, std::vector<Vec3d> { Vec3d(1.0, 2.0, 3.0) });
        clearWorld();
    }
}

TEST_F(ShapeViewCutTest, BonesAndJointsThatLeaveAreNoLongerSelectedHighlightedOrAttached)
{
    TubeFixture tube = pixelTube(SkinState::SkinnedFinished, 16);
    ShapeView* part = place(std::move(tube.shape), kAcross);
    part->highlightedBone = tube.bones[1];
    part->selectedBone = tube.bones[0];
    part->attachBone = tube.bones[1];
    part->attachJoint = tube.joints[2];
    part->pairJoint = tube.joints[0];
    part->shape->highlightedBones = { tube.bones[0], tube.bones[1] };
    const double s = part->shape->sscale;
    const std::vector<Vec> stroke
        = strokeThrough(*part, Vec3d(0.0, -2.0 * kRadius, 100.0) * s, Vec3d(0.0, 2.0 * kRadius, 100.0) * s);
    testing::internal::CaptureStdout();
    ShapeView* piece = part->cutAlong(stroke, 0, false, loopPoints);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(piece, nullptr);
    worldShapes.push_back(piece);

    // The bone that crosses the cut stays; what went to the new part (the top or the bottom) is
    // forgotten, whatever stayed is kept.
    const TorSkeleton& skeleton = part->shape->skeleton;
    EXPECT_EQ(part->selectedBone, tube.bones[0]);
    const bool topLeft = skeleton.joints.count(tube.joints[2]) == 0;
    EXPECT_EQ(part->highlightedBone, topLeft ? nullptr : tube.bones[1]);
    EXPECT_EQ(part->attachBone, topLeft ? nullptr : tube.bones[1]);
    EXPECT_EQ(part->attachJoint, topLeft ? nullptr : tube.joints[2]);
    EXPECT_EQ(part->pairJoint, topLeft ? tube.joints[0] : nullptr);
    for (TorSkeletonBone* bone : part->shape->highlightedBones)
        EXPECT_EQ(skeleton.bones.count(bone), 1u);
    EXPECT_EQ(part->shape->highlightedBones.size(), topLeft ? 1 : 2);
}
