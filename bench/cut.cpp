// Cutting a skinned part in two, as a Ctrl stroke across it in a 3D view does. The part: the
// humanoid outline at twice the fixture size, built with the ring spacing that gives about 2.5k,
// 10k and 40k vertices, its weights those of the finished skinning set-up, vertices it leaves
// without weights given the two nearest bones'. It is placed in an unshown viewer's orthographic
// camera and cut by a straight stroke across its middle, through the body between the fork of
// the legs and the arms, so that the legs come off with one loop round the hips.
//   BM_Cut       ShapeView::cutAlong as the view calls it: tracing, sides, the undo record (a copy
//                of the part), skeleton split, face transfer, both patches, normals, the new view.
//   BM_CutSteps  the cut's steps timed apart; its time is their sum, which is what BM_Cut times,
//                and its counters give each step in milliseconds: "tracing" (the loop), "sides"
//                (the flood that finds the side that leaves), "record" (the undo record's copy of
//                the part; it is dropped afterwards, untimed, as BM_Cut drops it), "split"
//                (skeleton), "transfer" (faces and weights), "patches" (laying the loop flat and
//                both grid patches, or the fans), "finish" (rest pose, garbage, normals) and "view"
//                (the new part's view, both views recentred and their display lists).
// Argument "together": both patches in one solve (Shift held at the release) or each apart.
// Counters: "vertices" of the part, "tokens" of the cut loop, "fans" 1 when the grid could not
// close the openings. The program's console lines are discarded while the benchmarks run; the
// report goes to standard error.
#include "BenchmarkMain.h"
#include "GeometryHelpers.h"
#include "PartsAtScale.h"
#include "Shape3d.h"
#include "ShapeCut.h"
#include "ShapeView.h"
#include "Undo.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/qglviewer.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

const int kTargetVertices[] = { 2500, 10000, 40000 };
const double kScale = 2.0;

// The viewer whose camera sees the cut: 1200 by 900 pixels, looking along -z, orthographic, as
// the main 3D view starts. Made once and kept for the whole run.
QGLViewer* cutViewer()
{
    static QGLViewer* viewer = nullptr;
    if (!viewer) {
        viewer = new QGLViewer;
        qglviewer::Camera& camera = *viewer->camera();
        camera.setScreenWidthAndHeight(1200, 900);
        camera.setSceneRadius(800.0);
        camera.setSceneCenter(qglviewer::Vec(0.0, 0.0, 0.0));
        camera.setUpVector(qglviewer::Vec(0.0, 1.0, 0.0), false);
        camera.setViewDirection(qglviewer::Vec(0.0, 0.0, -1.0));
        camera.setPosition(qglviewer::Vec(0.0, 0.0, 1000.0));
        camera.setType(qglviewer::Camera::ORTHOGRAPHIC);
        camera.showEntireScene();
    }
    return viewer;
}

// The skinned part of about `vertices` vertices, in sketch pixels, built once.
const Shape3d* skinnedPart(int vertices)
{
    static std::map<int, std::unique_ptr<Shape3d>> parts;
    std::unique_ptr<Shape3d>& part = parts[vertices];
    if (!part) {
        part = PartsAtScale::part(PartsAtScale::Humanoid, kScale,
            PartsAtScale::ringSpacingFor(PartsAtScale::Humanoid, kScale, vertices));
        if (part)
            part->finishSkinningSetup();
    }
    return part.get();
}

// A new view of a copy of the part, placed where it was sketched.
ShapeView* placedCopy(const Shape3d& part)
{
    return new ShapeView(new Shape3d(part), cutViewer());
}

// Across the body, 50 pixels from the centre of the outline towards the legs: the legs have
// joined by then (they fork about 105 pixels out) and the arms have not begun (about 25 out).
std::vector<qglviewer::Vec> hipStroke()
{
    std::vector<qglviewer::Vec> points;
    for (double x = 250.0; x <= 550.0; x += 5.0)
        points.emplace_back(x, 250.0, 0.0);
    return points;
}

// The segment that the view's cut starts from: the one ending at the first stroke point (from the
// second on) over the part, as picking finds it.
int firstSegmentOver(const ShapeView& view, const std::vector<qglviewer::Vec>& stroke)
{
    const ScreenProjection project = view.screenProjection();
    const TriMesh& mesh = view.shape->mesh;
    std::vector<OpenMesh::Vec3d> screen;
    for (TriMesh::VertexHandle vh : mesh.vertices())
        screen.push_back(project(mesh.point(vh)));
    for (size_t i = 1; i < stroke.size(); ++i) {
        const OpenMesh::Vec3d p(stroke[i].x, stroke[i].y, 0.0);
        for (TriMesh::FaceHandle fh : mesh.faces()) {
            OpenMesh::Vec3d c[3];
            int k = 0;
            for (TriMesh::VertexHandle vh : mesh.fv_range(fh))
                c[k++] = screen[size_t(vh.idx())];
            const float a = signedArea2d(c[0], c[1], p), b = signedArea2d(c[1], c[2], p),
                        d = signedArea2d(c[2], c[0], p);
            if ((a >= 0 && b >= 0 && d >= 0) || (a <= 0 && b <= 0 && d <= 0))
                return int(i) - 1;
        }
    }
    return 0;
}

