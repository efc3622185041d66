/*
 * Draws outlines, analyses them into sketches of branches, builds a part from each and checks the
 * mesh, skeleton, skinning data and printed text. Each test first creates its ScopedSettingsForm
 * and keeps it alive while analysedOutline and the build run, since the tests steer both through
 * that form. Most builds go through SketchedShape::buildShape3d; two tests drive PartMeshBuilder
 * directly, seeding the shared random generator before they construct it. The caller owns the
 * resulting shape and holds it in a unique_ptr. A build also writes back into its sketch, and
 * several tests build the same sketch twice to check what is left there.
 */
#include "BranchGraph.h"
#include "LinearCylinder.h"
#include "OutlineFixtures.h"
#include "PartChecks.h"
#include "PartMeshBuilder.h"
#include "PseudoRandom.h"
#include "SettingsFixture.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "SketchedShape.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace
{

typedef OpenMesh::Vec3d Vec;
const double pi = 3.14159265358979323846;

// Its centre analyses into three junctions joined by short connectors, so it covers the case where
// several junctions have to become one joint.
std::vector<qglviewer::Vec> fiveArmedStar()
{
    std::vector<OutlineFixtures::Arm> arms;
    // The first arm points along +y and the others follow at 72 degree steps: k = 0 gives 90
    // degrees, k = 1 gives 162.
    for (int k = 0; k < 5; ++k)
        arms.push_back({ pi / 2.0 + k * 2.0 * pi / 5.0, 140.0, 20.0 });
    return OutlineFixtures::armedOutline(arms);
}

// A round outline whose pruning leaves one junction: a sphere part.
std::vector<qglviewer::Vec> blob()
{
    return OutlineFixtures::ellipse(60.0, 58.0, 60);
}

// Six points round a 40 by 20 rectangle: one branch too short for a limb.
std::vector<qglviewer::Vec> stub()
{
    // The third argument is the point spacing: a perimeter of 120 at steps of 20 gives the six
    // points.
    return OutlineFixtures::rectangle(40.0, 20.0, 20.0);
}

// Connectors run between junctions and end in no tip, so they count as 0. Without that the
// five-armed star would come out above its five limbs.
int limbCount(const SketchedShape& sketch)
{
    int limbs = 0;
    for (const SketchBranch& branch : sketch.branches)
        limbs += branch.connector ? 0 : 1;
    return limbs;
}

// Builds through the program's path and returns what it printed.
std::unique_ptr<Shape3d> buildPrinting(SketchedShape& sketch, std::string& printed)
{
    // googletest allows one stdout capture at a time, so this helper must not run inside another
    // capture. The text is fetched once the build has returned, so it holds everything the build
    // printed.
    testing::internal::CaptureStdout();
    std::unique_ptr<Shape3d> shape(sketch.buildShape3d());
    printed = testing::internal::GetCapturedStdout();
    return shape;
}

} // namespace

