/*
 * Checks the skinning solve, which gives each vertex its weights for the bones from the nearest
 * visible bones and a smoothing over the mesh. Some tests go through Shape3d with bindSkin or
 * finishSkinningSetup; others fill a SkinningSolver by hand, first the vertex records with
 * findNearestBones, then the bones, then solve, to choose a route or a part of the mesh. The
 * settings form is shared state: the solve reads its smoothing and check boxes and unticks the
 * comparison box after a comparison. What the solver prints is captured and used as evidence of
 * the route taken.
 */
#include "GeometryHelpers.h"
#include "LeastSquares.h"
#include "OutlineFixtures.h"
#include "PartChecks.h"
#include "SettingsFixture.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "SketchedShape.h"
#include "Skinning.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "WeightChecks.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{

TriMesh::VertexHandle vertex(size_t i)
{
    return TriMesh::VertexHandle(static_cast<int>(i));
}

// Refers to the map inside the mesh, so it shows later solves too and must not outlive the shape.
// Copy the weights to keep an earlier state.
const SkinningWeights& weightsOf(const Shape3d& shape, size_t i)
{
    return shape.mesh.property(shape.skinningWeightsHandle, vertex(i));
}

// Runs `action`, returning what it printed.
template <typename Action> std::string printed(Action action)
{
    // Only one capture of standard output can be active at a time, so an action must not call this
    // function again, directly or through a helper such as builtPart.
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The shape's bones ordered by where their ends are, so that two builds of one shape list theirs
// alike (the set order follows the addresses).
std::vector<TorSkeletonBone*> bonesByPlace(const Shape3d& shape)
{
    std::vector<TorSkeletonBone*> bones(shape.skeleton.bones.begin(), shape.skeleton.bones.end());
    // Compares the six end coordinates in order. The tube's bones, from height 0 to 2 and from 2
    // to 4, differ first in the third number. Since the current positions are used, two shapes
    // have to be in the same pose to be matched.
    auto key = [](const TorSkeletonBone* bone) {
        const OpenMesh::Vec3d& a = bone->joint0->position;
        const OpenMesh::Vec3d& b = bone->joint1->position;
        return std::make_tuple(a[0], a[1], a[2], b[0], b[1], b[2]);
    };
    std::sort(bones.begin(), bones.end(),
        [&](const TorSkeletonBone* x, const TorSkeletonBone* y) { return key(x) < key(y); });
    return bones;
}

// The largest difference between the weights of two shapes of the same build.
double largestDifference(const Shape3d& a, const Shape3d& b)
{
    // Both shapes need the same vertex numbering and the same number of bones, as the vertices and
    // bones of b are reached with the indices of a. A bone without an entry counts as weight 0, so
    // maps with different keys can still be compared.
    const std::vector<TorSkeletonBone*> bonesA = bonesByPlace(a);
    const std::vector<TorSkeletonBone*> bonesB = bonesByPlace(b);
    double largest = 0.0;
    for (size_t i = 0; i < a.mesh.n_vertices(); ++i) {
        for (size_t j = 0; j < bonesA.size(); ++j)
            largest = std::max(largest,
                std::fabs(a.skinningWeight(static_cast<int>(i), bonesA[j])
                    - b.skinningWeight(static_cast<int>(i), bonesB[j])));
    }
    return largest;
}

// The tube's bones replaced by one bone outside it, beside its +x side: the vertices of the -x
// side have that bone nearest, behind the tube's own wall.
void moveBoneOutside(TubeFixture& tube)
{
    // Deleting the joints also leaves the skeleton without its old bones, so the pointers in
    // tube.bones are replaced below.
    for (TorSkeletonJoint* joint : tube.joints)
        delete joint;
    TorSkeleton& skeleton = tube.shape->skeleton;
    // The new bone stands at x = 0.8, parallel to the axis of a tube of radius 0.5: 0.3 from the
    // near wall and 1.3 from the far one.
    TorSkeletonJoint* a = new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(0.8, 0.0, 0.0), 0, -1);
    TorSkeletonJoint* b = new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(0.8, 0.0, 4.0), 0, -1);
    tube.bones[0] = new TorSkeletonBone(&skeleton, a, b, 0);
    tube.bones[1] = nullptr;
    // The unused places are set to null so that no pointer to a deleted joint stays behind. Code
    // that walks these arrays afterwards has to allow for the nulls.
    tube.joints = { a, b, nullptr };
    skeleton.setRestPose();
    // The old maps are keyed by bones that no longer exist, so they are emptied before a solve can
    // meet them.
    for (size_t i = 0; i < tube.shape->mesh.n_vertices(); ++i)
        tube.shape->mesh.property(tube.shape->skinningWeightsHandle, vertex(i)).clear();
}

