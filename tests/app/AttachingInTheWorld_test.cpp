#include "AppFixture.h"

#include "OutlineFixtures.h"
#include "PartChecks.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "ShapeView.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "Undo.h"
#include "World.h"
#include "WorldFixtures.h"
#include "WorldView.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using qglviewer::Vec;

class AttachingInTheWorldTest : public AppFixture
{
protected:
    // A long part across the view and a thin upright one above its middle, each drawn in the main
    // view (Space between them), both skinning set-ups finished (as attaching will).
    void sketchTwoParts()
    {
        lying = sketchPart(mainView(), OutlineFixtures::ellipse(150.0, 40.0, 120, 400.0, 400.0));
        ASSERT_NE(lying, nullptr);
        QTest::keyClick(mainView(), Qt::Key_Space);
        upright = sketchPart(mainView(), OutlineFixtures::ellipse(25.0, 130.0, 120, 400.0, 150.0));
        ASSERT_NE(upright, nullptr);
        ASSERT_EQ(worldShapes.size(), 2u);
        lying->shape->finishSkinningSetup();
        upright->shape->finishSkinningSetup();
    }

    Vec shown(const ShapeView* part, const OpenMesh::Vec3d& point) const
    {
        return onScreen(*part, *mainView(), point);
    }

    // The part's joint lowest on screen.
    TorSkeletonJoint* lowestJoint(const ShapeView* part) const
    {
        TorSkeletonJoint* found = nullptr;
        for (TorSkeletonJoint* joint : part->shape->skeleton.joints) {
            if (!found || shown(part, joint->position).y > shown(part, found->position).y)
                found = joint;
        }
        return found;
    }

    // A right-button drag of the part by `offset` pixels in ten moves, the press without and the
    // moves with `modifiers` (a right press with Shift already held is libQGLViewer's own), and no
    // release.
    void dragWithoutRelease(const ShapeView* part, QPoint offset, Qt::KeyboardModifiers modifiers)
    {
        from = pointOnPart(*part, *mainView());
        sendMouse(mainView(), QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
        for (int i = 1; i <= 10; ++i)
            sendMouse(mainView(), QEvent::MouseMove, from + offset * i / 10, Qt::NoButton, Qt::RightButton,
                modifiers);
        to = from + offset;
    }
    // The release that ends it; returns what was printed.
    std::string release(Qt::KeyboardModifiers modifiers)
    {
        testing::internal::CaptureStdout();
        sendMouse(mainView(), QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton, modifiers);
        return testing::internal::GetCapturedStdout();
    }

    void undo()
    {
        testing::internal::CaptureStdout();
        QTest::keyClick(mainView(), Qt::Key_Z, Qt::ControlModifier);
        testing::internal::GetCapturedStdout();
    }

    ShapeView* lying = nullptr;
    ShapeView* upright = nullptr;
    QPoint from;
    QPoint to;
};

TEST_F(AttachingInTheWorldTest, APartDroppedOnAnotherWithShiftBecomesOnePartUntilUndone)
{
    sketchTwoParts();
    const Shape3d lyingBefore(*lying->shape);

    // Down until the upright part's lowest joint is near the middle of the lying one's bone.
    TorSkeletonJoint* tip = lowestJoint(upright);
    const Vec tipShown = shown(upright, tip->position);
    dragWithoutRelease(upright, QPoint(0, int(std::lround(395.0 - tipShown.y))), Qt::ShiftModifier);
    ASSERT_TRUE(upright->attachType == 0 || upright->attachType == 3) << upright->attachType;
    EXPECT_EQ(upright->attachParent, lying);
    EXPECT_EQ(upright->attachJoint, tip);
    // Its handle is drawn where the joint will go: a blue sphere.
    const QImage image = mainView()->grabFramebuffer();
    const QPoint handle = rounded(shown(upright, tip->position + upright->attachOffset));
    int blue = 0;
    for (int dy = -6; dy <= 6; ++dy) {
        for (int dx = -6; dx <= 6; ++dx) {
            const QColor colour = image.pixelColor(handle + QPoint(dx, dy));
            blue += colour.blue() >= std::max(colour.red(), colour.green()) + 25;
        }
    }
    // Seen through the lying part's faces, crossed by the wireframe's and the skeleton's lines.
    EXPECT_GT(blue, 13 * 13 / 2) << "at " << handle.x() << ", " << handle.y();
    const Shape3d uprightBefore(*upright->shape);

    const std::string output = release(Qt::ShiftModifier);
    ASSERT_EQ(worldShapes.size(), 1u) << output;
    ShapeView* merged = worldShapes.front();
    EXPECT_EQ(merged, upright);
    EXPECT_TRUE(isClosedOrientedSurface(merged->shape->mesh));
    EXPECT_TRUE(isSkeletonTree(merged->shape->skeleton));
    EXPECT_EQ(merged->attachType, -1);
    ASSERT_EQ(undoList.size(), 3u); // two parts added, one attached

    // The joint the parts now share, moved with Ctrl and the right button, takes vertices on both
    // sides of the seam along: the upright part's above the lying one, the lying part's beside the
    // upright one.
    ASSERT_EQ(merged->shape->skeleton.joints.count(tip), 1u);
    EXPECT_GE(tip->bones.size(), 3u);
    const Vec at = shown(merged, tip->position);
    const std::vector<OpenMesh::Vec3d> before = meshPoints(*merged);
    std::vector<QPoint> path;
    for (int i = 0; i <= 6; ++i)
        path.push_back(rounded(at) + QPoint(4 * i, 0));
    dragAlong(mainView(), path, Qt::RightButton, Qt::ControlModifier);
    ASSERT_EQ(undoList.size(), 4u);
    const std::vector<OpenMesh::Vec3d> after = meshPoints(*merged);
    ASSERT_EQ(before.size(), after.size());
    int uprightSide = 0;
    int lyingSide = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const Vec p = shown(merged, before[i]);
        if (std::hypot(p.x - at.x, p.y - at.y) > 90.0 || (after[i] - before[i]).norm() < 0.5)
            continue;
        if (p.y < at.y - 50.0)
            ++uprightSide;
        else if (std::fabs(p.x - at.x) > 40.0)
            ++lyingSide;
    }
    EXPECT_GT(uprightSide, 0);
    EXPECT_GT(lyingSide, 0);

