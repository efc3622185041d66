#include "AppFixture.h"

#include "OutlineFixtures.h"
#include "PartChecks.h"
#include "SettingsForm.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "ShapeView.h"
#include "TorSkeletonJoint.h"
#include "Undo.h"
#include "WeightChecks.h"
#include "World.h"
#include "WorldFixtures.h"
#include "WorldView.h"

#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using qglviewer::Vec;

class CuttingInTheWorldTest : public AppFixture
{
protected:
    // Sketches the three-armed star in the main view; its lower arm runs from (400, 300) down to
    // (400, 440), 40 pixels wide. Its skinning set-up is finished (its first weights solved).
    ShapeView* sketchStar()
    {
        ShapeView* part = sketchPart(mainView(), OutlineFixtures::threeArmedStar());
        if (!part || worldShapes.size() != 1)
            return nullptr;
        part->shape->finishSkinningSetup();
        return part;
    }

    // A drag with Ctrl (and `modifiers`) along the straight path, every 5 pixels.
    static void cutStroke(
        WorldView* view, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        std::vector<QPoint> path;
        const int steps = std::max(1, (to - from).manhattanLength() / 5);
        for (int i = 0; i <= steps; ++i)
            path.push_back(from + (to - from) * i / steps);
        dragAlong(view, path, Qt::LeftButton, Qt::ControlModifier | modifiers);
    }

    // Both parts closed, each with bones of its own and weights only for them, summing to 1.
    static void expectTwoSkinnedParts()
    {
        ASSERT_EQ(worldShapes.size(), 2u);
        for (const ShapeView* part : worldShapes) {
            EXPECT_TRUE(isClosedOrientedSurface(part->shape->mesh));
            EXPECT_FALSE(part->shape->skeleton.bones.empty());
            EXPECT_TRUE(part->shape->isSkinned());
            EXPECT_TRUE(hasValidWeights(*part->shape, false, 1e-9));
        }
    }

    void undo() { QTest::keyClick(mainView(), Qt::Key_Z, Qt::ControlModifier); }

    static Vec worldPosition(const ShapeView& part, const OpenMesh::Vec3d& point)
    {
        return part.final_frame.inverseCoordinatesOf(Vec(point[0], point[1], point[2]));
    }

    // Each piece's own skeleton poses its own mesh: Ctrl+right-dragging a piece's limb end 30
    // pixels (its end joint farthest from the other piece, so that the press hits this piece
    // alone) moves some of its vertices and none of the other piece's; Ctrl+Z undoes the drag.
    void expectEachPieceFollowsItsJoints(WorldView* view)
    {
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(worldShapes.size(), 2u);
            const std::vector<ShapeView*> pieces(worldShapes.begin(), worldShapes.end());
            ShapeView* piece = pieces[size_t(k)];
            const ShapeView* other = pieces[size_t(1 - k)];
            const TorSkeletonJoint* tip = nullptr;
            double farthest = -1.0;
            for (const TorSkeletonJoint* joint : piece->shape->skeleton.joints) {
                if (joint->bones.size() != 1)
                    continue;
                double nearest = std::numeric_limits<double>::max();
                const Vec at = worldPosition(*piece, joint->position);
                for (TriMesh::VertexHandle vh : other->shape->mesh.vertices())
                    nearest = std::min(nearest, (worldPosition(*other, other->shape->mesh.point(vh)) - at).norm());
                if (nearest > farthest) {
                    farthest = nearest;
                    tip = joint;
                }
            }
            ASSERT_NE(tip, nullptr);
            const Vec at = onScreen(*piece, *view, tip->position);
            const QPoint from = rounded(at);
            const std::vector<OpenMesh::Vec3d> pieceBefore = meshPoints(*piece);
            const std::vector<OpenMesh::Vec3d> otherBefore = meshPoints(*other);
            const size_t records = undoList.size();
            std::vector<QPoint> path;
            for (int i = 0; i <= 6; ++i)
                path.push_back(from + QPoint(5 * i, 0));
            dragAlong(view, path, Qt::RightButton, Qt::ControlModifier);
            EXPECT_EQ(undoList.size(), records + 1);
            double moved = 0.0;
            const std::vector<OpenMesh::Vec3d> now = meshPoints(*piece);
            for (size_t v = 0; v < now.size(); ++v)
                moved = std::max(moved, (now[v] - pieceBefore[v]).norm());
            EXPECT_GT(moved, 3.0 * piece->shape->sscale);
            EXPECT_EQ(meshPoints(*other), otherBefore);
            undo();
        }
    }
};

} // namespace