// A part built from an outline fixture with automatic skinning, its set-up still open.
std::unique_ptr<Shape3d> builtPart(const std::vector<qglviewer::Vec>& outline)
{
    // Gives null when the outline cannot be analysed, which callers have to check before they use
    // the part.
    std::unique_ptr<SketchedShape> sketch = analysedOutline(outline);
    if (!sketch)
        return nullptr;
    std::unique_ptr<Shape3d> part;
    printed([&] { part.reset(sketch->buildShape3d()); });
    return part;
}

class SkinningTest : public ::testing::Test
{
protected:
    // Made anew for each test, so a changed spin box or check box does not reach the next test.
    // Within one test a change stays until it is set back.
    ScopedSettingsForm settings;
};

TEST_F(SkinningTest, CompleteSkinningOfATubeRampsFromOneBoneToTheOther)
{
    // Nine rings of eight vertices and two cap centres make 9 * 8 + 2 = 74 vertices, the number
    // expected in the output below. The cap centres are vertices 72 and 73.
    TubeFixture tube = makeCappedTube(SkinState::NotSkinned, 9, 8);
    Shape3d& shape = *tube.shape;
    const std::string output = printed([&] { shape.bindSkin(); });
    EXPECT_TRUE(contains(output, "building the kd tree\n")) << output;
    EXPECT_TRUE(contains(output, "Vertices involved in skinning74\n")) << output;
    EXPECT_TRUE(contains(output, "Bones involved in skinning2\n")) << output;
    EXPECT_TRUE(contains(output, "Complete skinning done in : ")) << output;
    EXPECT_TRUE(hasValidWeights(shape, true));

    // Along the tube the second bone's weight grows from the first ring to the last.
    double previous = -1.0;
    for (int ring = 0; ring < 9; ++ring) {
        const double w = shape.skinningWeight(ring * 8, tube.bones[1]);
        EXPECT_GT(w, previous) << "ring " << ring;
        previous = w;
        // The tube is regular around its axis, so all eight vertices of a ring must agree with the
        // first.
        for (int k = 1; k < 8; ++k)
            EXPECT_NEAR(w, shape.skinningWeight(ring * 8 + k, tube.bones[1]), 1e-9) << "ring " << ring;
    }
    // The end rings are not expected to reach 1, because smoothing mixes in a little of the other
    // bone.
    EXPECT_GT(shape.skinningWeight(0, tube.bones[0]), 0.9);
    EXPECT_LT(shape.skinningWeight(0, tube.bones[1]), 0.1);
    EXPECT_GT(shape.skinningWeight(8 * 8, tube.bones[1]), 0.9);
    // The middle ring is as near to both bones: they share it.
    EXPECT_NEAR(0.5, shape.skinningWeight(4 * 8, tube.bones[0]), 1e-9);

    // The cap centres lie on the bones' ends: each takes its bone alone.
    EXPECT_NEAR(1.0, shape.skinningWeight(72, tube.bones[0]), 1e-12);
    EXPECT_EQ(0.0, shape.skinningWeight(72, tube.bones[1]));
    EXPECT_NEAR(1.0, shape.skinningWeight(73, tube.bones[1]), 1e-12);
    EXPECT_EQ(0.0, shape.skinningWeight(73, tube.bones[0]));
}

