/*
 * Renders the main world view into images and judges them by counting pixels in known regions or
 * by comparing whole images. Parts are placed at a fixed pixel rectangle, a setting is changed
 * through the settings form, and a new frame is grabbed. The view draws parts through display
 * lists at first, or directly once the box is off, and several tests run both ways because they
 * must agree. Other tests read the OpenGL stack depths after drawing, or press on overlapping
 * parts and read the selection.
 */
#include "AppFixture.h"

#include "ShapeView.h"
#include "World.h"
#include "WorldFixtures.h"
#include "WorldView.h"

#include <QGLViewer/camera.h>
#include <QTest>
#include <QtGui/qopengl.h>

#include <algorithm>

namespace
{

class WorldDrawingTest : public AppFixture
{
protected:
    // A part in the middle of the main view, clear of the overlays and of the grid line.
    const QRectF partPixels = QRectF(420.0, 250.0, 300.0, 120.0);

    QRect partRect() const { return partPixels.toAlignedRect(); }
    QImage grab() { return mainView()->grabFramebuffer(); }
    // Goes through the check box, so that the program's own reaction to it is part of what is
    // tested.
    void setDisplayLists(bool on) { window->form().displayListCheckBox->setChecked(on); }
};

// The brightest green of the pixels where green clearly dominates.
int brightestGreen(const QImage& image, const QRect& region)
{
    // countPixels serves only to visit the pixels here: the lambda returns false for each and the
    // count is dropped. The result is 0 when no pixel is green enough. With red and blue at 30,
    // green must exceed 2 * 30 + 20 = 80.
    int brightest = 0;
    countPixels(image, region, [&brightest](QColor c) {
        if (c.green() > 2 * std::max(c.red(), c.blue()) + 20)
            brightest = std::max(brightest, c.green());
        return false;
    });
    return brightest;
}

} // namespace

TEST_F(WorldDrawingTest, APartShowsWithDisplayListsOnAndOff)
{
    // Whatever the empty view already shows in this region is subtracted from the later counts.
    const int empty = nonWhitePixels(grab(), partRect());
    addPillowPart(mainView(), partPixels);
    // The area is 300 * 120 = 36000 pixels, so a part must fill more than 28800, and the two ways
    // of drawing may differ by less than 1800.
    const int area = partRect().width() * partRect().height();
    const int listed = nonWhitePixels(grab(), partRect()) - empty;
    EXPECT_GT(listed, area * 8 / 10);

    setDisplayLists(false);
    const int direct = nonWhitePixels(grab(), partRect()) - empty;
    EXPECT_GT(direct, area * 8 / 10);
    EXPECT_LT(std::abs(direct - listed), area / 20);
    // Nothing outside the part changes.
    EXPECT_EQ(nonWhitePixels(grab(), QRect(0, 0, 300, 200)), 0);
}

TEST_F(WorldDrawingTest, ASecondFrameEqualsTheFirst)
{
    addPillowPart(mainView(), partPixels);
    QTest::keyClick(mainView(), Qt::Key_Space);
    ASSERT_EQ(sketchingMode, 1);
    // Called for its effect, not its result: the trash is then drawn as hovered, which puts it
    // into the compared frames.
    mainView()->isOverTrash(QPoint(mainView()->width() - 40, mainView()->height() - 40));
    for (bool lists : { true, false }) {
        SCOPED_TRACE(lists ? "display lists" : "direct");
        setDisplayLists(lists);
        const QImage first = grab();
        EXPECT_EQ(grab(), first);
    }
}

TEST_F(WorldDrawingTest, TheMatrixAndAttributeStacksStayBalanced)
{
    addPillowPart(mainView(), partPixels);
    for (bool overlay : { false, true }) {
        SCOPED_TRACE(overlay ? "axis overlay on" : "axis overlay off");
        // The key toggles the overlay, so it is pressed only when the state differs from the
        // wanted one.
        if (drawAxisOverlay != overlay)
            QTest::keyClick(mainView(), Qt::Key_X);
        for (bool lists : { true, false }) {
            setDisplayLists(lists);
            // Several frames, so that a push left without its pop would add up.
            for (int i = 0; i < 3; ++i)
                grab();
            // The stack depths belong to the view's OpenGL context, which must be current before
            // they are read.
            mainView()->makeCurrent();
            GLint modelview = 0, projection = 0, attributes = 0;
            glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview);
            glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);
            glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &attributes);
            // OpenGL counts the bottom matrix, so a balanced matrix stack has depth 1, while an
            // empty attribute stack has depth 0.
            EXPECT_EQ(modelview, 1);
            EXPECT_EQ(projection, 1);
            EXPECT_EQ(attributes, 0);
        }
    }
}

