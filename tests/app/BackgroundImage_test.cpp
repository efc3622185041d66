#include "AppFixture.h"

#include "BackgroundImage.h"
#include "FileDialogs.h"
#include "Vandrel.h"
#include "WorldView.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <string>

namespace
{

// Collects the warnings issued while it lives.
class WarningLog
{
public:
    WarningLog()
    {
        current = this;
        previous = qInstallMessageHandler(record);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }

    int count(const QString& start) const
    {
        int found = 0;
        for (const QString& message : messages)
            found += message.startsWith(start) ? 1 : 0;
        return found;
    }

    // The warnings of background loading (the platform may add its own).
    int backgroundWarnings() const
    {
        return count(QStringLiteral("Loading ")) + count(QStringLiteral("Unable to load"))
            + count(QStringLiteral("Image "));
    }

    QStringList messages;

private:
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg && current)
            current->messages.append(message);
    }

    static WarningLog* current;
    QtMessageHandler previous = nullptr;
};

WarningLog* WarningLog::current = nullptr;

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3
        && std::abs(qBlue(a) - qBlue(b)) <= 3;
}

// Pixels of the image within the rectangle that have the colour.
int pixelsOf(const QImage& image, QRgb colour, const QRect& area)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int found = 0;
    const QRect inside = area.intersected(rgb.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            found += near(rgb.pixel(x, y), colour) ? 1 : 0;
    }
    return found;
}

// The box round the pixels of the colour.
QRect boxOf(const QImage& image, QRgb colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (near(rgb.pixel(x, y), colour))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

TEST(BackgroundImage, IsPaddedToPowersOfTwoWithThePictureAtTheTopLeft)
{
    struct Row {
        int width;
        int height;
        int textureWidth;
        int textureHeight;
    };
    const Row rows[] = {
        { 1, 1, 1, 1 },
        { 2, 1, 2, 1 },
        { 3, 2, 4, 2 },
        { 100, 3, 128, 4 },
        { 256, 256, 256, 256 },
        { 257, 100, 512, 128 },
        { 1, 1000, 1, 1024 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        EXPECT_EQ(backgroundTextureSize(row.width), row.textureWidth);
        EXPECT_EQ(backgroundTextureSize(row.height), row.textureHeight);
        QImage picture(row.width, row.height, QImage::Format_RGB32);
        picture.fill(kRed);
        WarningLog warnings;
        const PaddedBackground padded = padBackgroundImage(picture, 4096);
        ASSERT_EQ(padded.image.size(), QSize(row.textureWidth, row.textureHeight));
        const bool resized = row.textureWidth != row.width || row.textureHeight != row.height;
        EXPECT_EQ(warnings.count(QStringLiteral("Image size set to %1x%2 pixels")
                                     .arg(row.textureWidth)
                                     .arg(row.textureHeight)),
            resized ? 1 : 0);
        EXPECT_EQ(warnings.count(QStringLiteral("Image size set to")), resized ? 1 : 0);
        EXPECT_FLOAT_EQ(padded.texU, float(row.width) / float(row.textureWidth));
        EXPECT_FLOAT_EQ(padded.texV, float(row.height) / float(row.textureHeight));
        EXPECT_FLOAT_EQ(padded.aspect, float(row.width) / float(row.height));
        EXPECT_EQ(padded.image.pixel(row.width - 1, row.height - 1), picture.pixel(0, 0));
        if (resized) {
            EXPECT_EQ(padded.image.pixel(row.textureWidth - 1, row.textureHeight - 1), qRgba(0, 0, 0, 0));
        }
    }
}

TEST(BackgroundImage, APictureLargerThanTheLargestTextureIsScaledDownKeepingItsAspect)
{
    QImage picture(300, 100, QImage::Format_RGB32);
    picture.fill(kBlue);
    WarningLog warnings;
    const PaddedBackground padded = padBackgroundImage(picture, 128);
    EXPECT_EQ(padded.image.size(), QSize(128, 64));
    EXPECT_EQ(warnings.count(QStringLiteral("Image scaled down to 128x42 pixels")), 1);
    EXPECT_EQ(warnings.count(QStringLiteral("Image size set to 128x64 pixels")), 1);
    EXPECT_NEAR(padded.aspect, 3.0, 0.05);
    EXPECT_FLOAT_EQ(padded.texU, 1.0f);
    EXPECT_FLOAT_EQ(padded.texV, 42.0f / 64.0f);
}

TEST(BackgroundImage, TheQuadOfA3DViewKeepsTheAspectAndIsCentred)
{
    struct Row {
        int width;
        int height;
        float aspect;
        BackgroundQuad quad;
    };
    const Row rows[] = {
        { 800, 400, 1.0f, { 200, 0, 600, 400 } },
        { 400, 800, 1.0f, { 0, 200, 400, 600 } },
        { 800, 400, 2.0f, { 0, 0, 800, 400 } },
        { 100, 100, 0.5f, { 25, 0, 75, 100 } },
        { 801, 400, 1.0f, { 200, 0, 601, 400 } },
        { 300, 100, 4.0f, { 0, 12, 300, 88 } },
        { 0, 400, 1.0f, { 0, 0, 0, 0 } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height) + " at "
            + std::to_string(row.aspect));
        const BackgroundQuad quad = backgroundQuad(row.width, row.height, row.aspect);
        EXPECT_EQ(quad.left, row.quad.left);
        EXPECT_EQ(quad.bottom, row.quad.bottom);
        EXPECT_EQ(quad.right, row.quad.right);
        EXPECT_EQ(quad.top, row.quad.top);
    }
}

namespace
{

// Both views shown at a working size, and a picture file: red above blue, 90 by 60 pixels, so
// that it is padded to 128 by 64.
class BackgroundViewTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        window->showNormal();
        window->resize(900, 700);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
        QImage picture(90, 60, QImage::Format_RGB32);
        picture.fill(kBlue);
        QPainter(&picture).fillRect(0, 0, 90, 30, QColor(kRed));
        picturePath = dir.filePath("picture.png");
        ASSERT_TRUE(picture.save(picturePath));
        brokenPath = dir.filePath("broken.png");
        QFile broken(brokenPath);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not an image at all");
    }

    QTemporaryDir dir;
    QString picturePath;
    QString brokenPath;
};

} // namespace