TEST_F(SkinningTest, AVertexAHairOffItsBoneIsSolvedLikeOneOnIt)
{
    // A cap centre 1e-16 to 1e-9 off its bone had a heat of 1 / r² that made the factorisation
    // refuse the whole solve as singular, keeping every weight as it was.
    for (double offset : { 1e-16, 1e-12, 1e-9 }) {
        TubeFixture tube = makeCappedTube(SkinState::NotSkinned, 9, 8);
        Shape3d& shape = *tube.shape;
        // Vertex 72 is the cap centre on the first bone's end. Taken as it is, 1 / r² for these
        // three offsets would be 1e32, 1e24 and 1e18.
        shape.mesh.point(vertex(72)) += OpenMesh::Vec3d(offset, 0.0, 0.0);
        const std::string output = printed([&] { shape.bindSkin(); });
        EXPECT_FALSE(contains(output, "Skinning failed")) << offset << ": " << output;
        EXPECT_TRUE(hasValidWeights(shape, true)) << offset;
        EXPECT_NEAR(1.0, shape.skinningWeight(72, tube.bones[0]), 1e-9) << offset;
    }
}

TEST_F(SkinningTest, NearestBonesAreTheVisibleOnesWithinTheNearestDistance)
{
    TubeFixture tube = makeCappedTube(SkinState::NotSkinned, 5, 6);
    Shape3d& shape = *tube.shape;
    // Held by pointer because building the solver prints: it has to be made inside the captured
    // action and still live afterwards.
    std::unique_ptr<SkinningSolver> solver;
    printed([&] { solver.reset(new SkinningSolver(&shape)); });
    struct Row {
        const char* name;
        int vertex;
        double radius;
        std::vector<TorSkeletonBone*> bones;
    };
    // With six vertices to a ring, vertex 12 starts the middle ring, 25 is in the last ring (24 to
    // 29) and 30 is the first cap centre.
    const Row rows[] = {
        { "first ring", 0, 0.5, { tube.bones[0] } },
        { "middle ring, both bones as near", 12, 0.5, { tube.bones[0], tube.bones[1] } },
        { "last ring", 25, 0.5, { tube.bones[1] } },
        { "cap centre on the bone", 30, 0.0, { tube.bones[0] } },
    };
    for (const Row& row : rows) {
        StraightVertexInfo record;
        solver->findNearestBones(row.vertex, record);
        EXPECT_NEAR(row.radius, record.radius, 1e-12) << row.name;
        // Compared as sets, since bones at the same distance have no order between them. The
        // middle ring must give both bones, not whichever was met first.
        EXPECT_EQ(QSet<TorSkeletonBone*>(row.bones.begin(), row.bones.end()), record.bones) << row.name;
    }
}

TEST_F(SkinningTest, BoneBehindTheSurfaceGivesNoHeat)
{
    TubeFixture tube = makeCappedTube(SkinState::NotSkinned, 5, 6);
    moveBoneOutside(tube);
    Shape3d& shape = *tube.shape;
    std::unique_ptr<SkinningSolver> solver;
    printed([&] { solver.reset(new SkinningSolver(&shape)); });
    // Vertex 3 of the first ring sits at (-0.5, 0, 0): the tube lies between it and the bone.
    StraightVertexInfo behind;
    solver->findNearestBones(3, behind);
    // 0.8 + 0.5 = 1.3 is the distance to the hidden bone. It is recorded even though the wall
    // hides the bone and the set stays empty.
    EXPECT_NEAR(1.3, behind.radius, 1e-12);
    EXPECT_TRUE(behind.bones.isEmpty());
    StraightVertexInfo facing;
    solver->findNearestBones(0, facing);
    // On the near side nothing is in between: 0.8 - 0.5 = 0.3.
    EXPECT_NEAR(0.3, facing.radius, 1e-12);
    EXPECT_EQ(QSet<TorSkeletonBone*>({ tube.bones[0] }), facing.bones);

    // The blind vertices take their weight from their neighbours.
    printed([&] { completeSkinning(&shape); });
    EXPECT_TRUE(hasValidWeights(shape, true));
}

