#include "AppFixture.h"

#include "OutlineFixtures.h"
#include "ShapeStroke.h"
#include "SketchedShape.h"
#include "Vandrel.h"
#include "World.h"

#include <string>

using PartBuildFromSketchViewTest = AppFixture;

TEST_F(PartBuildFromSketchViewTest, AnAcceptedOutlineIsBuiltIntoAPartAndTheWorldKeepsSketching)
{
    // Until the world holds shape views the part is built and dropped: the build's rings are
    // left for the sketch view's drawing and the world stays in sketching mode.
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
        auto* stroke = new ShapeStroke(view);
        stroke->points = row.outline;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(view->acceptStroke(stroke, mainView()));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(row.printed), std::string::npos) << printed;
        ASSERT_NE(view->currentSketchedShape(), nullptr);
        EXPECT_EQ(sketchingMode, 1);
        if (std::string(row.printed) == "Mesh generated.  ") {
            EXPECT_FALSE(view->currentSketchedShape()->ribOrigins.empty());
        }
        // "Retriangulate" builds the same outline again.
        testing::internal::CaptureStdout();
        view->triangulate();
        EXPECT_NE(testing::internal::GetCapturedStdout().find(row.printed), std::string::npos);
    }
}