TEST_F(BackgroundViewTest, CtrlGShowsThePictureBehindA3DViewAtItsAspectAndGHidesIt)
{
    WorldView* view = mainView();
    const QImage before = view->grabFramebuffer();
    EXPECT_EQ(boxOf(before, kRed), QRect());

    WarningLog warnings;
    {
        FileDialogAnswer answer(picturePath);
        QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    }
    EXPECT_TRUE(view->isBackgroundVisible());
    EXPECT_EQ(warnings.count(QStringLiteral("Loading ") + picturePath + QStringLiteral(", 90x60 pixels")), 1);
    EXPECT_EQ(warnings.count(QStringLiteral("Image size set to 128x64 pixels")), 1);

    // The picture fills the quad of its aspect, red on top, and nothing of the padding shows.
    // Linear filtering blurs each edge by up to one texel of the magnified picture.
    const QImage shown = view->grabFramebuffer();
    const BackgroundQuad quad = backgroundQuad(shown.width(), shown.height(), 1.5f);
    const QRect expected(
        quad.left, shown.height() - quad.top, quad.right - quad.left, quad.top - quad.bottom);
    const int texel = expected.width() / 90 + 1;
    const QRect red = boxOf(shown, kRed);
    const QRect blue = boxOf(shown, kBlue);
    EXPECT_NEAR(red.left(), expected.left(), texel);
    EXPECT_NEAR(red.right(), expected.right(), texel);
    EXPECT_NEAR(red.top(), expected.top(), texel);
    EXPECT_NEAR(blue.bottom(), expected.bottom(), texel);
    EXPECT_NEAR(red.bottom() + 1, blue.top(), texel);
    EXPECT_GT(pixelsOf(shown, kRed, expected), expected.width() * expected.height() * 4 / 10);
    EXPECT_GT(pixelsOf(shown, kBlue, expected), expected.width() * expected.height() * 4 / 10);
    EXPECT_EQ(pixelsOf(shown, kRed, QRect(0, 0, expected.left() - texel, shown.height())), 0);
    EXPECT_EQ(pixelsOf(shown, qRgb(0, 0, 0), expected), 0);

    QTest::keyClick(view, Qt::Key_G);
    EXPECT_FALSE(view->isBackgroundVisible());
    EXPECT_EQ(view->grabFramebuffer(), before);

    // An unreadable file warns and changes nothing: the old picture is kept, hidden as it was.
    {
        FileDialogAnswer answer(brokenPath);
        QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    }
    EXPECT_EQ(warnings.count(QStringLiteral("Unable to load file, unsupported file format")), 1);
    EXPECT_FALSE(view->isBackgroundVisible());
    EXPECT_EQ(view->grabFramebuffer(), before);
    // A cancelled dialog changes nothing and says nothing.
    const int warned = warnings.backgroundWarnings();
    {
        FileDialogAnswer answer { QString() };
        QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    }
    EXPECT_EQ(warnings.backgroundWarnings(), warned);
    QTest::keyClick(view, Qt::Key_G);
    EXPECT_EQ(view->grabFramebuffer(), shown);

    // Each view has its own background.
    showSideViewsNow();
    EXPECT_EQ(boxOf(sideViews()[0]->grabFramebuffer(), kRed), QRect());
}

TEST_F(BackgroundViewTest, CtrlBStretchesThePictureOverThe2DViewAndBHidesIt)
{
    Vandrel* view = window->sketchView();
    const QImage before = view->grabFramebuffer();

    {
        FileDialogAnswer answer(picturePath);
        QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
    }
    EXPECT_TRUE(view->isBackgroundVisible());
    const QImage shown = view->grabFramebuffer();
    const int w = shown.width();
    const int h = shown.height();
    // Stretched over the whole view, red on top (edges blurred by up to a texel).
    const int texel = w / 90 + 1;
    const QRect red = boxOf(shown, kRed);
    const QRect blue = boxOf(shown, kBlue);
    EXPECT_LE(red.left(), texel);
    EXPECT_LE(red.top(), texel);
    EXPECT_GE(red.right(), w - 1 - texel);
    EXPECT_GE(blue.right(), w - 1 - texel);
    EXPECT_GE(blue.bottom(), h - 1 - texel);
    EXPECT_NEAR(red.bottom() + 1, h / 2, texel);
    EXPECT_GT(pixelsOf(shown, kRed, QRect(0, 0, w, h / 2)), w * h / 2 * 8 / 10);
    EXPECT_GT(pixelsOf(shown, kBlue, QRect(0, h / 2, w, h - h / 2)), w * h / 2 * 8 / 10);

    QTest::keyClick(view, Qt::Key_B);
    EXPECT_FALSE(view->isBackgroundVisible());
    EXPECT_EQ(view->grabFramebuffer(), before);

    EXPECT_FALSE(view->loadBackgroundImageFile(brokenPath));
    EXPECT_FALSE(view->isBackgroundVisible());
    QTest::keyClick(view, Qt::Key_B);
    EXPECT_EQ(view->grabFramebuffer(), shown);
}