TEST(PartMeshBuilder, FixtureOutlinesBecomeClosedRiggedParts)
{
    // Joints: one per junction group (its junctions collapsed into one) and, per limb, one at each
    // end plus one per segment boundary; a tree, so one bone fewer.
    struct Row {
        const char* name;
        std::vector<qglviewer::Vec> outline;
        int limbs;
        // Segments expected beyond the limb parts. The five-armed star has three junctions but
        // expects 1, because they are collapsed into one group.
        int junctionLoops;
        size_t joints;
        size_t bones;
    };
    // Worked counts: the two-piece ellipse has 2 ends + 1 boundary = 3 joints; the three-armed
    // star has 1 centre + 3 limbs of 2 joints = 7; five limbs give 1 + 5 * 2 = 11. Bones are one
    // fewer each time, down to 0 for the lone joint of the sphere part.
    const Row rows[] = {
        { "ellipse (two pieces)", OutlineFixtures::ellipse(), 1, 0, 3, 2 },
        { "rectangle", OutlineFixtures::rectangle(), 1, 0, 2, 1 },
        { "three-armed star", OutlineFixtures::threeArmedStar(), 3, 1, 7, 6 },
        { "five-armed star (three junctions)", fiveArmedStar(), 5, 1, 11, 10 },
        { "humanoid", OutlineFixtures::humanoid(), 5, 1, 11, 10 },
        { "humanoid drawn the other way round", OutlineFixtures::reversed(OutlineFixtures::humanoid()), 5, 1,
            11, 10 },
        { "blob: a sphere part", blob(), 0, 0, 1, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedSettingsForm settings;
        std::unique_ptr<SketchedShape> sketch = analysedOutline(row.outline);
        EXPECT_EQ(limbCount(*sketch), row.limbs);
        std::string printed;
        std::unique_ptr<Shape3d> shape = buildPrinting(*sketch, printed);
        ASSERT_TRUE(shape);
        EXPECT_TRUE(isWellFormedPart(*shape));
        EXPECT_EQ(shape->skeleton.joints.size(), row.joints);
        EXPECT_EQ(shape->skeleton.bones.size(), row.bones);
        EXPECT_EQ(printed.find("could not be added"), std::string::npos) << printed;
        // A new part rests where it was built.
        for (TriMesh::VertexHandle v : shape->mesh.vertices())
            EXPECT_EQ(shape->mesh.property(shape->restPositionHandle, v), shape->mesh.point(v));
        for (const TorSkeletonJoint* joint : shape->skeleton.joints)
            EXPECT_EQ(joint->restPosition, joint->position);
        // A sphere part has no limbs, so the limb checks below do not apply to it: one segment
        // covers the whole mesh.
        if (row.limbs == 0) {
            EXPECT_EQ(shape->numSegments, 1);
            continue;
        }
        // Compared as a difference because the number of limb parts depends on how many pieces the
        // analysis cut, which the table does not fix.
        EXPECT_EQ(shape->numSegments - shape->numLimbParts, row.junctionLoops);
        // Every segment id is used by some face.
        std::set<int> used;
        for (TriMesh::FaceHandle f : shape->mesh.faces())
            used.insert(shape->mesh.property(shape->segmentIDHandle, f));
        EXPECT_EQ(used.size(), static_cast<size_t>(shape->numSegments));
        // Limb segments: one per piece whose start got a ring; at least one per limb.
        EXPECT_GE(shape->numLimbParts, row.limbs);
    }
}

// Asks the builder itself for its count of refused faces, which the Shape3d returned by
// buildShape3d is not asked for. Both states of the mesh end setting are tried on each outline.
TEST(PartMeshBuilder, NormalBuildsRefuseNoFace)
{
    for (const auto& outline : { OutlineFixtures::ellipse(), OutlineFixtures::threeArmedStar(),
             fiveArmedStar(), OutlineFixtures::humanoid() }) {
        for (bool grid : { false, true }) {
            ScopedSettingsForm settings;
            settings.form().gridMeshEndCheckBox->setChecked(grid);
            std::unique_ptr<SketchedShape> sketch = analysedOutline(outline);
            // A directly driven builder draws from whatever state the generator is in, so a fixed
            // seed keeps each combination repeatable whatever ran before it.
            seedRandom(0);
            PartMeshBuilder builder(sketch.get());
            EXPECT_TRUE(builder.build());
            // The unique_ptr takes over the shape, so shape() is called once per build. The
            // builder stays usable afterwards for refusedFaces().
            std::unique_ptr<Shape3d> shape(builder.shape());
            EXPECT_EQ(builder.refusedFaces(), 0);
            EXPECT_TRUE(isWellFormedPart(*shape));
        }
    }
}

// Three builds are compared: a first one, a second on the same sketch, and one on a freshly
// analysed sketch. Equality between the first two shows that what a build writes into the sketch
// does not influence the next build.
TEST(PartMeshBuilder, TheSameOutlineAlwaysGivesTheSamePart)
{
    for (const auto& outline : { OutlineFixtures::humanoid(), fiveArmedStar(), blob() }) {
        ScopedSettingsForm settings;
        std::unique_ptr<SketchedShape> sketch = analysedOutline(outline);
        std::unique_ptr<Shape3d> first(sketch->buildShape3d());
        // Whatever the generator did meanwhile, and on the same sketch again.
        for (int k = 0; k < 17; ++k)
            randomInteger();
        // The 17 draws above moved the generator on, so this build can match the first only if its
        // result does not depend on the state the generator was left in.
        std::unique_ptr<Shape3d> again(sketch->buildShape3d());
        std::unique_ptr<SketchedShape> fresh = analysedOutline(outline);
        std::unique_ptr<Shape3d> other(fresh->buildShape3d());
        ASSERT_TRUE(first && again && other);
        EXPECT_TRUE(isWellFormedPart(*first));
        expectSameShape(*first, *again);
        expectSameShape(*first, *other);
        EXPECT_EQ(first->straightInfo.size(), again->straightInfo.size());
    }
}

// With automatic skinning on, the part keeps the per-vertex data that the later weight solve needs
// and its set-up stays unfinished. With it off, neither properties nor straightInfo remain and the
// set-up counts as finished.
TEST(PartMeshBuilder, AutomaticSkinningDecidesWhatTheSetUpKeeps)
{
    for (bool automatic : { true, false }) {
        SCOPED_TRACE(automatic ? "automatic skinning" : "no automatic skinning");
        ScopedSettingsForm settings;
        settings.form().autoSkinCheckBox->setChecked(automatic);
        // The 3 asks for three pieces in the limb, which gives two inner boundaries whose rings
        // can belong to two bones.
        std::unique_ptr<SketchedShape> sketch = analysedOutline(OutlineFixtures::ellipse(), 3);
        std::unique_ptr<Shape3d> shape(sketch->buildShape3d());
        ASSERT_TRUE(shape);
        EXPECT_TRUE(isWellFormedPart(*shape));
        EXPECT_EQ(shape->isSkinned(), automatic);
        EXPECT_EQ(shape->skinningSetupFinished, !automatic);
        OpenMesh::VPropHandleT<int> segment;
        OpenMesh::VPropHandleT<Vec> straight;
        // get_property_handle returns false when the mesh has no property of that name and type.
        // The lookup by name tests the mesh itself, while the is_valid checks below test the
        // handles kept in the shape; the two must agree.
        EXPECT_EQ(shape->mesh.get_property_handle(segment, "VertexSegment"), automatic);
        EXPECT_EQ(shape->mesh.get_property_handle(straight, "StraightPosition"), automatic);
        EXPECT_EQ(shape->vertexSegmentHandle.is_valid(), automatic);
        EXPECT_EQ(shape->straightPositionHandle.is_valid(), automatic);
        if (!automatic) {
            EXPECT_TRUE(shape->straightInfo.isEmpty());
            continue;
        }
        // No weights yet: the first solve computes them when the set-up is finished.
        for (TriMesh::VertexHandle v : shape->mesh.vertices())
            EXPECT_TRUE(shape->mesh.property(shape->skinningWeightsHandle, v).empty());
        ASSERT_FALSE(shape->straightInfo.isEmpty());
        int twoBones = 0;
        // straightInfo is keyed by vertex index, so a key turns straight into a VertexHandle of
        // the same mesh.
        for (auto it = shape->straightInfo.constBegin(); it != shape->straightInfo.constEnd(); ++it) {
            const int vertex = it.key();
            // VertexSegment holds the segment id plus 100, so a stored 101 means segment 1.
            const int own
                = shape->mesh.property(shape->vertexSegmentHandle, TriMesh::VertexHandle(vertex)) - 100;
            const StraightVertexInfo& info = it.value();
            EXPECT_GT(info.radius, 0.0);
            // A vertex with two bones lies on a boundary ring and belongs to the lower segment.
            // With own = 1 its bones must have segments 1 and 2; two bones of the same segment
            // would leave a set of one and fail.
            if (info.bones.size() == 2) {
                ++twoBones;
                std::set<int> segments;
                for (const TorSkeletonBone* bone : info.bones)
                    segments.insert(bone->segmentID);
                EXPECT_EQ(segments, (std::set<int> { own, own + 1 }));
            }
        }
        // Without this count the test would pass even if no vertex had two bones, since the check
        // in the loop would then never run.
        EXPECT_GT(twoBones, 0) << "three pieces: boundary rings between them";
    }
}

// Pins the exact wording of the three outcomes: a limbed part, a sphere part, and no part with a
// null shape.
TEST(PartMeshBuilder, WhatABuildPrints)
{
    struct Row {
        const char* name;
        std::vector<qglviewer::Vec> outline;
        const char* expected; // the line before the counts; null: no part
    };
    const Row rows[] = {
        { "a part", OutlineFixtures::threeArmedStar(), "Mesh generated.  " },
        { "a sphere part", blob(), "Mesh (sphere) generated.  " },
        { "no limb at all", stub(), nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedSettingsForm settings;
        std::unique_ptr<SketchedShape> sketch = analysedOutline(row.outline);
        std::string printed;
        std::unique_ptr<Shape3d> shape = buildPrinting(*sketch, printed);
        if (!row.expected) {
            EXPECT_FALSE(shape);
            EXPECT_NE(printed.find("No part could be built from this outline\n"), std::string::npos)
                << printed;
            EXPECT_EQ(printed.find("generated"), std::string::npos) << printed;
            continue;
        }
        ASSERT_TRUE(shape);
        EXPECT_TRUE(isWellFormedPart(*shape));
        // The expected line takes its numbers from the returned mesh, so the printed counts must
        // describe the finished part. A closed part of 120 vertices would give "Mesh generated.
        // 120 vertices, 354 edges 236 faces"; the two spaces and the missing comma after "edges"
        // matter to the search.
        std::ostringstream counts;
        counts << row.expected << shape->mesh.n_vertices() << " vertices, " << shape->mesh.n_edges()
               << " edges " << shape->mesh.n_faces() << " faces\n";
        EXPECT_NE(printed.find(counts.str()), std::string::npos) << printed;
        EXPECT_EQ(printed.find("No part"), std::string::npos);
        // The wording of the other kind of part must not appear as well. Neither text contains the
        // other, as "(sphere)" splits "Mesh generated.". The std::string makes this compare
        // characters, not pointers.
        const std::string other
            = std::string(row.expected) == "Mesh generated.  " ? "(sphere)" : "Mesh generated.";
        EXPECT_EQ(printed.find(other), std::string::npos) << printed;
    }
}

TEST(PartMeshBuilder, TipsMoveInFromWhereTheyWereMadeAllAtOnce)
{
    // One-piece limbs between two tips: each tip is made at its end of the piece and moves 10
    // towards the other's place before any tip moved, or half way when they are under 20 apart.
    struct Row {
        const char* name;
        std::vector<qglviewer::Vec> outline;
        double spacing;
    };
    // In the piece 26 long, moving the tips in turn would leave 16 between them after the first
    // move, and half of that, 8, would cap the second. Measured from the original places both move
    // 10 and end 6 apart.
    const Row rows[] = {
        { "a long limb", OutlineFixtures::rectangle(200.0, 50.0), 15.0 },
        { "a piece 26 long: 10 each, not 10 and 8", OutlineFixtures::rectangle(34.0, 24.0, 2.0), 15.0 },
        { "a piece under 20 long: both half way", OutlineFixtures::rectangle(22.0, 18.0, 1.0), 2.0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedSettingsForm settings;
        // Set before the analysis as well as the build, so both work with the same spacing.
        settings.form().ringSpacingSpinBox->setValue(row.spacing);
        std::unique_ptr<SketchedShape> sketch = analysedOutline(row.outline, 1);
        ASSERT_EQ(sketch->branches.size(), 1u);
        ASSERT_EQ(sketch->branches[0].linearCylinders.size(), 1u);
        const LinearCylinder* piece
            = static_cast<const LinearCylinder*>(sketch->branches[0].linearCylinders.front());
        // Copied by value before the build, so the expected places rest on the piece as analysed,
        // whatever the build does to it.
        const Vec p0 = *piece->linearAxis()->p0;
        const Vec p1 = *piece->linearAxis()->p1;
        std::unique_ptr<Shape3d> shape(sketch->buildShape3d());
        ASSERT_TRUE(shape);
        EXPECT_TRUE(isWellFormedPart(*shape));
        ASSERT_EQ(shape->skeleton.joints.size(), 2u);
        const double length = (p1 - p0).norm();
        // The fraction of the piece each tip travels: 10 / 26 = 0.385 for the middle row. Under 20
        // long the cap of 0.5 applies, and both expected points become the midpoint.
        const double f = std::min(0.5, 10.0 / length);
        std::vector<Vec> expected { p0 + f * (p1 - p0), p1 + f * (p0 - p1) };
        for (const TorSkeletonJoint* joint : shape->skeleton.joints) {
            // Type 0 marks a tip joint.
            EXPECT_EQ(joint->type, 0);
            // The order of joints in the skeleton is not relied on, so each joint is measured
            // against the nearer of the two expected places.
            const double nearest
                = std::min((joint->position - expected[0]).norm(), (joint->position - expected[1]).norm());
            EXPECT_LT(nearest, 1e-9) << joint->position;
            EXPECT_EQ(joint->restPosition, joint->position);
        }
    }
}

TEST(PartMeshBuilder, TipJointsOfThinLimbsSitNoFurtherOutThanTheirLastRing)
{
    // Thin rings stop about a ring spacing short of each tip, nearer the middle than the tip pull
    // of 10 reaches; beyond them only the tip's fan narrows to the tip's point.
    struct Row {
        const char* name;
        std::vector<qglviewer::Vec> outline;
    };
    const Row rows[] = {
        { "a limb 10 wide", OutlineFixtures::rectangle(200.0, 10.0) },
        { "a 200 by 2 sliver", OutlineFixtures::rectangle(200.0, 2.0) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedSettingsForm settings;
        std::unique_ptr<SketchedShape> sketch = analysedOutline(row.outline, 1);
        std::unique_ptr<Shape3d> shape(sketch->buildShape3d());
        ASSERT_TRUE(shape);
        EXPECT_TRUE(isWellFormedPart(*shape));
        ASSERT_EQ(shape->skeleton.joints.size(), 2u);
        // The build fills ribOrigins. If it were empty, nearest would stay at 1e9 and the failure
        // below would wrongly blame the joint's position.
        ASSERT_FALSE(sketch->ribOrigins.empty());
        for (const TorSkeletonJoint* tip : shape->skeleton.joints) {
            // A one-piece limb has two joints and one bone, so the first bone of either tip leads
            // to the other.
            const TorSkeletonJoint* other = (*tip->bones.begin())->otherJoint(tip);
            const Vec inwards = (other->position - tip->position).normalized();
            // How far in the ring nearest this tip lies, seen from the joint; its centre moved a
            // little in the smoothing.
            double nearest = 1e9;
            // The dot product with a unit vector gives a signed distance along the limb: positive
            // for a ring further in than the joint, negative for one further out. A last ring 2
            // further in than the joint gives 2 and fails; one level with it gives about 0.
            for (const Vec& origin : sketch->ribOrigins)
                nearest = std::min(nearest, OpenMesh::dot(origin - tip->position, inwards));
            EXPECT_LT(nearest, 0.5) << "the last ring lies further in than the tip joint";
        }
    }
}

TEST(PartMeshBuilder, JunctionsJoinedByCollapsingConnectorsShareOneJoint)
{
    // The five-armed star's centre is three junctions joined by two very short connectors.
    ScopedSettingsForm settings;
    std::unique_ptr<SketchedShape> sketch = analysedOutline(fiveArmedStar());
    // These two assertions guard the premise: if the analysis split the star differently, the
    // checks on the joints would no longer test collapsing.
    ASSERT_EQ(sketch->branchGraph->junctionCount, 3);
    int collapsing = 0;
    for (const SketchBranch& branch : sketch->branches)
        collapsing += branch.connector && branch.collapse ? 1 : 0;
    ASSERT_EQ(collapsing, 2);
    std::unique_ptr<Shape3d> shape(sketch->buildShape3d());
    ASSERT_TRUE(shape);
    EXPECT_TRUE(isWellFormedPart(*shape));
    std::vector<const TorSkeletonJoint*> centres;
    // Type 3 marks the joint at a junction's centre, and type 2 the limb joint at the other end of
    // each of its bones.
    for (const TorSkeletonJoint* joint : shape->skeleton.joints)
        if (joint->type == 3)
            centres.push_back(joint);
    ASSERT_EQ(centres.size(), 1u);
    // One bone per limb and none for the two collapsed connectors.
    EXPECT_EQ(centres[0]->bones.size(), 5u);
    for (const TorSkeletonBone* bone : centres[0]->bones)
        EXPECT_EQ(bone->otherJoint(centres[0])->type, 2);
}

TEST(PartMeshBuilder, AFailedJunctionWalkLeavesTheLaterWalksToBeMade)
{
    // An H: two junctions joined by a long bar, each with a limb up and one down.
    ScopedSettingsForm settings;
    // Two uprights at x = -100 and x = 100, each from y = -90 to 90, and a crossbar along y = 0
    // between them.
    std::unique_ptr<SketchedShape> sketch = analysedOutline(OutlineFixtures::figure(
        { { -100, -90, -100, 90, 22, 22 }, { 100, -90, 100, 90, 22, 22 }, { -100, 0, 100, 0, 16, 16 } }));
    // A reference, so the change made below reaches the graph that the second build walks.
    BranchGraph& graph = *sketch->branchGraph;
    ASSERT_EQ(graph.junctionCount, 2);
    {
        // The unaltered sketch has to build properly first; otherwise the result below could not
        // be put down to the altered pair.
        std::unique_ptr<Shape3d> shape(sketch->buildShape3d());
        ASSERT_TRUE(shape);
        EXPECT_TRUE(isWellFormedPart(*shape));
    }
    // The walk round the first junction fails at its first step: its three limb ends are closed
    // on their own, while the second junction is still walked and joins its limbs and the bar.
    graph.junctionPairs[0][1].first = 99;
    std::unique_ptr<Shape3d> shape(sketch->buildShape3d());
    ASSERT_TRUE(shape);
    // The two limbs of the first junction are separate surfaces, and the bar with the two limbs of
    // the second is the third. Had the second walk been given up too, four limbs and the bar would
    // make 5.
    EXPECT_EQ(surfacePieces(shape->mesh), 3);
}

// The builder takes its settings when it is constructed, not when build() runs, so a change to the
// form between the two must have no effect on the part.
TEST(PartMeshBuilder, OneBuildReadsTheSettingsOnce)
{
    ScopedSettingsForm settings;
    std::unique_ptr<SketchedShape> sketch = analysedOutline(OutlineFixtures::threeArmedStar());
    seedRandom(0);
    PartMeshBuilder reference(sketch.get());
    ASSERT_TRUE(reference.build());
    std::unique_ptr<Shape3d> expected(reference.shape());

    // The same seed as for the reference build, so that a difference between the two parts could
    // come only from the settings.
    seedRandom(0);
    PartMeshBuilder builder(sketch.get());
    // Changes after the build started do not reach it.
    settings.form().ringSpacingSpinBox->setValue(5.0);
    settings.form().aperbSpinBox->setValue(3.0);
    settings.form().autoSkinCheckBox->setChecked(false);
    settings.form().gridMeshEndCheckBox->setChecked(true);
    ASSERT_TRUE(builder.build());
    std::unique_ptr<Shape3d> shape(builder.shape());
    EXPECT_TRUE(isWellFormedPart(*shape));
    expectSameShape(*expected, *shape);
    // The box is unchecked by the time build() runs, so a skinned part shows that the earlier
    // value was used.
    EXPECT_TRUE(shape->isSkinned());
}

TEST(PartMeshBuilder, ARatioOfZeroGivesAThickButFinitePart)
{
    ScopedSettingsForm settings;
    settings.form().aperbSpinBox->setValue(0.0);
    // A Qt spin box clamps setValue to its range. This confirms that zero was really accepted, as
    // the test would otherwise run with another ratio.
    ASSERT_EQ(settings.form().aperbSpinBox->value(), 0.0);
    std::unique_ptr<SketchedShape> sketch = analysedOutline(OutlineFixtures::ellipse());
    std::unique_ptr<Shape3d> shape(sketch->buildShape3d());
    ASSERT_TRUE(shape);
    EXPECT_TRUE(isWellFormedPart(*shape));
    // The box corners read below are stored values, so they have to be brought up to date with the
    // built mesh first.
    shape->mesh.updateBoundingBox();
    const Vec extent = shape->mesh.boundingBoxMax - shape->mesh.boundingBoxMin;
    // Axis 2 is the thickness and axis 1 the width in the drawing plane. Asking for a factor of 10
    // leaves room for the smoothing to shrink the initial factor of a hundred.
    EXPECT_GT(extent[2], 10.0 * extent[1]) << "thickness a hundred times the width before smoothing";
}

TEST(PartMeshBuilder, OutlinesOfAFewRingsStillGiveSoundParts)
{
    // Rings and tips so coarse that an unheld smoothing would flatten them to nothing.
    struct Row {
        const char* name;
        std::vector<qglviewer::Vec> outline;
    };
    const Row rows[] = {
        { "a 20 by 10 rectangle, two ring spacings long", OutlineFixtures::rectangle(20.0, 10.0, 5.0) },
        { "a 200 by 2 sliver", OutlineFixtures::rectangle(200.0, 2.0, 5.0) },
        { "a 28 by 10 ellipse", OutlineFixtures::ellipse(14.0, 5.0, 24) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedSettingsForm settings;
        std::unique_ptr<SketchedShape> sketch = analysedOutline(row.outline);
        // Makes sure each outline is built as a limb; one analysed as a sphere part would not
        // exercise the coarse rings and tips.
        ASSERT_EQ(limbCount(*sketch), 1);
        std::string printed;
        std::unique_ptr<Shape3d> shape = buildPrinting(*sketch, printed);
        ASSERT_TRUE(shape) << printed;
        EXPECT_TRUE(isWellFormedPart(*shape));
    }
}

// A build must replace the lists it keeps in the sketch, not add to them: appending would leave
// twice the ribs after the second build.
TEST(PartMeshBuilder, ABuildRefillsTheRibsAndEndRingsOfItsOutline)
{
    ScopedSettingsForm settings;
    std::unique_ptr<SketchedShape> sketch = analysedOutline(OutlineFixtures::threeArmedStar());
    std::unique_ptr<Shape3d> first(sketch->buildShape3d());
    // Counted before the second build, which fills the same vectors again.
    const size_t ribs = sketch->ribOrigins.size();
    EXPECT_GT(ribs, 0u);
    // The three rib vectors run in parallel, one entry per rib, so their sizes must agree.
    EXPECT_EQ(sketch->ribVectors.size(), ribs);
    EXPECT_EQ(sketch->originalRibVectors.size(), ribs);
    std::unique_ptr<Shape3d> second(sketch->buildShape3d());
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(isWellFormedPart(*first));
    EXPECT_TRUE(isWellFormedPart(*second));
    EXPECT_EQ(sketch->ribOrigins.size(), ribs);
    // The end rings name vertices of the last build's mesh, at the junction ends.
    for (const SketchBranch& branch : sketch->branches) {
        for (int end = 0; end < 2; ++end) {
            for (int v : branch.endVertexLists[end])
                EXPECT_LT(static_cast<size_t>(v), second->mesh.n_vertices());
        }
    }
}