    // Ctrl+Z undoes the joint's move, then the attachment: both parts as they were.
    undo();
    undo();
    ASSERT_EQ(worldShapes.size(), 2u);
    expectSameShape(lyingBefore, *worldShapes.front()->shape);
    expectSameShape(uprightBefore, *worldShapes.back()->shape);
}

TEST_F(AttachingInTheWorldTest, ADropThatMissesChangesNothing)
{
    sketchTwoParts();
    const Shape3d lyingBefore(*lying->shape);
    const Shape3d uprightBefore(*upright->shape);

    // Shift and Alt: a joint pair, the upright part's lowest joint beside the lying part's end.
    const Vec tipShown = shown(upright, lowestJoint(upright)->position);
    dragWithoutRelease(upright,
        QPoint(int(std::lround(640.0 - tipShown.x)), int(std::lround(400.0 - tipShown.y))),
        Qt::ShiftModifier | Qt::AltModifier);
    ASSERT_EQ(upright->attachType, 2);
    const Vec placed = upright->frame.position();

    const std::string output = release(Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_NE(output.find("Merging failed!"), std::string::npos) << output;
    ASSERT_EQ(worldShapes.size(), 2u);
    expectSameShape(lyingBefore, *lying->shape);
    expectSameShape(uprightBefore, *upright->shape);
    EXPECT_LT((upright->frame.position() - placed).norm(), 1e-9);
    EXPECT_EQ(upright->attachType, -1);
    EXPECT_EQ(undoList.size(), 2u);
}

TEST_F(AttachingInTheWorldTest, CtrlMMergesACopyOfAnOverlappingPartUntilUndone)
{
    sketchTwoParts();
    // Moved without Shift: the parts only overlap.
    const Vec tipShown = shown(upright, lowestJoint(upright)->position);
    dragWithoutRelease(upright, QPoint(0, int(std::lround(395.0 - tipShown.y))), Qt::NoModifier);
    release(Qt::NoModifier);
    ASSERT_EQ(worldShapes.size(), 2u);
    EXPECT_EQ(upright->attachType, -1);
    const Shape3d lyingBefore(*lying->shape);
    const Shape3d uprightBefore(*upright->shape);
    const size_t undos = undoList.size();

    testing::internal::CaptureStdout();
    QTest::keyClick(mainView(), Qt::Key_M, Qt::ControlModifier);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find(" Merging done in: "), std::string::npos) << output;
    ASSERT_EQ(worldShapes.size(), 2u);
    EXPECT_TRUE(isClosedOrientedSurface(upright->shape->mesh));
    EXPECT_GT(upright->shape->mesh.n_vertices(), uprightBefore.mesh.n_vertices());
    expectSameShape(lyingBefore, *lying->shape);
    ASSERT_EQ(undoList.size(), undos + 1);

    undo();
    ASSERT_EQ(worldShapes.size(), 2u);
    expectSameShape(uprightBefore, *worldShapes.back()->shape);
    expectSameShape(lyingBefore, *worldShapes.front()->shape);
}

} // namespace
