#include "AppFixture.h"
#include "FileDialogs.h"

#include "OutlineFixtures.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "ShapeStroke.h"
#include "ShapeView.h"
#include "Undo.h"
#include "Vandrel.h"
#include "World.h"
#include "WorldFixtures.h"
#include "WorldView.h"

#include <QDir>
#include <QFile>
#include <QGLViewer/camera.h>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

using qglviewer::Quaternion;
using qglviewer::Vec;

class ShapeViewsInTheWorldTest : public AppFixture
{
protected:
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(mainView(), Qt::Key(k), modifiers);
    }

    // A click on the part in the main view makes it the current shape.
    void click(const ShapeView* part)
    {
        clickPart(mainView(), part);
    }

    // A drag with the button from a point on the part, in ten moves by `offset` in all.
    void dragPart(const ShapeView* part, QPoint offset, Qt::MouseButton button)
    {
        const QPoint from = pointOnPart(*part, *mainView());
        std::vector<QPoint> path;
        for (int i = 0; i <= 10; ++i)
            path.push_back(from + offset * i / 10);
        dragAlong(mainView(), path, button);
    }

    // The bounding box of the part's vertices on screen.
    QRectF shownBox(const ShapeView& part) const
    {
        double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
        for (TriMesh::VertexHandle vh : part.shape->mesh.vertices()) {
            const Vec p = onScreen(part, *mainView(), part.shape->mesh.point(vh));
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        return QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }

    static double depthExtent(const ShapeView& part)
    {
        TriMesh& mesh = part.shape->mesh;
        mesh.updateBoundingBox();
        return mesh.boundingBoxMax[2] - mesh.boundingBoxMin[2];
    }

    static std::vector<int> copyMarkers()
    {
        std::vector<int> markers;
        for (const ShapeView* part : worldShapes)
            markers.push_back(part->copyMarker);
        return markers;
    }

    QTemporaryDir dir;
};

bool sameOrientation(const Quaternion& a, const Quaternion& b, double tolerance = 1e-9)
{
    return std::abs(Quaternion::dot(a, b)) > 1.0 - tolerance;
}

} // namespace

