#include "AppFixture.h"

#include "WorldView.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using WorldViewSnapshotTest = AppFixture;

TEST_F(WorldViewSnapshotTest, KeyHSavesNumberedPngsThatOpen)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    WorldView* view = mainView();
    view->setSnapshotFileName(directory.filePath("snapshot"));
    // A failed snapshot says so in a modal box; close it rather than wait for the test's timeout.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    closer.start(500);

    QTest::keyClick(view, Qt::Key_H);
    QTest::keyClick(view, Qt::Key_H);

    const QStringList saved = QDir(directory.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(saved.join(' ').toStdString(), "snapshot-0000.png snapshot-0001.png");
    for (const QString& name : saved) {
        SCOPED_TRACE(name.toStdString());
        QImage image;
        ASSERT_TRUE(image.load(directory.filePath(name), "PNG"));
        EXPECT_EQ(image.size(), view->size() * view->devicePixelRatioF());
        // The ground grid, seen edge on, is in the picture.
        EXPECT_GT(nonWhitePixels(image), view->width() / 2);
    }
}
