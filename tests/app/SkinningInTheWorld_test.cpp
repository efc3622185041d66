#include "AppFixture.h"

#include "OutlineFixtures.h"
#include "SettingsForm.h"
#include "Shape3d.h"
#include "ShapeView.h"
#include "World.h"
#include "WorldFixtures.h"
#include "WorldView.h"
#include "WeightChecks.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

class SkinningInTheWorldTest : public AppFixture
{
protected:
    ShapeView* sketch(const std::vector<qglviewer::Vec>& outline)
    {
        ShapeView* part = sketchPart(mainView(), outline);
        EXPECT_NE(part, nullptr);
        return part;
    }

    // A click on the part in the main view makes it the current shape.
    void click(const ShapeView* part)
    {
        clickPart(mainView(), part);
        ASSERT_TRUE(hasCurrentShape());
        ASSERT_EQ(*currentShape, part);
    }

    template <typename Action> static std::string printed(Action action)
    {
        testing::internal::CaptureStdout();
        action();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    static bool contains(const std::string& text, const char* part)
    {
        return text.find(part) != std::string::npos;
    }
};

// The number after the last "Maximum difference between skinnings: ", or NaN when none.
double lastDifference(const std::string& text)
{
    const std::string label = "Maximum difference between skinnings: ";
    const size_t at = text.rfind(label);
    if (at == std::string::npos)
        return NAN;
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

} // namespace

TEST_F(SkinningInTheWorldTest, APartsWeightsAreSolvedWhenItIsCopiedOrBoundAndShownByBone)
{
    ShapeView* part = sketch(OutlineFixtures::humanoid());
    ASSERT_NE(part, nullptr);
    ASSERT_GE(part->shape->skeleton.bones.size(), 2u);
    click(part);

    // Ctrl+C finishes the set-up with the optimised solve; the copy takes its weights.
    const std::string copied = printed([&] { QTest::keyClick(mainView(), Qt::Key_C, Qt::ControlModifier); });
    EXPECT_TRUE(contains(copied, "building the kd tree")) << copied;
    EXPECT_TRUE(contains(copied, "Optimized skinning done in : ")) << copied;
    ASSERT_EQ(worldShapes.size(), 2u);
    for (const ShapeView* view : worldShapes) {
        EXPECT_TRUE(view->shape->skinningSetupFinished);
        EXPECT_TRUE(hasValidWeights(*view->shape, true, 1e-9));
    }

    // "Skinning Weights" binds the current part by the complete solve and ticks "Deform with
    // skeleton".
    settingsForm->deformWithSkelCheckBox->setChecked(false);
    const std::string bound = printed([&] { settingsForm->skinningweightButton->click(); });
    EXPECT_TRUE(contains(bound, "Complete skinning done in : ")) << bound;
    EXPECT_TRUE(settingsForm->deformWithSkelCheckBox->isChecked());
    EXPECT_TRUE(hasValidWeights(*part->shape, true, 1e-9));

    // Compared twice: the second solve of the same part differs from the first by rounding only,
    // and the box is unticked after each comparison.
    std::string compared;
    for (int press = 0; press < 2; ++press) {
        settingsForm->compareSkinningCheckBox->setChecked(true);
        compared = printed([&] { settingsForm->skinningweightButton->click(); });
        EXPECT_FALSE(settingsForm->compareSkinningCheckBox->isChecked());
    }
    EXPECT_LT(lastDifference(compared), 1e-9) << compared;

    // Drawn directly, "Point weight" colours the part by the weights of the bone in "Bone index".
    settingsForm->displayListCheckBox->setChecked(false);
    settingsForm->pointWeightCheckBox->setChecked(true);
    settingsForm->boneIndexspinBox->setValue(0);
    const QImage first = mainView()->grabFramebuffer();
    settingsForm->boneIndexspinBox->setValue(1);
    const QImage second = mainView()->grabFramebuffer();
    EXPECT_NE(first, second);
}

TEST_F(SkinningInTheWorldTest, CopyingASpherePartLeavesItWholeWithoutAFailure)
{
    ShapeView* part = sketch(OutlineFixtures::ellipse(60.0, 58.0, 60));
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(part->shape->skeleton.bones.empty());
    const size_t vertices = part->shape->mesh.n_vertices();
    click(part);

    const std::string copied = printed([&] { QTest::keyClick(mainView(), Qt::Key_C); });
    EXPECT_FALSE(contains(copied, "failed")) << copied;
    ASSERT_EQ(worldShapes.size(), 2u);
    for (const ShapeView* view : worldShapes) {
        EXPECT_EQ(view->shape->mesh.n_vertices(), vertices);
        EXPECT_TRUE(hasValidWeights(*view->shape));
    }
}