TEST_F(SkinningTest, FailedSolveKeepsEveryWeightAndSaysWhy)
{
    struct Row {
        const char* name;
        bool bonesBehindWall;
        double smoothing;
        // The message that must appear. An empty string means that nothing at all may be printed.
        const char* line;
    };
    const Row rows[] = {
        { "blind vertices without smoothing", true, 0.0, "Skinning failed: the system is singular\n" },
        { "no bones", false, 1.0, "" },
    };
    for (const Row& row : rows) {
        TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, 5, 6);
        Shape3d& shape = *tube.shape;
        if (row.bonesBehindWall) {
            moveBoneOutside(tube);
            // 0.75 alone does not add up to 1, so a normalisation run after the failed solve would
            // change it and be noticed.
            for (size_t i = 0; i < shape.mesh.n_vertices(); ++i)
                shape.mesh.property(shape.skinningWeightsHandle, vertex(i)) = { { tube.bones[0], 0.75 } };
        } else {
            // Without joints there are no bones left either. The weights are emptied next because
            // their keys have been deleted.
            for (TorSkeletonJoint* joint : tube.joints)
                delete joint;
            for (size_t i = 0; i < shape.mesh.n_vertices(); ++i)
                shape.mesh.property(shape.skinningWeightsHandle, vertex(i)).clear();
        }
        // With smoothing 0 a vertex that sees no bone has neither heat nor a tie to its
        // neighbours. Nothing determines its weight, and the system is singular.
        settings.form().skinSmoothSpinBox->setValue(row.smoothing);
        // A successful comparison unticks this box, so finding it still ticked shows that the
        // failed solve did not get that far.
        settings.form().compareSkinningCheckBox->setChecked(true);
        // Taken after the weights were prepared and right before the solve, so the comparison
        // covers just what the solve did.
        const std::vector<SkinningWeights> before = allWeights(shape);
        const std::string output = printed([&] { completeSkinning(&shape); });
        EXPECT_EQ(before, allWeights(shape)) << row.name;
        EXPECT_TRUE(settings.form().compareSkinningCheckBox->isChecked()) << row.name;
        EXPECT_FALSE(contains(output, "done in : ")) << row.name << ": " << output;
        if (*row.line)
            EXPECT_TRUE(contains(output, row.line)) << row.name << ": " << output;
        else
            EXPECT_EQ("", output) << row.name;
    }
}

TEST_F(SkinningTest, ComparisonPrintsTheLargestChangeAndUnticksTheBox)
{
    TubeFixture tube = makeCappedTube(SkinState::NotSkinned, 7, 8);
    Shape3d& shape = *tube.shape;
    QCheckBox* box = settings.form().compareSkinningCheckBox;
    // Counts changes of the box: one when the test ticks it and one when the solve unticks it,
    // hence 2 below.
    QSignalSpy toggled(box, &QCheckBox::toggled);

    // The fixture's ramp weights differ from the solved ones.
    box->setChecked(true);
    std::string output = printed([&] { shape.bindSkin(); });
    const std::string label = "Maximum difference between skinnings: ";
    size_t at = output.find(label);
    // Stops the test if the label is absent, since the number is read from the position just
    // behind it.
    ASSERT_NE(std::string::npos, at) << output;
    EXPECT_GT(std::stod(output.substr(at + label.size())), 1e-3);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(2, toggled.count());

    // Unticked: no comparison.
    output = printed([&] { shape.bindSkin(); });
    // The weights are solved again here but not compared. The third solve then has the same input
    // as this one, so its largest change must be practically zero.
    EXPECT_FALSE(contains(output, label)) << output;

    // Nothing changed since: the same weights again.
    box->setChecked(true);
    output = printed([&] { shape.bindSkin(); });
    at = output.find(label);
    ASSERT_NE(std::string::npos, at) << output;
    EXPECT_LT(std::stod(output.substr(at + label.size())), 1e-9);
    EXPECT_FALSE(box->isChecked());
}