TEST_F(CuttingInTheWorldTest, ACtrlStrokeAcrossALimbCutsItOffInTheMainViewAndInASideView)
{
    ShapeView* star = sketchStar();
    ASSERT_NE(star, nullptr);
    const Shape3d uncut(*star->shape);

    // Main view: from beside the lower arm, across it, to beyond it.
    cutStroke(mainView(), QPoint(340, 390), QPoint(460, 390));
    expectTwoSkinnedParts();
    EXPECT_EQ(undoList.size(), 2u);
    EXPECT_EQ(mainView()->currentStroke(), nullptr);
    ASSERT_TRUE(hasCurrentShape());
    EXPECT_EQ(*currentShape, worldShapes.front());
    // The arm is the smaller piece.
    const size_t faces0 = worldShapes.front()->shape->mesh.n_faces();
    const size_t faces1 = worldShapes.back()->shape->mesh.n_faces();
    EXPECT_GT(std::max(faces0, faces1), 2 * std::min(faces0, faces1));
    expectEachPieceFollowsItsJoints(mainView());
    EXPECT_EQ(undoList.size(), 2u);

    // "Draw Cutting Loop" shows the laid-out loop in red.
    const std::vector<OpenMesh::Vec3d>& loop = mainView()->cutLoopPoints;
    ASSERT_GE(loop.size(), 3u);
    QRect box(QPoint(int(loop.front()[0]), int(loop.front()[1])), QSize(1, 1));
    for (const OpenMesh::Vec3d& p : loop)
        box |= QRect(QPoint(int(p[0]), int(p[1])), QSize(1, 1));
    box.adjust(-2, -2, 2, 2);
    auto redPixels = [&]() {
        return countPixels(mainView()->grabFramebuffer().convertToFormat(QImage::Format_RGB32), box, isRed);
    };
    const int redBefore = redPixels();
    settingsForm->cutLoopCheckBox->setChecked(true);
    const int redAfter = redPixels();
    EXPECT_GT(redAfter, redBefore + int(box.width() + box.height()) / 2);
    settingsForm->cutLoopCheckBox->setChecked(false);

    // Ctrl+Z gives back the one uncut part.
    undo();
    ASSERT_EQ(worldShapes.size(), 1u);
    expectSameShape(uncut, *worldShapes.front()->shape);
    EXPECT_EQ(undoList.size(), 1u);

    // The same cut drawn in the side view that looks along -z, with Shift at the release.
    showSideViewsNow();
    WorldView* side = sideViews()[2];
    ShapeView* part = worldShapes.front();
    // The sketch plane's points at the main view's stroke ends, in the side view's pixels.
    const double s = part->shape->sscale;
    const Vec from = onScreen(*part, *side, OpenMesh::Vec3d(340.0, 390.0, 0.0) * s);
    const Vec to = onScreen(*part, *side, OpenMesh::Vec3d(460.0, 390.0, 0.0) * s);
    cutStroke(side, QPoint(int(from.x), int(from.y)), QPoint(int(to.x), int(to.y)), Qt::ShiftModifier);
    expectTwoSkinnedParts();
    expectEachPieceFollowsItsJoints(side);
    EXPECT_EQ(worldShapes.back()->viewer, side);
    undo();
    ASSERT_EQ(worldShapes.size(), 1u);
    expectSameShape(uncut, *worldShapes.front()->shape);
    // Ctrl+Z once more takes the part itself away.
    undo();
    EXPECT_TRUE(worldShapes.empty());
}

TEST_F(CuttingInTheWorldTest, ACutStrokeOverNoPartOrThatCannotCutChangesNothing)
{
    ShapeView* star = sketchStar();
    ASSERT_NE(star, nullptr);
    const Shape3d uncut(*star->shape);
    struct Row {
        const char* name;
        QPoint from, to;
    };
    const Row rows[] = {
        { "beside the part", QPoint(100, 500), QPoint(200, 520) },
        { "ending over the part", QPoint(340, 390), QPoint(400, 390) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        cutStroke(mainView(), row.from, row.to);
        ASSERT_EQ(worldShapes.size(), 1u);
        expectSameShape(uncut, *worldShapes.front()->shape);
        EXPECT_EQ(undoList.size(), 1u);
        EXPECT_EQ(mainView()->currentStroke(), nullptr);
    }
    undo();
}
