#include "AppFixture.h"

#include "Undo.h"
#include "World.h"
#include "WorldView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <dlfcn.h>
#include <link.h>
#include <string>

namespace
{

// The 3D views share their scene through the application's share context, which Qt sets up only
// when told before the application object exists (the test main creates it).
const bool kSharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Mesa unloads its GL driver when the display closes, before the leak check runs at exit; the
// driver's own allocations then show up unattributed and escape the driver suppressions. Keeping
// the loaded driver resident lets them be matched.
int keepDriverResident(struct dl_phdr_info* info, size_t, void*)
{
    const std::string name = info->dlpi_name ? info->dlpi_name : "";
    if (name.find("_dri.so") != std::string::npos)
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

// The test main creates the application (and with it the display connection and GL integration)
// before any test runs; pin the driver then too, for tests that make no window.
class DriverEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { dl_iterate_phdr(keepDriverResident, nullptr); }
};
::testing::Environment* const kDriverEnvironment = ::testing::AddGlobalTestEnvironment(new DriverEnvironment);

} // namespace

void AppFixture::SetUp()
{
    ASSERT_TRUE(kSharedContexts);
    ASSERT_NE(kDriverEnvironment, nullptr);
    // Every test starts with an empty world and history.
    clearUndoList();
    clearWorld();
    sketchingMode = 1;
    drawAxisOverlay = true;
    showGrid = true;
    transparencyMode = false;
    showSideViews = false;
    mergeViewer = nullptr;

    window = std::make_unique<VandrelWindow>();
    window->resize(800, 600);
    // Without a window manager "maximized" keeps the default size; give the 3D views a screen's room.
    window->worldWindow()->resize(1200, 900);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->worldWindow()));
    // Grabbing renders a frame, so the main view's init has run when the test starts.
    mainView()->grabFramebuffer();
    ASSERT_TRUE(mainView()->isValid());
    dl_iterate_phdr(keepDriverResident, nullptr);
}

void AppFixture::TearDown()
{
    // The window empties the history and the world before its views go; whatever a test made
    // outside them goes too.
    window.reset();
    EXPECT_TRUE(undoList.empty());
    EXPECT_TRUE(worldShapes.empty());
    clearUndoList();
    clearWorld();
    QApplication::processEvents();
}

WorldView* AppFixture::mainView() const
{
    return window->mainView();
}

std::vector<WorldView*> AppFixture::sideViews() const
{
    std::vector<WorldView*> views;
    for (WorldView* view : worldViews) {
        if (view != window->mainView())
            views.push_back(view);
    }
    return views;
}

void AppFixture::showSideViewsNow()
{
    QTest::keyClick(mainView(), Qt::Key_S);
    QApplication::processEvents();
    for (WorldView* side : sideViews())
        side->grabFramebuffer();
}

void sendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(
        type, QPointF(position), QPointF(widget->mapToGlobal(position)), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

void dragAlong(
    QWidget* widget, const std::vector<QPoint>& path, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    sendMouse(widget, QEvent::MouseButtonPress, path.front(), button, button, modifiers);
    for (size_t i = 1; i < path.size(); ++i)
        sendMouse(widget, QEvent::MouseMove, path[i], Qt::NoButton, button, modifiers);
    sendMouse(widget, QEvent::MouseButtonRelease, path.back(), button, Qt::NoButton, modifiers);
}

std::vector<QPoint> circlePath(QPoint centre, int radius, int count)
{
    std::vector<QPoint> path;
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * M_PI * i / count;
        path.emplace_back(centre.x() + int(std::lround(radius * std::cos(angle))),
            centre.y() + int(std::lround(radius * std::sin(angle))));
    }
    return path;
}

void sendWheel(QWidget* widget, int angleDelta, Qt::KeyboardModifiers modifiers)
{
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(centre, QPointF(widget->mapToGlobal(centre.toPoint())), QPoint(), QPoint(0, angleDelta),
        Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

int nonWhitePixels(const QImage& image)
{
    return nonWhitePixels(image, image.rect());
}

int nonWhitePixels(const QImage& image, const QRect& region)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect inside = region & rgb.rect();
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if ((line[x] & 0xffffff) != 0xffffff)
                ++count;
        }
    }
    return count;
}

int countPixels(const QImage& image, const QRect& region, const std::function<bool(QColor)>& test)
{
    int count = 0;
    const QRect inside = region & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (test(image.pixelColor(x, y)))
                ++count;
        }
    }
    return count;
}

bool isRed(QColor c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

QRect middleOf(const QWidget* widget)
{
    const int w = widget->width();
    const int h = widget->height();
    return QRect(w / 5, h / 5, 3 * w / 5, 3 * h / 5);
}