std::vector<OpenMesh::Vec3d> asPoints(const std::vector<qglviewer::Vec>& stroke)
{
    std::vector<OpenMesh::Vec3d> points;
    for (const qglviewer::Vec& p : stroke)
        points.emplace_back(p.x, p.y, p.z);
    return points;
}

void label(benchmark::State& state, const Shape3d& part)
{
    state.SetLabel(
        "humanoid ~" + std::to_string(state.range(0)) + (state.range(1) ? ", together" : ", apart"));
    state.counters["vertices"] = double(part.mesh.n_vertices());
}

void BM_Cut(benchmark::State& state)
{
    const Shape3d* part = skinnedPart(int(state.range(0)));
    if (!part) {
        state.SkipWithError("no part");
        return;
    }
    const std::vector<qglviewer::Vec> stroke = hipStroke();
    std::vector<OpenMesh::Vec3d> loopPoints;
    int firstSegment = -1;
    for (auto _ : state) {
        state.PauseTiming();
        ShapeView* view = placedCopy(*part);
        if (firstSegment < 0)
            firstSegment = firstSegmentOver(*view, stroke);
        state.ResumeTiming();
        ShapeView* piece = view->cutAlong(stroke, firstSegment, state.range(1) != 0, loopPoints);
        state.PauseTiming();
        if (!piece) {
            state.SkipWithError("nothing was cut");
            ShapeView::destroy(view);
            break;
        }
        ShapeView::destroy(piece);
        ShapeView::destroy(view);
        clearUndoList();
        state.ResumeTiming();
    }
    label(state, *part);
    state.counters["tokens"] = double(loopPoints.size());
}

void BM_CutSteps(benchmark::State& state)
{
    const Shape3d* part = skinnedPart(int(state.range(0)));
    if (!part) {
        state.SkipWithError("no part");
        return;
    }
    const std::vector<OpenMesh::Vec3d> stroke = asPoints(hipStroke());
    int firstSegment = -1;
    const char* const names[]
        = { "tracing", "sides", "record", "split", "transfer", "patches", "finish", "view" };
    const int steps = 8;
    double total[steps] = { 0, 0, 0, 0, 0, 0, 0, 0 };
    double tokens = 0.0;
    double fans = 0.0;
    for (auto _ : state) {
        ShapeView* view = placedCopy(*part);
        if (firstSegment < 0)
            firstSegment = firstSegmentOver(*view, hipStroke());
        ShapeCut cut(view->shape, stroke, view->screenProjection());
        const qglviewer::Vec direction
            = view->final_frame.transformOf(cutViewer()->camera()->viewDirection());
        double step[steps];
        auto start = std::chrono::steady_clock::now();
        const bool traced = cut.traceLoop(firstSegment);
        step[0] = millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        const bool separates = traced && cut.findSides();
        step[1] = millisecondsSince(start);
        if (!separates) {
            state.SkipWithError("nothing to cut");
            ShapeView::destroy(view);
            break;
        }
        tokens = cut.cutLoop().tokens.size();
        start = std::chrono::steady_clock::now();
        std::unique_ptr<GeneralUndo> record(new GeneralUndo(view));
        step[2] = millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        cut.splitSkeleton();
        step[3] = millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        cut.transferFaces();
        step[4] = millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        cut.flatten(OpenMesh::Vec3d(direction.x, direction.y, direction.z).normalized());
        cut.closeOpenings(state.range(1) != 0);
        step[5] = millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        cut.finish();
        step[6] = millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        ShapeView* piece = new ShapeView(cut.releaseNewShape(), *view);
        view->recentre();
        view->updateDisplayLists();
        step[7] = millisecondsSince(start);
        fans = cut.closedByFans() ? 1.0 : 0.0;
        double sum = 0.0;
        for (int k = 0; k < steps; ++k) {
            total[k] += step[k];
            sum += step[k];
        }
        state.SetIterationTime(sum / 1000.0);
        record.reset();
        ShapeView::destroy(piece);
        ShapeView::destroy(view);
    }
    label(state, *part);
    state.counters["tokens"] = tokens;
    state.counters["fans"] = fans;
    for (int k = 0; k < steps; ++k)
        state.counters[names[k]]
            = total[k] / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

} // namespace

BENCHMARK(BM_Cut)
    ->ArgsProduct({ { kTargetVertices[0], kTargetVertices[1], kTargetVertices[2] }, { 0, 1 } })
    ->ArgNames({ "vertices", "together" })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutSteps)
    ->ArgsProduct({ { kTargetVertices[0], kTargetVertices[1], kTargetVertices[2] }, { 0, 1 } })
    ->ArgNames({ "vertices", "together" })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runBenchmarks(argc, argv);
}