TEST_F(SkinningTest, SmoothingSpreadsTheWeightsFurtherFromTheBones)
{
    double firstRing[2] = { 0.0, 0.0 };
    const double factors[2] = { 1.0, 10.0 };
    for (int f = 0; f < 2; ++f) {
        TubeFixture tube = makeCappedTube(SkinState::NotSkinned, 9, 8);
        settings.form().skinSmoothSpinBox->setValue(factors[f]);
        printed([&] { tube.shape->bindSkin(); });
        EXPECT_TRUE(hasValidWeights(*tube.shape, true));
        // The first ring's weight for the far bone. It can only come through smoothing, so a
        // factor of 10 must make it larger than a factor of 1.
        firstRing[f] = tube.shape->skinningWeight(0, tube.bones[1]);
    }
    EXPECT_GT(firstRing[1], firstRing[0]);
}

// The complete solve, run by hand so that the route can be chosen and seen.
SkinningSolver::Timings solveEveryVertex(Shape3d& shape, bool normalEquationsOnly)
{
    // Declared outside the action because the solver is destroyed with it; the timings are copied
    // out first.
    SkinningSolver::Timings timings;
    printed([&] {
        SkinningSolver solver(&shape);
        // Every vertex gets a record, which makes this a solve over the whole mesh without border
        // vertices.
        for (int v = 0; v < static_cast<int>(shape.mesh.n_vertices()); ++v)
            solver.findNearestBones(v, solver.vertices[v]);
        for (TorSkeletonBone* bone : shape.skeleton.bones)
            solver.bones.insert(bone);
        // Has to be set before solve. When it is false the solver chooses the route itself, and
        // the returned timings tell which one it took.
        solver.normalEquationsOnly = normalEquationsOnly;
        EXPECT_TRUE(solver.solve());
        timings = solver.lastTimings();
    });
    return timings;
}

TEST_F(SkinningTest, SymmetricSolveGivesTheWeightsOfTheNormalEquations)
{
    for (double smoothing : { 1.0, 3.5 }) {
        // Two equal tubes, because a solve writes its weights into the shape and the two results
        // have to exist side by side.
        TubeFixture a = makeCappedTube(SkinState::NotSkinned, 9, 8);
        TubeFixture b = makeCappedTube(SkinState::NotSkinned, 9, 8);
        settings.form().skinSmoothSpinBox->setValue(smoothing);
        // The route is checked as well as the weights; otherwise both calls could take the same
        // route and agree trivially.
        EXPECT_FALSE(solveEveryVertex(*a.shape, true).symmetric) << "smoothing " << smoothing;
        EXPECT_TRUE(solveEveryVertex(*b.shape, false).symmetric) << "smoothing " << smoothing;
        EXPECT_TRUE(hasValidWeights(*a.shape, true)) << "smoothing " << smoothing;
        EXPECT_LT(largestDifference(*a.shape, *b.shape), 1e-9) << "smoothing " << smoothing;
    }
}

