/*
 * Draws a circle in the sketch view, then makes that view load four stroke files it has to refuse,
 * checking after each that the shape from the drawing is untouched. The four loads share one view
 * and one drawn shape, so a row that changed either would also upset the rows after it. The
 * refusal itself is judged by the returned bool and the captured standard output.
 */
#include "AppFixture.h"

#include "SketchedShape.h"
#include "Vandrel.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using StrokeFileLoadTest = AppFixture;

// The outline drawn in the sketch view survives every stroke file that cannot become an outline:
// one line says why, the load is not reported as done, and the analysed shape stays as it was.
TEST_F(StrokeFileLoadTest, AFileThatCannotBecomeAnOutlineKeepsTheDrawnOne)
{
    Vandrel* view = window->sketchView();
    dragAlong(view, circlePath(QPoint(400, 300), 150, 450));
    SketchedShape* drawn = view->currentSketchedShape();
    ASSERT_NE(drawn, nullptr);
    ASSERT_TRUE(drawn->valid);
    // Copied by value, because `drawn` points at the view's own shape and a load that altered its
    // polygon would show through a reference too.
    const std::vector<qglviewer::Vec> outline = drawn->polygon;
    const size_t branches = drawn->branches.size();

    struct Row {
        const char* name;
        QByteArray text;
        const char* reason;
    };
    const Row rows[] = {
        { "empty.xml", "<SketchedShape/>", "holds 0 points" },
        { "three.xml",
            "<SketchedShape><Point x=\"0\" y=\"0\" z=\"0\"/><Point x=\"9\" y=\"0\" z=\"0\"/>"
            "<Point x=\"0\" y=\"9\" z=\"0\"/></SketchedShape>",
            "holds 3 points" },
        { "bowtie.xml",
            "<SketchedShape><Point x=\"0\" y=\"0\" z=\"0\"/><Point x=\"90\" y=\"90\" z=\"0\"/>"
            "<Point x=\"90\" y=\"0\" z=\"0\"/><Point x=\"0\" y=\"90\" z=\"0\"/></SketchedShape>",
            "crosses itself" },
        { "nan.xml",
            "<SketchedShape><Point x=\"0\" y=\"0\" z=\"0\"/><Point x=\"nan\" y=\"0\" z=\"0\"/>"
            "<Point x=\"9\" y=\"9\" z=\"0\"/><Point x=\"0\" y=\"9\" z=\"0\"/></SketchedShape>",
            "invalid coordinate" },
    };
    QTemporaryDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(row.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.text);
        file.close();

        testing::internal::CaptureStdout();
        const bool loaded = view->loadStrokeFile(path);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(loaded);
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_NE(output.find(row.reason), std::string::npos) << output;
        // This has to stop the test on failure: the lines below read through `drawn`, which is
        // known to be alive only while the view still holds it.
        ASSERT_EQ(view->currentSketchedShape(), drawn);
        EXPECT_EQ(drawn->polygon.size(), outline.size());
        // Coordinates are compared exactly, since a polygon that was kept has had no arithmetic
        // done on it.
        EXPECT_TRUE(std::equal(outline.begin(), outline.end(), drawn->polygon.begin(),
            [](const qglviewer::Vec& a, const qglviewer::Vec& b) { return a.x == b.x && a.y == b.y; }));
        EXPECT_TRUE(drawn->valid);
        EXPECT_EQ(drawn->branches.size(), branches);
    }
}
