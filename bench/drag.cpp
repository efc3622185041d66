// One mouse move of a skeleton drag in a 3D view, on humanoid parts of about 2k, 5k, 10k and 20k
// vertices (the part generator's build of the humanoid fixture outline, placed in the world by
// the view, its set-up finished by the press), a hand joint dragged with Ctrl and the right
// button, the mouse going back and forth by 10 pixels:
//   BM_DragMove        the whole move event: the joint moved, the part posed (Shape3d::deform
//                      with normals), both its display lists rebuilt, the scene lists compiled;
//   BM_DragMoveNoSkin  the same with "Deform with skeleton" unticked: the skeleton list alone;
//   BM_MeshList        the mesh list rebuild on its own;
//   BM_SceneCompile    the scene lists compiled on their own.
// Argument "method": 1 linear blend, 2 dual quaternions. Needs a display with GL (run it under
// xvfb-run as the window tests are).
#include "BenchmarkMain.h"
#include "PartsAtScale.h"
#include "SettingsForm.h"
#include "Shape3d.h"
#include "ShapeView.h"
#include "TorSkeletonJoint.h"
#include "Undo.h"
#include "World.h"
#include "WorldView.h"

#include <QCheckBox>
#include <QGLViewer/camera.h>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{

const char* const kSizes[] = { "2k", "5k", "10k", "20k" };

// The 3D views share their GL objects through the application, which must know before it exists.
const bool kSharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// One shown 3D view holding one humanoid part, its hand joint pressed on with Ctrl and the right
// button; made before each benchmark run and gone after it, while the application and the
// settings form still exist.
class DragScene
{
public:
    explicit DragScene(int size)
        : view_(
            new WorldView(nullptr, qglviewer::Vec(0.0, 0.0, -1000.0), qglviewer::Vec(0.0, 1.0, 0.0), nullptr))
    {
        view_->resize(1000, 800);
        view_->show();
        if (!QTest::qWaitForWindowExposed(view_.get()))
            return;
        view_->grabFramebuffer();
        std::unique_ptr<Shape3d> shape = PartsAtScale::part(PartsAtScale::Humanoid, 1.0, PartsAtScale::humanoidRingSpacings[size]);
        if (!view_->isValid() || !shape)
            return;
        view_->addShape(shape.release());
        part_ = worldShapes.back();
        // The rightmost limb tip: a hand.
        const TorSkeletonJoint* hand = nullptr;
        for (const TorSkeletonJoint* joint : part_->shape->skeleton.joints) {
            if (joint->type == 0 && (!hand || shownAt(joint).x() > shownAt(hand).x()))
                hand = joint;
        }
        if (!hand)
            return;
        press_ = shownAt(hand);
        send(QEvent::MouseButtonPress, press_, Qt::RightButton, Qt::RightButton);
    }

    ~DragScene()
    {
        if (view_->dragInProgress())
            send(QEvent::MouseButtonRelease, press_, Qt::RightButton, Qt::NoButton);
        clearUndoList();
        clearWorld();
        sketchingMode = 1;
    }

    DragScene(const DragScene&) = delete;
    DragScene& operator=(const DragScene&) = delete;

    bool ready() const { return part_ && view_->dragInProgress(); }

    // One move, alternately 10 pixels down and back.
    void move()
    {
        down_ = !down_;
        send(QEvent::MouseMove, press_ + QPoint(0, down_ ? 10 : 0), Qt::NoButton, Qt::RightButton);
    }

    ShapeView* part() const { return part_; }

private:
    QPoint shownAt(const TorSkeletonJoint* joint) const
    {
        const OpenMesh::Vec3d& q = joint->position;
        view_->camera()->computeModelViewMatrix();
        view_->camera()->computeProjectionMatrix();
        const qglviewer::Vec p = view_->camera()->projectedCoordinatesOf(
            part_->final_frame.inverseCoordinatesOf(qglviewer::Vec(q[0], q[1], q[2])));
        return QPoint(int(std::lround(p.x)), int(std::lround(p.y)));
    }

    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(
            type, QPointF(at), QPointF(view_->mapToGlobal(at)), button, buttons, Qt::ControlModifier);
        QApplication::sendEvent(view_.get(), &event);
    }

    std::unique_ptr<WorldView> view_;
    ShapeView* part_ = nullptr;
    QPoint press_;
    bool down_ = false;
};

std::unique_ptr<DragScene> scene;

void setUpScene(const benchmark::State& state)
{
    scene = std::make_unique<DragScene>(static_cast<int>(state.range(1)));
}

void tearDownScene(const benchmark::State&)
{
    scene.reset();
}

bool ready(benchmark::State& state)
{
    if (scene && scene->ready())
        return true;
    state.SkipWithError("no GL view or no part");
    return false;
}

void describe(benchmark::State& state, const char* method)
{
    state.SetLabel(std::string(kSizes[state.range(1)]) + method);
    state.counters["vertices"] = static_cast<double>(scene->part()->shape->mesh.n_vertices());
}

void chooseMethod(int method)
{
    (method == 1 ? settingsForm->lbs_radioButton : settingsForm->dqs_radioButton)->setChecked(true);
}

void BM_DragMove(benchmark::State& state)
{
    if (!ready(state))
        return;
    chooseMethod(static_cast<int>(state.range(0)));
    settingsForm->deformWithSkelCheckBox->setChecked(true);
    scene->move();
    for (auto _ : state)
        scene->move();
    describe(state, state.range(0) == 1 ? " linear blend" : " dual quaternions");
}

void BM_DragMoveNoSkin(benchmark::State& state)
{
    if (!ready(state))
        return;
    settingsForm->deformWithSkelCheckBox->setChecked(false);
    scene->move();
    for (auto _ : state)
        scene->move();
    settingsForm->deformWithSkelCheckBox->setChecked(true);
    describe(state, " skeleton only");
}

void BM_MeshList(benchmark::State& state)
{
    if (!ready(state))
        return;
    ShapeView* part = scene->part();
    for (auto _ : state)
        part->buildMeshList();
    describe(state, "");
}

void BM_SceneCompile(benchmark::State& state)
{
    if (!ready(state))
        return;
    for (auto _ : state)
        WorldView::compileSceneLists();
    describe(state, "");
}

void sizes(benchmark::internal::Benchmark* benchmark, std::initializer_list<int64_t> methods)
{
    benchmark->ArgsProduct({ methods, { 0, 1, 2, 3 } })
        ->ArgNames({ "method", "size" })
        ->Setup(setUpScene)
        ->Teardown(tearDownScene)
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DragMove)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, { 1, 2 }); });
BENCHMARK(BM_MeshList)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, { 0 }); });
BENCHMARK(BM_SceneCompile)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, { 0 }); });
BENCHMARK(BM_DragMoveNoSkin)->Apply([](benchmark::internal::Benchmark* b) { sizes(b, { 0 }); });

} // namespace

int main(int argc, char** argv)
{
    return kSharedContexts ? runBenchmarks(argc, argv) : 1;
}