TEST_F(SkinningTest, OpenSurfaceIsSolvedThroughTheNormalEquations)
{
    // Without its top cap the tube's last ring is a border, whose rings are taken as closed: the
    // rows are not symmetric there (unless the tube is perfectly regular).
    TubeFixture open = makeCappedTube(SkinState::NotSkinned, 7, 8);
    TubeFixture reference = makeCappedTube(SkinState::NotSkinned, 7, 8);
    // Both tubes get exactly the same changes, so that only the way they are solved can differ.
    for (TubeFixture* tube : { &open, &reference }) {
        TriMesh& mesh = tube->shape->mesh;
        for (size_t i = 0; i < mesh.n_vertices(); ++i)
            mesh.point(vertex(i))
                += 0.03 * OpenMesh::Vec3d(std::sin(3.0 * i), std::cos(5.0 * i), std::sin(7.0 * i));
        // With seven rings of eight, vertex 56 is the bottom cap centre and 57 the top one.
        const TriMesh::VertexHandle top = vertex(7 * 8 + 1);
        // The faces are collected first, because deleting them while walking around the vertex
        // would break the walk.
        std::vector<TriMesh::FaceHandle> cap(mesh.vf_begin(top), mesh.vf_end(top));
        // Passing false keeps vertices that lose their last face, so the vertex numbers stay the
        // same and the shapes can be compared by index.
        for (TriMesh::FaceHandle fh : cap)
            mesh.delete_face(fh, false);
        mesh.garbage_collection();
    }
    // The symmetric route was allowed here and the solver still did not take it, because of the
    // open border.
    EXPECT_FALSE(solveEveryVertex(*open.shape, false).symmetric);
    solveEveryVertex(*reference.shape, true);
    EXPECT_TRUE(hasValidWeights(*open.shape, true));
    // Exact equality is expected: both shapes have the same input and end up on the same route.
    EXPECT_EQ(0.0, largestDifference(*open.shape, *reference.shape));
}

TEST_F(SkinningTest, BorderRowsTieALocalSolveToTheWeightsAroundIt)
{
    TubeFixture tube = makeCappedTube(SkinState::NotSkinned, 9, 8);
    Shape3d& shape = *tube.shape;
    printed([&] { shape.bindSkin(); });
    const std::vector<SkinningWeights> solved = allWeights(shape);

    // Rings 3 to 5 spoilt, then solved again with rings 2 and 6 as the border: the equations of
    // the whole tube hold, so the local solve finds the weights it had.
    SkinningSolver solver(&shape);
    for (int ring = 2; ring <= 6; ++ring) {
        for (int k = 0; k < 8; ++k) {
            const int v = ring * 8 + k;
            // Rings 2 and 6 go into the border records, rings 3 to 5 into the records of the
            // vertices to be solved. That makes 3 * 8 = 24 unknown vertices, the number printed
            // below.
            StraightVertexInfo& record
                = ring == 2 || ring == 6 ? solver.borderVertices[v] : solver.vertices[v];
            solver.findNearestBones(v, record);
            if (ring == 2 || ring == 6) {
                // Set after findNearestBones has filled the record. The border vertices are not
                // solved; their present weights hold the solve in place, so they must not be
                // spoilt like those of the inner rings.
                record.index = -1;
                continue;
            }
            shape.mesh.property(shape.skinningWeightsHandle, vertex(static_cast<size_t>(v)))
                = { { tube.bones[0], 0.9 }, { tube.bones[1], 0.1 } };
        }
    }
    for (TorSkeletonBone* bone : shape.skeleton.bones)
        solver.bones.insert(bone);
    const std::string output = printed([&] { EXPECT_TRUE(solver.solve()); });
    EXPECT_TRUE(contains(output, "Vertices involved in skinning24\n")) << output;
    EXPECT_FALSE(solver.lastTimings().symmetric);
    EXPECT_TRUE(hasValidWeights(shape, true));
    // Runs over the whole mesh, so it also shows that the border and the rings outside it kept
    // their weights.
    for (size_t i = 0; i < solved.size(); ++i) {
        for (TorSkeletonBone* bone : tube.bones)
            EXPECT_NEAR(solved[i].at(bone), shape.skinningWeight(static_cast<int>(i), bone), 1e-9)
                << "vertex " << i;
    }
}

