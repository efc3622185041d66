#include "AppFixture.h"

#include "FileDialogs.h"
#include "OutlineFixtures.h"
#include "ShapeStroke.h"
#include "SketchedShape.h"
#include "Undo.h"
#include "Vandrel.h"
#include "World.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

// Two closed outlines as a drawing program saves them: an ellipse of four absolute curves, and a
// rounded rectangle drawn relatively, with an implicit lineto after the moveto, smooth curves
// and a closing z.
const char* const kTwoOutlines = R"svg(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!-- Created with a vector drawing program -->
<svg
   xmlns:svg="http://www.w3.org/2000/svg"
   xmlns="http://www.w3.org/2000/svg"
   width="800"
   height="600"
   viewBox="0 0 800 600"
   version="1.1"
   id="svg8">
  <title id="title1">Two outlines</title>
  <g
     id="layer1">
    <path
       style="fill:none;stroke:#000000;stroke-width:1px"
       d="M 100,300 C 100,272 167,250 250,250 C 333,250 400,272 400,300 C 400,328 333,350 250,350 C 167,350 100,328 100,300 Z"
       id="ellipse" />
    <path
       style="fill:none;stroke:#000000;stroke-width:1px"
       d="m 500,250 200,0 s 50,0 50,50 l 0,100 s 0,50 -50,50 l -200,0 s -50,0 -50,-50 l 0,-100 s 0,-50 50,-50 z"
       id="rounded" />
  </g>
</svg>
)svg";

// One square in the most compact form: no spaces around the letters, an exponent, a glued z.
const char* const kCompact = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400">)svg"
                             R"svg(<path d="M1000e-1,100L3e2,100,300,300,100,300z"/></svg>)svg";

// A transformed layer holding a rectangle and a path with an h command.
const char* const kUnread = R"svg(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400" viewBox="0 0 400 400">
  <g transform="translate(100,0)">
    <rect x="10" y="10" width="50" height="50"/>
    <path id="triangle" transform="scale(2)" d="M 100,100 h 200 L 300,300 L 100,300 z"/>
    <rect x="70" y="10" width="50" height="50"/>
  </g>
</svg>
)svg";

// A path without an id that is refused, one outline, and a sub-path too short to be one.
const char* const kRefusedAndShort = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
  <path d="M 0,0 L 1e39,0 L 0,100 z"/>
  <path id="square" d="M 100,100 L 300,100 L 300,300 L 100,300 z"/>
  <path id="small" d="M 10,10 L 50,10 L 50,50 z"/>
</svg>
)svg";

int count(const std::string& text, const std::string& part)
{
    int found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

// Part builds print one of "Mesh generated." and "Mesh (sphere) generated.".
int partsBuilt(const std::string& printed)
{
    return count(printed, " generated.  ");
}

class SvgImportTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        view = window->sketchView();
    }

    QString write(const char* name, const char* text)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // Ctrl+V in the 2D view, answering its dialog with `path` (empty: cancel); what it printed.
    std::string pressCtrlV(const QString& path)
    {
        testing::internal::CaptureStdout();
        {
            FileDialogAnswer answer(path);
            QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        }
        return testing::internal::GetCapturedStdout();
    }

    std::string import(const QString& path)
    {
        testing::internal::CaptureStdout();
        view->loadSVGFile(path);
        return testing::internal::GetCapturedStdout();
    }

    // Whether the box round the sketched shape's outline has these sides, within a pixel; a side
    // given as NaN is not checked (a sharp corner is rounded off when the outline is closed).
    ::testing::AssertionResult outlineSpans(double left, double top, double right, double bottom) const
    {
        if (!view->currentSketchedShape())
            return ::testing::AssertionFailure() << "no sketched shape";
        const std::vector<qglviewer::Vec>& polygon = view->currentSketchedShape()->polygon;
        double box[4] = { polygon.front().x, polygon.front().y, polygon.front().x, polygon.front().y };
        for (const qglviewer::Vec& p : polygon) {
            box[0] = std::min(box[0], p.x);
            box[1] = std::min(box[1], p.y);
            box[2] = std::max(box[2], p.x);
            box[3] = std::max(box[3], p.y);
        }
        const double expected[4] = { left, top, right, bottom };
        for (int k = 0; k < 4; ++k) {
            if (!std::isnan(expected[k]) && std::fabs(box[k] - expected[k]) > 1.0) {
                return ::testing::AssertionFailure()
                    << "the outline spans " << box[0] << " " << box[1] << " to " << box[2] << " " << box[3];
            }
        }
        return ::testing::AssertionSuccess();
    }

    QTemporaryDir dir;
    Vandrel* view = nullptr;
};

} // namespace

