/*
 * Draws the overlays of a sketched shape into an offscreen framebuffer and compares the pictures
 * pixel by pixel with an empty one, then does similar checks on the application's own sketch view.
 * Overlays add their handles to the global list drawnDraggables, which the tests empty or inspect
 * around each drawing. The canvas has to be opened before use and cleared before each comparison,
 * since clearing also restores the GL state that the checks start from.
 */
#include "AppFixture.h"
#include "Draggable.h"
#include "OutlineFixtures.h"
#include "PartChecks.h"
#include "SettingsFixture.h"
#include "SketchedShape.h"
#include "Vandrel.h"

#include <QApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTest>
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace
{

const int width = 800;
const int height = 600;

// A compatibility-profile GL context drawing into an offscreen framebuffer with the 2D sketch
// view's screen coordinates: pixels, origin top left, y down.
class SketchCanvas
{
public:
    // Returns false as soon as the context, the surface or the framebuffer can't be used; the
    // tests then fail instead of being skipped. The order matters, as a framebuffer object can
    // only be made while a context is current.
    bool open()
    {
        QSurfaceFormat format;
        format.setDepthBufferSize(24);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        context.setFormat(format);
        if (!context.create())
            return false;
        // Uses the format the context really got, which may differ from the one requested, so that
        // the surface is compatible with it.
        surface.setFormat(context.format());
        surface.create();
        if (!context.makeCurrent(&surface))
            return false;
        // A framebuffer object has no depth buffer unless one is asked for, and depth testing
        // would then have no effect.
        framebuffer.reset(new QOpenGLFramebufferObject(width, height, QOpenGLFramebufferObject::Depth));
        return framebuffer->bind();
    }

    void clear()
    {
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom and top are given as height and 0, which turns y downwards as in the sketch view.
        // Geometry is visible for z between -1 and 1.
        glOrtho(0, width, height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // These states are set again on each call, so that a change made by one overlay can't
        // reach the next comparison.
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glColor3f(0.3f, 0.3f, 0.3f);
    }

    QImage image()
    {
        glFinish();
        return framebuffer->toImage();
    }

    ~SketchCanvas()
    {
        // The framebuffer must be deleted while its context is still current, which is why it is
        // reset here and not left to the member destructors, which run after doneCurrent. It is
        // null when open failed early.
        if (framebuffer) {
            framebuffer->release();
            framebuffer.reset();
        }
        context.doneCurrent();
    }

private:
    QOpenGLContext context;
    QOffscreenSurface surface;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
};

// Walks over the size of the first image, so the second must be at least as large. Colours have to
// match exactly to count as equal.
int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

TEST(SketchedShapeDrawing, EveryOverlayDrawsWithoutGLErrorsAndRegistersItsHandles)
{
    SketchCanvas canvas;
    ASSERT_TRUE(canvas.open()) << "needs a display with GL";
    ScopedSettingsForm settings;

    // The star's three limbs with fitted pieces, its middle junction unpruned; ribs as a part
    // build leaves them.
    testing::internal::CaptureStdout();
    const std::unique_ptr<SketchedShape> analysed = analysedOutline(OutlineFixtures::threeArmedStar(), 3);
    testing::internal::GetCapturedStdout();
    SketchedShape& shape = *analysed;
    // Five ribs, 20 pixels apart from y = 320 to 400. The original vectors stand at right angles
    // to the current ones.
    for (int i = 0; i < 5; ++i) {
        shape.ribOrigins.emplace_back(400.0, 320.0 + 20.0 * i, 0.0);
        shape.ribVectors.emplace_back(18.0, 0.0, 0.0);
        shape.originalRibVectors.emplace_back(0.0, 18.0, 0.0);
    }
    size_t pieces = 0;
    for (const SketchBranch& branch : shape.branches)
        pieces += branch.linearCylinders.size();
    // With no pieces the expected handle counts would be 0 and would prove nothing.
    ASSERT_GT(pieces, 0u);

    canvas.clear();
    const QImage empty = canvas.image();

    struct Overlay {
        std::string name;
        std::function<void()> draw;
        size_t handles; // entries added to drawnDraggables, each handle once
    };
    const std::vector<Overlay> overlays = {
        { "polygon", [&] { shape.drawPolygon(); }, 0 },
        { "skeleton", [&] { shape.drawSkeleton(); }, 0 },
        { "chords", [&] { shape.drawChords(); }, 0 },
        { "triangulation", [&] { shape.drawTriangulation(); }, 0 },
        { "cylinders", [&] { shape.drawCylinders(false); }, pieces },
        { "cylinders with caps", [&] { shape.drawCylinders(true); }, pieces },
        { "cylinder axes", [&] { shape.drawCylinderAxes(); }, pieces },
        { "Bezier cylinders", [&] { shape.drawBezierCylinders(); }, pieces },
        { "Bezier axes", [&] { shape.drawBezierAxes(); }, pieces },
        { "Bezier control points", [&] { shape.drawBezierControlPoints(); }, pieces },
        { "ribs", [&] { shape.drawRibs(); }, 0 },
        { "original ribs", [&] { shape.drawOriginalRibs(); }, 0 },
    };
    for (const Overlay& overlay : overlays) {
        SCOPED_TRACE(overlay.name);
        canvas.clear();
        drawnDraggables.clear();
        overlay.draw();
        // Reading the error also resets it, so an error is reported under the overlay that raised
        // it.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "depth testing is back on";
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "lighting is as it was";
        EXPECT_FALSE(glIsEnabled(GL_MAP1_VERTEX_3)) << "no curve evaluator stays on";
        EXPECT_EQ(drawnDraggables.size(), overlay.handles);
        EXPECT_GT(differingPixels(canvas.image(), empty), 50);
    }

    // Every switch on at once, as the view draws them.
    canvas.clear();
    drawnDraggables.clear();
    // Nothing is cleared between the overlays here, so each one meets the state its predecessor
    // left.
    for (const Overlay& overlay : overlays)
        overlay.draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_GT(differingPixels(canvas.image(), empty), 2000);
    // The handles drawn can be grabbed: one on the first piece's first end.
    PointDragger* dragger = pickNearestDraggable(drawnDraggables, 400, 300, 1e9);
    // The reach of 1e9 pixels covers the whole canvas, so distance can't be the reason for a null
    // dragger.
    EXPECT_NE(dragger, nullptr);
    if (dragger)
        dragger->release();
    // The list outlives this test while the shape does not, so its handles must not stay in there.
    drawnDraggables.clear();
}

TEST(SketchedShapeDrawing, ShapeWithoutBranchesDrawsNoBranchOverlay)
{
    SketchCanvas canvas;
    ASSERT_TRUE(canvas.open()) << "needs a display with GL";
    ScopedSettingsForm settings;
    SketchedShape shape(nullptr, OutlineFixtures::ellipse());
    // The outline is only triangulated and not analysed further, so the shape has no branches, and
    // the overlays must leave the canvas exactly as it was.
    ASSERT_TRUE(shape.triangulatePolygon());
    canvas.clear();
    const QImage empty = canvas.image();
    for (auto draw : std::vector<std::function<void()>> { [&] { shape.drawSkeleton(); },
             [&] { shape.drawChords(); }, [&] { shape.drawCylinders(true); } }) {
        canvas.clear();
        draw();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(differingPixels(canvas.image(), empty), 0);
    }
}

// Stands for a handle of a shape drawn earlier.
class StaleHandle : public Draggable
{
public:
    // Offers no dragger and leaves the distance as it is; only its presence in the list matters.
    PointDragger* pick(int, int, double&) override { return nullptr; }
};

using SketchViewTest = AppFixture;

TEST_F(SketchViewTest, RepaintForgetsTheHandlesOfTheLastOneAndRetriangulateNeedsAShape)
{
    Vandrel* view = window->sketchView();
    StaleHandle stale;
    drawnDraggables.push_back(&stale);
    // Grabbing forces a repaint. There is no shape to register new handles, so the list must end
    // up empty, without the handle planted above.
    view->grabFramebuffer();
    EXPECT_TRUE(drawnDraggables.empty());

    ASSERT_EQ(view->currentSketchedShape(), nullptr);
    EXPECT_FALSE(view->triangulate());
    // Both calls must get through without a shape and must not create one.
    view->setNumCylinders(3);
    view->doMenuSelection(view->linearAction);
    EXPECT_EQ(view->currentSketchedShape(), nullptr);
}

TEST_F(SketchViewTest, ARoundOutlineFillsItsWholeTriangulation)
{
    // A drawn circle is one blob, which becomes a sphere part: its triangulation shows green all
    // over. Pruning stops at the blob's junction, after flipping earlier junctions into fans of
    // sleeves, so class and mark alone left white wedges in the fill.
    window->showNormal();
    window->resize(1000, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();
    Vandrel* view = window->sketchView();
    window->form().draw_triangulation_checkBox->setChecked(true);
    // With the sketch itself hidden, its lines can't cover unfilled pixels.
    window->form().draw_sketch_checkBox->setChecked(false);
    const QPoint centre(450, 350);
    for (int radius : { 150, 165, 180 }) {
        SCOPED_TRACE("radius " + std::to_string(radius));
        window->form().clearButton->click();
        testing::internal::CaptureStdout();
        dragAlong(view, circlePath(centre, radius, 450));
        testing::internal::GetCapturedStdout();
        ASSERT_NE(view->currentSketchedShape(), nullptr);
        ASSERT_TRUE(view->currentSketchedShape()->singleJunction);
        const QImage image = view->grabFramebuffer();
        // Equal sizes mean that image pixels and mouse coordinates coincide, which the distance
        // test below relies on.
        ASSERT_EQ(image.size(), view->size());
        // Well inside the outline, which the stroke's fairing draws in a little.
        int inside = 0;
        int white = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (std::hypot(x - centre.x(), y - centre.y()) > radius - 8)
                    continue;
                ++inside;
                white += image.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
            }
        }
        // For radius 150 the disc of radius 142 holds about 63,000 pixels, so this fails only if
        // most of it lies outside the image.
        ASSERT_GT(inside, 10000);
        EXPECT_EQ(white, 0);
    }
}

} // namespace