TEST_F(SkinningTest, RepeatedSolveReusesTheAnalysisUntilTheConnectivityChanges)
{
    TubeFixture tube = makeCappedTube(SkinState::NotSkinned, 7, 8);
    Shape3d& shape = *tube.shape;
    printed([&] { shape.bindSkin(); });
    // A reference to the shape's own analysis, so its counters move on with each bindSkin below.
    const SymbolicAnalysis& analysis = shape.skinningAnalysis();
    EXPECT_EQ(1, analysis.analyses());
    EXPECT_EQ(0, analysis.reuses());
    const std::vector<SkinningWeights> first = allWeights(shape);

    // Moved points, same connectivity: only a new numeric factorisation.
    for (size_t i = 0; i < shape.mesh.n_vertices(); ++i)
        shape.mesh.point(vertex(i))[0] *= 1.5;
    printed([&] { shape.bindSkin(); });
    EXPECT_EQ(1, analysis.analyses());
    EXPECT_EQ(1, analysis.reuses());
    EXPECT_TRUE(hasValidWeights(shape, true));
    // Stretching the tube in x changes the equations, so the weights must change too. Equal
    // weights would mean that old numbers were reused along with the analysis.
    EXPECT_NE(first, allWeights(shape));

    // A flipped edge changes the pattern: analysed afresh.
    TriMesh& mesh = shape.mesh;
    // The edge runs from vertex 9 in the second ring to vertex 18 in the third, one step further
    // round: the diagonal of a wall quad.
    const TriMesh::EdgeHandle edge = mesh.edge_handle(mesh.find_halfedge(vertex(8 + 1), vertex(2 * 8 + 2)));
    ASSERT_TRUE(mesh.is_flip_ok(edge));
    mesh.flip(edge);
    printed([&] { shape.bindSkin(); });
    // The flip leaves the number of vertices and edges as it was, so comparing sizes would not be
    // enough to notice the new pattern.
    EXPECT_EQ(2, analysis.analyses());
    EXPECT_TRUE(hasValidWeights(shape, true));
}

TEST_F(SkinningTest, StraightenedWeightsAreTheCotangentWeightsOffTheLimbsAndOnAStraightOne)
{
    TubeFixture tube = makeCappedTube(SkinState::SkinnedUnfinished, 5, 6);
    Shape3d& shape = *tube.shape;
    std::unique_ptr<SkinningSolver> solver;
    printed([&] { solver.reset(new SkinningSolver(&shape, shape.straightInfo)); });
    // The solver is given the two build properties by hand here, before the straightened weights
    // are asked for.
    solver->vertexSegmentHandle = shape.vertexSegmentHandle;
    solver->straightPositionHandle = shape.straightPositionHandle;
    // The fixture's straight positions are its points: on the limb or off it, the same weights.
    shape.mesh.property(shape.vertexSegmentHandle, vertex(0)) = 7;
    // Vertex 0 is now off the limb, 8 and 13 are in inner rings and 31 is the top cap centre, so
    // different kinds of neighbourhood are covered.
    for (size_t v : { size_t(0), size_t(8), size_t(13), size_t(31) }) {
        std::vector<double> straight;
        std::vector<double> plain;
        const int count = solver->straightenedNeighbourWeights(static_cast<int>(v), straight);
        EXPECT_EQ(oneRingCotangentWeights(shape.mesh, static_cast<int>(v), plain), count);
        EXPECT_EQ(plain, straight) << "vertex " << v;
    }

    // Bent on the limb, straight in "StraightPosition": the weights of the straight tube.
    std::vector<double> reference;
    // Taken before the points are bent. Vertex 19 lies in the fourth ring, where the shift in x,
    // 0.2 * z * z, distorts the triangles around it.
    oneRingCotangentWeights(shape.mesh, 19, reference);
    for (size_t i = 0; i < shape.mesh.n_vertices(); ++i)
        shape.mesh.point(vertex(i))[0]
            += 0.2 * shape.mesh.point(vertex(i))[2] * shape.mesh.point(vertex(i))[2];
    std::vector<double> straight;
    solver->straightenedNeighbourWeights(19, straight);
    ASSERT_EQ(reference.size(), straight.size());
    for (size_t k = 0; k < reference.size(); ++k)
        EXPECT_NEAR(reference[k], straight[k], 1e-12);
    std::vector<double> bent;
    // The plain weights must have changed by the bending; otherwise the agreement above would
    // prove nothing.
    oneRingCotangentWeights(shape.mesh, 19, bent);
    EXPECT_NE(reference, bent);
}