TEST_F(SvgImportTest, CtrlVBuildsOnePartPerClosedOutlineAndKeepsTheLastOne)
{
    const std::string printed = pressCtrlV(write("outlines.svg", kTwoOutlines));
    EXPECT_EQ(partsBuilt(printed), 2) << printed;
    // viewBox is named as not read; nothing else is.
    EXPECT_EQ(count(printed, "Not read from the SVG file: the \"viewBox\" attribute\n"), 1) << printed;

    // The view holds the rounded rectangle's outline and the stroke it was made from, which is
    // still drawing, so the view draws the stroke.
    ASSERT_NE(view->currentSketchedShape(), nullptr);
    EXPECT_TRUE(view->currentSketchedShape()->valid);
    const ShapeStroke* stroke = view->currentStroke();
    EXPECT_TRUE(stroke->drawing);
    EXPECT_EQ(stroke->points, view->currentSketchedShape()->polygon);
    EXPECT_FALSE(view->isDrawingStroke());
    EXPECT_TRUE(outlineSpans(450.0, 250.0, 750.0, 450.0));
}

TEST_F(SvgImportTest, ImportedOutlinesArePartsOfTheMainView)
{
    ASSERT_TRUE(worldShapes.empty());
    pressCtrlV(write("outlines.svg", kTwoOutlines));
    EXPECT_EQ(worldShapes.size(), 2u);
    EXPECT_EQ(undoList.size(), 2u);
    EXPECT_EQ(sketchingMode, 0);
}

TEST_F(SvgImportTest, ACompactPathIsReadAsDrawn)
{
    const std::string printed = import(write("compact.svg", kCompact));
    EXPECT_EQ(partsBuilt(printed), 1) << printed;
    EXPECT_EQ(printed.find("Not read"), std::string::npos) << printed;
    EXPECT_TRUE(outlineSpans(100.0, 100.0, 300.0, 300.0));
}

TEST_F(SvgImportTest, WhatIsNotReadIsNamedOnceAndPathsAreTakenUntransformed)
{
    const std::string printed = import(write("unread.svg", kUnread));
    EXPECT_EQ(count(printed, "Not read from the SVG file: "), 1) << printed;
    EXPECT_EQ(count(printed,
                  "Not read from the SVG file: the \"viewBox\" attribute, the \"transform\" attribute, "
                  "\"rect\" elements, the \"h\" command\n"),
        1)
        << printed;
    // The h command is skipped: the outline is the triangle of the two linetos, where the file
    // puts it before any transform.
    EXPECT_TRUE(outlineSpans(100.0, NAN, 300.0, 300.0));
}

TEST_F(SvgImportTest, ARefusedPathIsNamedAndShortSubPathsAddNothing)
{
    const std::string printed = import(write("refused.svg", kRefusedAndShort));
    EXPECT_EQ(count(printed, "SVG path number 1 refused: a coordinate beyond 1e6 in magnitude\n"), 1)
        << printed;
    EXPECT_EQ(count(printed, "refused"), 1) << printed;
    EXPECT_EQ(partsBuilt(printed), 1) << printed;
    // The square stays the sketched shape; the short last sub-path leaves the view an empty stroke.
    EXPECT_TRUE(outlineSpans(100.0, 100.0, 300.0, 300.0));
    EXPECT_EQ(view->currentStroke()->pointCount(), 0);
    EXPECT_FALSE(view->currentStroke()->drawing);
}

TEST_F(SvgImportTest, FilesThatAreNotSvgDrawingsSayWhyAndChangeNothing)
{
    auto* handed = new ShapeStroke(view);
    handed->points = OutlineFixtures::ellipse();
    view->acceptStroke(handed, mainView());
    const SketchedShape* shape = view->currentSketchedShape();
    ASSERT_NE(shape, nullptr);
    const ShapeStroke* stroke = view->currentStroke();

    struct Row {
        const char* name;
        QString path;
        const char* printed;
    };
    const Row rows[] = {
        { "no name", QString(), "Empty file name\n" },
        { "a missing file", dir.filePath("missing.svg"), "File cannot be opened\n" },
        { "broken XML", write("broken.svg", "<svg><path d=\"M 0 0\"></svg>"),
            "Error parsing the XML file!\n" },
        { "another root", write("page.svg", "<html><path d=\"M 0,0 L 300,0 L 300,300 z\"/></html>"),
            "Invalid SVG file\n" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(import(row.path), row.printed);
        EXPECT_EQ(view->currentSketchedShape(), shape);
        EXPECT_EQ(view->currentStroke(), stroke);
    }
    // The root's name is compared without regard to case.
    EXPECT_EQ(
        partsBuilt(import(write("upper.svg", "<SVG><path d=\"M 100,100 L 300,100 L 300,300 z\"/></SVG>"))),
        1);

    // Cancelling the dialog says so too.
    EXPECT_EQ(pressCtrlV(QString()), "Empty file name\n");
}
