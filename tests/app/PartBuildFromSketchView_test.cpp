/*
 * Feeds ready-made outlines to the sketch view and checks that each accepted stroke, and then a
 * retriangulation of it, adds one part to the world. Each row pairs an outline with the message
 * expected on standard output, which tells the two ways of building a mesh apart.
 */
#include "AppFixture.h"

#include "OutlineFixtures.h"
#include "PartChecks.h"
#include "Shape3d.h"
#include "ShapeStroke.h"
#include "ShapeView.h"
#include "SketchedShape.h"
#include "Undo.h"
#include "Vandrel.h"
#include "World.h"
#include "WorldView.h"

#include <string>

using PartBuildFromSketchViewTest = AppFixture;

TEST_F(PartBuildFromSketchViewTest, AnAcceptedOutlineBecomesAPartOfTheWorldInEditingMode)
{
    struct Row {
        const char* name;
        std::vector<qglviewer::Vec> outline;
        const char* printed;
    };
    const Row rows[] = {
        { "a three-armed star", OutlineFixtures::threeArmedStar(), "Mesh generated.  " },
        { "a blob", OutlineFixtures::ellipse(60.0, 58.0, 60), "Mesh (sphere) generated.  " },
    };
    Vandrel* view = window->sketchView();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Shapes and undo entries have to grow together. If the first row starts at 0 shapes it
        // ends at 2, so the second expects 3 undo entries after its stroke, which holds only if
        // the retriangulation recorded one as well.
        const size_t before = worldShapes.size();
        auto* stroke = new ShapeStroke(view);
        stroke->points = row.outline;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(view->acceptStroke(stroke, mainView()));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(row.printed), std::string::npos) << printed;
        // Stops here on failure, because the lines below use back() as the new part.
        ASSERT_EQ(worldShapes.size(), before + 1);
        EXPECT_TRUE(isWellFormedPart(*worldShapes.back()->shape));
        EXPECT_EQ(worldShapes.back()->viewer, mainView());
        EXPECT_EQ(sketchingMode, 0);
        EXPECT_EQ(mainView()->windowTitle(), "3D View (Editing mode)");
        EXPECT_EQ(undoList.size(), before + 1);
        EXPECT_FALSE(hasCurrentShape());

        // "Retriangulate" builds the same outline again into the main view.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(view->triangulate());
        EXPECT_NE(testing::internal::GetCapturedStdout().find(row.printed), std::string::npos);
        EXPECT_EQ(worldShapes.size(), before + 2);
    }
}