TEST_F(SkinningTest, OptimisedSkinningOfBuiltPartsIsCloseToTheCompleteOne)
{
    struct Row {
        const char* name;
        std::vector<qglviewer::Vec> outline;
        // The largest difference allowed for any one weight. The limit grows with the number of
        // limbs in the outline.
        double tolerance;
    };
    const Row rows[] = {
        { "ellipse", OutlineFixtures::ellipse(), 0.01 },
        { "three-armed star", OutlineFixtures::threeArmedStar(), 0.05 },
        { "humanoid", OutlineFixtures::humanoid(), 0.1 },
    };
    for (const Row& row : rows) {
        // The part is built twice because the two ways of skinning each use up the open set-up.
        std::unique_ptr<Shape3d> optimised = builtPart(row.outline);
        std::unique_ptr<Shape3d> complete = builtPart(row.outline);
        ASSERT_TRUE(optimised && complete) << row.name;
        // The optimised skinning starts from these records, so the comparison would mean nothing
        // without them.
        ASSERT_FALSE(optimised->straightInfo.isEmpty()) << row.name;
        const std::string output = printed([&] { optimised->finishSkinningSetup(); });
        EXPECT_TRUE(contains(output, "Optimized skinning done in : ")) << row.name << ": " << output;
        // The check box for the straightened pose is left alone here, so the plain weights must
        // have been used.
        EXPECT_FALSE(contains(output, "skinning in straightened pose")) << row.name;
        printed([&] { complete->bindSkin(); });
        EXPECT_TRUE(hasValidWeights(*optimised, true)) << row.name;
        EXPECT_TRUE(hasValidWeights(*complete, true)) << row.name;
        EXPECT_TRUE(isWellFormedPart(*optimised)) << row.name;
        EXPECT_LT(largestDifference(*optimised, *complete), row.tolerance) << row.name;
    }
}

TEST_F(SkinningTest, StraightenedSkinningOfAStraightLimbIsThePlainOne)
{
    std::unique_ptr<Shape3d> straightened = builtPart(OutlineFixtures::ellipse());
    std::unique_ptr<Shape3d> plain = builtPart(OutlineFixtures::ellipse());
    ASSERT_TRUE(straightened && plain);
    settings.form().skinUniformCheckBox->setChecked(true);
    const std::string output = printed([&] { straightened->finishSkinningSetup(); });
    EXPECT_TRUE(contains(output, "skinning in straightened pose\n")) << output;
    // Both parts read the same form, so the box has to be cleared before the second one is
    // finished.
    settings.form().skinUniformCheckBox->setChecked(false);
    printed([&] { plain->finishSkinningSetup(); });
    EXPECT_TRUE(hasValidWeights(*straightened, true));
    // The smoothing of the build moved the points off their straight places a little.
    EXPECT_LT(largestDifference(*straightened, *plain), 0.01);
}

TEST_F(SkinningTest, SpherePartKeepsItsEmptyMaps)
{
    std::unique_ptr<Shape3d> sphere = makeSpherePart();
    const std::string output = printed([&] { sphere->bindSkin(); });
    // With no bones nothing is solved and nothing printed, not even the line about the kd tree,
    // yet the part counts as skinned afterwards.
    EXPECT_EQ("", output);
    EXPECT_TRUE(sphere->isSkinned());
    for (size_t i = 0; i < sphere->mesh.n_vertices(); ++i)
        EXPECT_TRUE(weightsOf(*sphere, i).empty());
}

} // namespace
