#pragma once

#include "VandrelWindow.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class QWidget;
class WorldView;

// Builds the program's real windows for one test, as start-up does (settings form, four 3D views,
// side views hidden), with the world's flags at their start values, and waits until the main
// 3D view has a GL context. Everything is torn down after the test.
class AppFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    WorldView* mainView() const;
    // The side views in construction order: along -x, along -y, along -z.
    std::vector<WorldView*> sideViews() const;
    // Key S on the main view, then lays the side views out and renders each once.
    void showSideViewsNow();

    std::unique_ptr<VandrelWindow> window;
};

// Sends a mouse event with explicit buttons and modifiers (no timing, no cursor).
void sendMouse(QWidget* widget, QEvent::Type type, QPoint position, Qt::MouseButton button,
    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A press at the first point, a move (with the button held) to every later one, and a release at
// the last.
void dragAlong(QWidget* widget, const std::vector<QPoint>& path, Qt::MouseButton button = Qt::LeftButton,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// `count` mouse positions round a circle, starting and ending at angle 0 (the last sample stops
// one step short, so the closing gap is one step).
std::vector<QPoint> circlePath(QPoint centre, int radius, int count);

// Sends a vertical wheel turn of angleDelta eighths of a degree (120 a notch) at the centre.
void sendWheel(QWidget* widget, int angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The number of pixels of the image (or of the region of it) that are not pure white.
int nonWhitePixels(const QImage& image);
int nonWhitePixels(const QImage& image, const QRect& region);
// The number of pixels of the region (clipped to the image) for which `test` holds.
int countPixels(const QImage& image, const QRect& region, const std::function<bool(QColor)>& test);
// A strong red, as the trash, the sketching hint and the highlight marker are drawn.
bool isRed(QColor c);
// The middle three fifths of a widget each way, where no overlay of a 3D view is drawn.
QRect middleOf(const QWidget* widget);