TEST_F(WorldDrawingTest, BothOverlappingPartsAreHitAndTheNearerIsSelected)
{
    ShapeView* first = addPillowPart(mainView(), partPixels);
    ShapeView* second = addPillowPart(mainView(), partPixels.translated(60.0, 20.0));
    // The second part is shifted by (60, 20), so half of that from the centre of the first is the
    // middle of the overlap.
    const QPoint overlap(partRect().center() + QPoint(30, 10));
    // The view direction leads away from the camera, hence the minus sign. The camera is
    // orthographic, so moving a part along this line leaves it at the same pixels.
    const qglviewer::Vec towardsCamera = -mainView()->camera()->viewDirection() * 50.0;
    struct Row {
        const char* name;
        ShapeView* nearer;
        double move;
        int expectedName;
    };
    // The rows build on each other: the second part moves 50 closer, then the first moves 100 and
    // ends up 50 in front of it.
    const Row rows[] = { { "the second nearer", second, 1.0, 1 }, { "the first nearer", first, 2.0, 0 } };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.nearer->frame.translate(towardsCamera * row.move);
        mainView()->updateAll();
        sendMouse(mainView(), QEvent::MouseButtonPress, overlap, Qt::LeftButton, Qt::LeftButton);
        sendMouse(mainView(), QEvent::MouseButtonRelease, overlap, Qt::LeftButton, Qt::NoButton);
        // Both lists keep the order in which the parts were added, whichever is nearer; only the
        // selected index follows depth.
        EXPECT_EQ(selectedShapes, std::list<ShapeView*>({ first, second }));
        EXPECT_EQ(selectedNames, std::list<int>({ 0, 1 }));
        EXPECT_EQ(selectedShapeIndex, row.expectedName);
        ASSERT_TRUE(hasCurrentShape());
        EXPECT_EQ(*currentShape, row.nearer);
    }
}

TEST_F(WorldDrawingTest, TheVertexMarkersShowOnlyWhenDrawingDirectly)
{
    addPillowPart(mainView(), partPixels);
    SettingsForm& form = window->form();
    form.highlightSpinBox->setValue(3);
    form.highlightCheckBox->setChecked(true);
    // The margin of 10 pixels takes in markers that stick out over the edge of the part.
    EXPECT_EQ(countPixels(grab(), partRect().adjusted(-10, -10, 10, 10), isRed), 0);
    setDisplayLists(false);
    EXPECT_GT(countPixels(grab(), partRect().adjusted(-10, -10, 10, 10), isRed), 5);
    // A vertex beyond the mesh has no marker.
    form.highlightSpinBox->setValue(50000);
    EXPECT_EQ(countPixels(grab(), partRect().adjusted(-10, -10, 10, 10), isRed), 0);
}

TEST_F(WorldDrawingTest, ShadingAndFacesRebuildTheListsThatBakeThemIn)
{
    addPillowPart(mainView(), partPixels);
    SettingsForm& form = window->form();
    const QImage smooth = grab();
    form.flatRadioButton->setChecked(true);
    const QImage flat = grab();
    // Equal images would mean that lists built with smooth shading were still being replayed.
    EXPECT_NE(flat, smooth);
    form.smoothRadioButton->setChecked(true);
    EXPECT_EQ(grab(), smooth);

    // The skeleton is a darker green over faces than alone.
    const int overFaces = brightestGreen(smooth, partRect());
    form.facesGroupBox->setChecked(false);
    EXPECT_GT(brightestGreen(grab(), partRect()), overFaces + 30);
}

TEST_F(WorldDrawingTest, TheHintsOfAnEmptyWorld)
{
    const QRect hint(0, 0, 200, 20);
    const QRect trash(mainView()->width() - 90, mainView()->height() - 90, 90, 90);
    EXPECT_GT(countPixels(grab(), hint, isRed), 20);
    EXPECT_EQ(countPixels(grab(), trash, isRed), 0);
    // This point, 40 pixels in from the bottom right corner, lies inside the trash region, whose
    // 90 * 90 = 8100 pixels must then be more than a third red.
    mainView()->isOverTrash(QPoint(mainView()->width() - 40, mainView()->height() - 40));
    EXPECT_GT(countPixels(grab(), trash, isRed), 3000);

    QTest::keyClick(mainView(), Qt::Key_Space);
    EXPECT_EQ(countPixels(grab(), hint, isRed), 0);
    // The grid is there either way.
    EXPECT_GT(nonWhitePixels(grab(), middleOf(mainView())), mainView()->width() / 4);
}