TEST_F(ShapeViewsInTheWorldTest, TheRoadOfOnePartFromStrokeToFileAndBack)
{
    ASSERT_TRUE(dir.isValid());

    // 1. An outline drawn in the main 3D view becomes one part, shown over its stroke, in editing mode.
    std::vector<QPoint> stroke;
    for (const Vec& p : OutlineFixtures::threeArmedStar())
        stroke.push_back(rounded(p));
    dragAlong(mainView(), stroke);
    ASSERT_EQ(worldShapes.size(), 1u);
    ShapeView* part = worldShapes.front();
    EXPECT_EQ(sketchingMode, 0);
    EXPECT_EQ(mainView()->windowTitle(), "3D View (Editing mode)");
    {
        // The part lies inside the stroke, filling most of it (the smoothing draws a part in a
        // little from its outline), and shows there.
        QRect drawn(stroke.front(), stroke.front());
        for (const QPoint& p : stroke)
            drawn |= QRect(p, p);
        const QRectF shown = shownBox(*part);
        EXPECT_TRUE(QRectF(drawn).adjusted(-2, -2, 2, 2).contains(shown));
        EXPECT_GT(shown.width(), 0.8 * drawn.width());
        EXPECT_GT(shown.height(), 0.8 * drawn.height());
        EXPECT_GT(nonWhitePixels(mainView()->grabFramebuffer(), shown.toAlignedRect()),
            int(shown.width() * shown.height() / 4));
    }

    // 2. A left drag turns it about its middle, a right drag moves it.
    {
        const Vec position = part->frame.position();
        const Quaternion orientation = part->frame.orientation();
        dragPart(part, QPoint(40, 15), Qt::LeftButton);
        ASSERT_TRUE(hasCurrentShape());
        EXPECT_EQ(*currentShape, part);
        EXPECT_LT((part->frame.position() - position).norm(), 1e-6);
        EXPECT_FALSE(sameOrientation(part->frame.orientation(), orientation, 1e-6));

        const Quaternion turned = part->frame.orientation();
        const QPoint before = pointOnPart(*part, *mainView());
        dragPart(part, QPoint(60, 30), Qt::RightButton);
        const QPoint after = pointOnPart(*part, *mainView());
        EXPECT_LE((after - before - QPoint(60, 30)).manhattanLength(), 3);
        EXPECT_TRUE(sameOrientation(part->frame.orientation(), turned));
        EXPECT_EQ(worldShapes.size(), 1u);
    }
    // R straightens it; A aligns a nearly straight part with the camera; the arrows turn it a
    // quarter about the camera's axes.
    {
        key(Qt::Key_R);
        EXPECT_TRUE(sameOrientation(part->frame.orientation(), Quaternion()));
        part->frame.setOrientation(Quaternion(Vec(1.0, 1.0, 0.0), 0.08));
        key(Qt::Key_A);
        EXPECT_TRUE(sameOrientation(part->frame.orientation(), mainView()->camera()->orientation()));
        const Vec up = mainView()->camera()->upVector();
        const Vec right = mainView()->camera()->rightVector();
        key(Qt::Key_Left);
        EXPECT_TRUE(sameOrientation(
            part->frame.orientation(), Quaternion(-up, M_PI / 2.0) * mainView()->camera()->orientation()));
        key(Qt::Key_Right);
        key(Qt::Key_Up);
        EXPECT_TRUE(sameOrientation(
            part->frame.orientation(), Quaternion(right, M_PI / 2.0) * mainView()->camera()->orientation()));
        key(Qt::Key_Down);
        EXPECT_TRUE(sameOrientation(part->frame.orientation(), mainView()->camera()->orientation()));
    }
    // Ctrl and the wheel scale it, Shift and the wheel stretch its depth; T and Ctrl+B act on it.
    {
        const double scale = part->shape->sscale;
        sendWheel(mainView(), 120, Qt::ControlModifier);
        EXPECT_NEAR(part->shape->sscale, scale * 1.1, 1e-12);
        const double depth = depthExtent(*part);
        sendWheel(mainView(), -120, Qt::ShiftModifier);
        EXPECT_NEAR(depthExtent(*part), depth / 1.1, 1e-9 * depth);

        key(Qt::Key_T);
        EXPECT_TRUE(transparencyMode);
        EXPECT_NE(part->meshList, 0u);
        key(Qt::Key_T);
        EXPECT_FALSE(transparencyMode);
    }
    const std::vector<OpenMesh::Vec3d> unsmoothed = meshPoints(*part);
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_NE(meshPoints(*part), unsmoothed);
    EXPECT_NE(dynamic_cast<GeneralUndo*>(undoList.back()), nullptr);

    // C twice gives three parts: the part copied from (0) and two skinned copies (1).
    key(Qt::Key_C);
    key(Qt::Key_C);
    ASSERT_EQ(worldShapes.size(), 3u);
    EXPECT_EQ(copyMarkers(), std::vector<int>({ 0, 1, 1 }));
    EXPECT_EQ(worldShapes.front(), part);
    EXPECT_EQ(*currentShape, part);
    for (const ShapeView* copy : worldShapes) {
        EXPECT_TRUE(copy->shape->isSkinned());
        EXPECT_TRUE(copy->shape->skinningSetupFinished);
    }
    // Ctrl+Z undoes the copies, then the smoothing.
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(worldShapes.size(), 1u);
    EXPECT_EQ(worldShapes.front(), part);
    key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(worldShapes.size(), 1u);
    part = worldShapes.front();
    EXPECT_EQ(meshPoints(*part), unsmoothed);
    EXPECT_FALSE(hasCurrentShape());

    // 3. A right drag into the lower right corner turns the trash red and deletes the part on
    // release; Ctrl+Z puts the same part back.
    {
        const QRect trash(mainView()->width() - 90, mainView()->height() - 90, 90, 90);
        auto redInTrash = [&]() { return countPixels(mainView()->grabFramebuffer(), trash, isRed); };
        const QPoint from = pointOnPart(*part, *mainView());
        const QPoint corner(mainView()->width() - 45, mainView()->height() - 45);
        sendMouse(mainView(), QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
        for (int i = 1; i <= 10; ++i)
            sendMouse(mainView(), QEvent::MouseMove, from + (corner - from) * i / 10, Qt::NoButton,
                Qt::RightButton);
        EXPECT_TRUE(mainView()->trashArmed());
        EXPECT_GT(redInTrash(), 3000);
        sendMouse(mainView(), QEvent::MouseButtonRelease, corner, Qt::RightButton, Qt::NoButton);
        EXPECT_TRUE(worldShapes.empty());
        EXPECT_EQ(sketchingMode, 1);
        EXPECT_EQ(redInTrash(), 0);

        key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(worldShapes.size(), 1u);
        EXPECT_EQ(worldShapes.front(), part);
        EXPECT_EQ(sketchingMode, 0);
    }

    // 4. Ctrl+S ("Save File") writes x.shape and x.off; after Delete, Ctrl+L ("Load Shape")
    // brings it back with the same content and place; a stroke file chosen there adds nothing.
    {
        click(part);
        ASSERT_TRUE(hasCurrentShape());
        {
            FileDialogAnswer answer(dir.filePath("x.shape"));
            key(Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(answer.title(), "Save File");
        }
        EXPECT_TRUE(QFile::exists(dir.filePath("x.shape")));
        EXPECT_TRUE(QFile::exists(dir.filePath("x.off")));

        key(Qt::Key_Delete);
        ASSERT_TRUE(worldShapes.empty());
        {
            FileDialogAnswer answer(dir.filePath("x.shape"));
            key(Qt::Key_L, Qt::ControlModifier);
            EXPECT_EQ(answer.title(), "Load Shape");
        }
        ASSERT_EQ(worldShapes.size(), 1u);
        const ShapeView* loaded = worldShapes.front();
        expectSameShape(*part->shape, *loaded->shape);
        EXPECT_LT((loaded->frame.position() - part->frame.position()).norm(), 1e-9);
        EXPECT_TRUE(sameOrientation(loaded->frame.orientation(), part->frame.orientation()));
        EXPECT_LT((loaded->final_frame.position() - part->final_frame.position()).norm(), 1e-9);
        EXPECT_EQ(sketchingMode, 0);

        ASSERT_TRUE(window->sketchView()->saveStrokeFile(dir.filePath("outline.xml")));
        {
            FileDialogAnswer answer(dir.filePath("outline.xml"));
            testing::internal::CaptureStdout();
            key(Qt::Key_L, Qt::ControlModifier);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "DOM element is not a ShapeView!\n");
            EXPECT_TRUE(answer.answered());
        }
        {
            FileDialogAnswer cancel { QString() };
            key(Qt::Key_L, Qt::ControlModifier);
            EXPECT_TRUE(cancel.answered());
        }
        EXPECT_EQ(worldShapes.size(), 1u);
    }

    // 5. Key S shows the part in the side views; "Retriangulate" in the 2D window adds the
    // outline's part again.
    {
        // Without the grid and the axes an empty view is all white.
        key(Qt::Key_X);
        key(Qt::Key_F3);
        showSideViewsNow();
        for (WorldView* side : sideViews())
            EXPECT_GT(nonWhitePixels(side->grabFramebuffer()), 20);
        window->form().retriangulateButton->click();
        EXPECT_EQ(worldShapes.size(), 2u);
    }
}
