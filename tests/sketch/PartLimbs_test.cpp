#include "LinearCylinder.h"
#include "OutlineFixtures.h"
#include "PartChecks.h"
#include "PartMeshBuilder.h"
#include "PseudoRandom.h"
#include "SettingsFixture.h"
#include "Shape3d.h"
#include "SketchBranch.h"
#include "SketchedShape.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace
{

typedef OpenMesh::Vec3d Vec;

// The build of an analysed outline through a builder of its own, so that the builder's tables
// can be read; the test owns the shape.
struct Build {
    explicit Build(SketchedShape* sketch)
        : builder((seedRandom(0), sketch))
        , built(builder.build())
        , shape(builder.shape())
    {
    }
    PartMeshBuilder builder;
    bool built;
    std::unique_ptr<Shape3d> shape;
};

int jointsOfType(const Shape3d& shape, int type)
{
    int count = 0;
    for (const TorSkeletonJoint* joint : shape.skeleton.joints)
        count += joint->type == type ? 1 : 0;
    return count;
}

// A limb's tip vertex: on the limb, at the axis of its straightened limb ("StraightPosition"
// (0, 0, s)); ring vertices lie off that axis. It holds its place with weight 0.3 next to a cone,
// with the full weight 5 where it closes its ring by a plain fan.
bool isTipVertex(const Shape3d& shape, TriMesh::VertexHandle v)
{
    const Vec straight = shape.mesh.property(shape.straightPositionHandle, v);
    return shape.mesh.property(shape.vertexSegmentHandle, v) >= 100 && straight[0] == 0.0
        && straight[1] == 0.0;
}

int tipVertexCount(const Shape3d& shape)
{
    int count = 0;
    for (TriMesh::VertexHandle v : shape.mesh.vertices()) {
        if (!isTipVertex(shape, v))
            continue;
        ++count;
        const double weight = shape.mesh.property(shape.positionWeightHandle, v);
        EXPECT_TRUE(weight == 0.3 || weight == 5.0) << weight;
    }
    return count;
}

} // namespace

TEST(PartLimbs, RibsCrossOnlyWhereTheyMeet)
{
    // The rib of centre c and cross section u runs from c - perp(u) to c + perp(u); perp turns a
    // quarter counter-clockwise. The first rib here runs from (0, -10) to (0, 10).
    struct Row {
        const char* name;
        Vec q;
        Vec v;
        bool expected;
    };
    const Row rows[] = {
        { "a cross through both middles", Vec(5, 0, 0), Vec(0, 10, 0), true },
        { "the second rib stops short", Vec(20, 0, 0), Vec(0, 10, 0), false },
        { "touching at an end counts", Vec(10, 0, 0), Vec(0, 10, 0), true },
        { "parallel ribs never cross", Vec(0, 5, 0), Vec(10, 0, 0), false },
        { "a tip has no rib", Vec(0, 0, 0), Vec(0, 0, 0), false },
        { "a slanted rib across", Vec(0, 3, 0), Vec(5, 5, 0), true },
    };
    PartBuildSettings settings;
    SketchedShape sketch(nullptr);
    PartMeshBuilder builder(&sketch, settings);
    std::unique_ptr<Shape3d> shape(builder.shape());
    for (const Row& row : rows) {
        EXPECT_EQ(builder.ribsCross(Vec(0, 0, 0), Vec(10, 0, 0), row.q, row.v), row.expected) << row.name;
        EXPECT_EQ(builder.ribsCross(row.q, row.v, Vec(0, 0, 0), Vec(10, 0, 0)), row.expected)
            << row.name << ", swapped";
    }
}

TEST(PartLimbs, RibEndsApartWhenOneEndMovesMoreThanASpacingAndNeitherStaysBehind)
{
    // Spacing 15. The first rib: centre c, ends c +- perp(u).
    struct Row {
        const char* name;
        Vec c;
        Vec u;
        bool expected;
    };
    const Vec q(0, 0, 0);
    const Vec v(10, 0, 0); // ends (0, 10) and (0, -10)
    const Row rows[] = {
        { "the same rib", Vec(0, 0, 0), Vec(10, 0, 0), false },
        { "moved 10 along", Vec(10, 0, 0), Vec(10, 0, 0), false },
        { "moved 16 along", Vec(16, 0, 0), Vec(10, 0, 0), true },
        { "turned a quarter, radius 10: ends 14.1 apart", Vec(0, 0, 0), Vec(0, 10, 0), false },
        { "turned a quarter, radius 20", Vec(0, 0, 0), Vec(0, 20, 0), true },
        { "wider by 16 on each side", Vec(0, 0, 0), Vec(26, 0, 0), true },
        { "one end moves 20, the other stays", Vec(10, 0, 0), Vec(10, 10, 0), true },
    };
    PartBuildSettings settings;
    SketchedShape sketch(nullptr);
    PartMeshBuilder builder(&sketch, settings);
    std::unique_ptr<Shape3d> shape(builder.shape());
    for (const Row& row : rows)
        EXPECT_EQ(builder.ribEndsApart(row.c, row.u, q, v), row.expected) << row.name;
    // Against a tip (no cross section) the rib ends are measured from the tip's point.
    EXPECT_FALSE(builder.ribEndsApart(Vec(10, 0, 0), Vec(10, 0, 0), q, Vec(0, 0, 0)));
    EXPECT_TRUE(builder.ribEndsApart(Vec(12, 0, 0), Vec(10, 0, 0), q, Vec(0, 0, 0)));
    EXPECT_FALSE(builder.ribEndsApart(Vec(20, 0, 0), Vec(0, -20, 0), q, Vec(0, 0, 0)))
        << "a rib from the tip's point";

    // Ribs fanning round an inward corner: one end stays in the corner (0, 40) while the other
    // sweeps on from (0, -40). A ring is placed once the near end moves on or the rib has turned.
    const Vec wide(40, 0, 0);
    const Row fan[] = {
        { "the far end moves 20: turned 0.24", Vec(10, 0, 0), Vec(40, 10, 0), false },
        { "the far end moves 50: turned 0.56", Vec(25, 0, 0), Vec(40, 25, 0), true },
        { "the near end moves 4 as well", Vec(12, 0, 0), Vec(40, 8, 0), true },
    };
    for (const Row& row : fan)
        EXPECT_EQ(builder.ribEndsApart(row.c, row.u, q, wide), row.expected) << row.name;
}

namespace
{

// An axis along x that turns to run along +y at x = 50, samples 5 apart; side points `offset`
// below the axis.
void turningAxis(SketchBranch& branch, double offset)
{
    branch.axis.clear();
    branch.sideB.clear();
    for (int k = 0; k <= 10; ++k)
        branch.axis.push_back(Vec(5.0 * k, 0.0, 0.0));
    for (int m = 1; m <= 10; ++m)
        branch.axis.push_back(Vec(50.0, 5.0 * m, 0.0));
    for (const Vec& p : branch.axis)
        branch.sideB.push_back(p + Vec(0.0, -offset, 0.0));
}

} // namespace

TEST(PartLimbs, TangentCrossSectionsFollowTheAxisWithinTheirReach)
{
    // The tangent is taken over the samples within max(distForTan, distance to the side point).
    struct Row {
        const char* name;
        double distForTan;
        double offset;
        int sample;
        bool alongX;
    };
    const Row rows[] = {
        { "within reach the axis is straight", 10.0, 5.0, 6, true },
        { "a reach past the turn tilts the tangent", 40.0, 5.0, 6, false },
        { "near the turn, a small reach still sees a straight axis", 1.0, 5.0, 8, true },
        { "a wide limb reaches past the turn", 1.0, 16.0, 8, false },
    };
    SketchedShape sketch(nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SketchBranch branch(&sketch);
        turningAxis(branch, row.offset);
        PartBuildSettings settings;
        settings.distForTan = row.distForTan;
        PartMeshBuilder builder(&sketch, settings);
        std::unique_ptr<Shape3d> shape(builder.shape());
        const Vec r = builder.tangentCrossSection(branch, row.sample);
        // Along the tangent, no longer than the distance to the side point.
        EXPECT_LE(r.norm(), row.offset + 1e-9);
        EXPECT_GT(r.norm(), 0.0);
        if (row.alongX) {
            EXPECT_NEAR(r[0], row.offset, 1e-9);
            EXPECT_NEAR(r[1], 0.0, 1e-9);
        } else {
            EXPECT_GT(r[1], 0.1 * row.offset);
        }
    }
}

TEST(PartLimbs, TangentEndSectionsLookTwoAndAHalfTangentDistancesAlong)
{
    // The first ring of a tangent limb sits at its first sample with the end cross section; its
    // rib (the section turned a quarter) is recorded for drawing. From the first sample of the
    // turning axis the turn is 50 away, from the last it is 50 away too.
    struct Row {
        const char* name;
        double distForTan;
        bool straightEnds;
    };
    const Row rows[] = {
        { "a reach of 10 sees straight ends", 4.0, true },
        { "a reach of 75 sees the turn", 30.0, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SketchedShape sketch(nullptr);
        sketch.mesh = new TriMesh;
        SketchBranch branch(&sketch);
        turningAxis(branch, 5.0);
        branch.junctionDistances.assign(branch.axis.size(), 10000.0);
        // Two faces that are no terminals: both ends are junction ends, each with one ring.
        branch.faces = { 0, 1 };
        PartBuildSettings settings;
        settings.chordSections = false;
        settings.distForTan = row.distForTan;
        PartMeshBuilder builder(&sketch, settings);
        std::unique_ptr<Shape3d> shape(builder.shape());
        builder.buildLimbFromTangents(branch);
        ASSERT_GE(sketch.ribVectors.size(), 2u);
        const Vec first = sketch.ribVectors.front();
        const Vec last = sketch.ribVectors.back();
        EXPECT_EQ(sketch.ribOrigins.front(), branch.axis.front());
        EXPECT_EQ(sketch.ribOrigins.back(), branch.axis.back());
        // At the start the axis runs along x, so a straight view gives a rib along y; at the end
        // it runs along y and the rib lies along x.
        EXPECT_EQ(std::fabs(first[0]) < 1e-9, row.straightEnds) << first;
        EXPECT_EQ(std::fabs(last[1]) < 1e-9, row.straightEnds) << last;
    }
}

TEST(PartLimbs, AStraightLimbOfOnePieceHasOneBone)
{
    struct Row {
        const char* name;
        std::vector<qglviewer::Vec> outline;
        int tips;
        int roots;
    };
    const Row rows[] = {
        { "tip to tip", OutlineFixtures::rectangle(200.0, 50.0), 2, 0 },
        { "from a junction", OutlineFixtures::threeArmedStar(), 3, 3 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedSettingsForm settings;
        std::unique_ptr<SketchedShape> sketch = analysedOutline(row.outline, 1);
        Build build(sketch.get());
        ASSERT_TRUE(build.built);
        EXPECT_TRUE(isWellFormedPart(*build.shape));
        const int limbs = row.tips + row.roots == 2 ? 1 : 3;
        EXPECT_EQ(build.shape->numLimbParts, limbs);
        ASSERT_EQ(build.builder.segmentBoneTable().size(), static_cast<size_t>(limbs));
        EXPECT_EQ(jointsOfType(*build.shape, 0), row.tips);
        EXPECT_EQ(jointsOfType(*build.shape, 2), row.roots);
        EXPECT_EQ(jointsOfType(*build.shape, 1), 0);
        for (int s = 0; s < limbs; ++s) {
            const TorSkeletonBone* bone = build.builder.segmentBone(s);
            ASSERT_NE(bone, nullptr);
            EXPECT_EQ(bone->segmentID, s);
        }
        for (const RadialSkinEntry& entry : build.builder.radialSkinEntries())
            EXPECT_GT(entry.signedDistance, 0.0);
        // One tip vertex per free end, at the start or the end of its straightened limb.
        std::vector<double> tipStraight;
        for (TriMesh::VertexHandle v : build.shape->mesh.vertices())
            if (isTipVertex(*build.shape, v))
                tipStraight.push_back(build.shape->mesh.property(build.shape->straightPositionHandle, v)[2]);
        EXPECT_EQ(tipVertexCount(*build.shape), row.tips);
        ASSERT_EQ(tipStraight.size(), static_cast<size_t>(row.tips));
        if (row.tips == 2) {
            std::sort(tipStraight.begin(), tipStraight.end());
            EXPECT_EQ(tipStraight[0], 0.0);
            EXPECT_GT(tipStraight[1], 150.0) << "about the rectangle's length";
        }
    }
}

TEST(PartLimbs, ALimbOfThreePiecesHasThreeSegmentsJoinedAtBoundaryRings)
{
    ScopedSettingsForm settings;
    std::unique_ptr<SketchedShape> sketch = analysedOutline(OutlineFixtures::ellipse(), 3);
    ASSERT_EQ(sketch->branches.size(), 1u);
    ASSERT_EQ(sketch->branches[0].linearCylinders.size(), 3u);
    Build build(sketch.get());
    ASSERT_TRUE(build.built);
    EXPECT_TRUE(isWellFormedPart(*build.shape));
    EXPECT_EQ(build.shape->numLimbParts, 3);
    EXPECT_EQ(build.shape->numSegments, 3);
    EXPECT_EQ(build.shape->skeleton.joints.size(), 4u);
    EXPECT_EQ(jointsOfType(*build.shape, 0), 2);
    EXPECT_EQ(jointsOfType(*build.shape, 1), 2);
    ASSERT_EQ(build.builder.segmentBoneTable().size(), 3u);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(build.builder.segmentBone(s)->segmentID, s);

    // Two boundary rings, one ending segment 0 and one ending segment 1; their vertices are
    // bound to the bones on both sides.
    std::map<int, int> boundaryVertices;
    for (const RadialSkinEntry& entry : build.builder.radialSkinEntries()) {
        if (entry.signedDistance >= 0.0)
            continue;
        ++boundaryVertices[entry.segmentId];
        const StraightVertexInfo& info = build.shape->straightInfo.value(entry.vertexIndex);
        EXPECT_EQ(info.bones,
            (QSet<TorSkeletonBone*> { build.builder.segmentBone(entry.segmentId),
                build.builder.segmentBone(entry.segmentId + 1) }));
        EXPECT_DOUBLE_EQ(info.radius, -entry.signedDistance);
    }
    EXPECT_EQ(boundaryVertices.size(), 2u);
    EXPECT_EQ(boundaryVertices.count(0), 1u);
    EXPECT_EQ(boundaryVertices.count(1), 1u);
}

TEST(PartLimbs, LimbsWhoseLastPieceGetsNoRingKeepLaterBonesInStep)
{
    // Fitted to several pieces, the short pieces at a limb's end get no ring of their own. Each
    // limb's segments must still have their own bones, and every later limb its own.
    ScopedSettingsForm settings;
    for (int pieces : { 2, 3, 5, 8 }) {
        for (const auto& outline : { OutlineFixtures::threeArmedStar(), OutlineFixtures::humanoid() }) {
            SCOPED_TRACE(std::to_string(pieces) + " pieces per branch");
            std::unique_ptr<SketchedShape> sketch = analysedOutline(outline, pieces);
            Build build(sketch.get());
            ASSERT_TRUE(build.built);
            EXPECT_TRUE(isWellFormedPart(*build.shape));
            const std::vector<TorSkeletonBone*>& bones = build.builder.segmentBoneTable();
            ASSERT_EQ(bones.size(), static_cast<size_t>(build.shape->numLimbParts));
            for (size_t s = 0; s < bones.size(); ++s) {
                ASSERT_NE(bones[s], nullptr) << "segment " << s;
                EXPECT_EQ(bones[s]->segmentID, static_cast<int>(s));
            }
            // Every limb vertex belongs to a segment with a bone.
            for (TriMesh::VertexHandle v : build.shape->mesh.vertices()) {
                const int segment = build.shape->mesh.property(build.shape->vertexSegmentHandle, v) - 100;
                if (segment >= 0) {
                    EXPECT_NE(build.builder.segmentBone(segment), nullptr) << "vertex " << v.idx();
                }
            }
        }
    }
}

TEST(PartLimbs, GridEndsCloseFreeEndsWithPatchesOrTipsWhereNoPatchFits)
{
    struct Row {
        const char* name;
        std::vector<qglviewer::Vec> outline;
        // 1: every end takes a patch, 0: none does, -1: some do.
        int patchesFit;
    };
    const Row rows[] = {
        { "rings of 16 and more take a patch", OutlineFixtures::rectangle(200.0, 50.0), 1 },
        { "rings of 7 take a patch too", OutlineFixtures::rectangle(200.0, 30.0), 1 },
        { "rings of 3 to 5 cannot: the tips close them", OutlineFixtures::threeArmedStar(), 0 },
        { "the rings near an ellipse's tips are small", OutlineFixtures::ellipse(), -1 },
    };
    for (const Row& row : rows) {
        for (bool chords : { true, false }) {
            SCOPED_TRACE(std::string(row.name) + (chords ? ", chord sections" : ", tangent sections"));
            ScopedSettingsForm settings;
            settings.form().chordSectionsCheckBox->setChecked(chords);
            settings.form().gridMeshEndCheckBox->setChecked(true);
            std::unique_ptr<SketchedShape> sketch = analysedOutline(row.outline);
            Build build(sketch.get());
            ASSERT_TRUE(build.built);
            EXPECT_TRUE(isWellFormedPart(*build.shape));
            EXPECT_EQ(build.builder.refusedFaces(), 0);
            // Free ends keep tip joints either way; tip vertices only where no patch fits.
            const int tips = jointsOfType(*build.shape, 0);
            EXPECT_GE(tips, 2);
            const int tipVertices = tipVertexCount(*build.shape);
            if (row.patchesFit >= 0) {
                EXPECT_EQ(tipVertices, row.patchesFit ? 0 : tips);
            }
            EXPECT_LE(tipVertices, tips);
        }
    }
}

TEST(PartLimbs, ALimbTooShortForAnyRingStillGetsASurface)
{
    // 28 long and 10 wide: no sample lies a ring spacing from both ends.
    ScopedSettingsForm settings;
    std::unique_ptr<SketchedShape> sketch = analysedOutline(OutlineFixtures::ellipse(14.0, 5.0, 24));
    ASSERT_EQ(sketch->branches.size(), 1u);
    ASSERT_FALSE(sketch->branches[0].connector);
    Build build(sketch.get());
    ASSERT_TRUE(build.built);
    EXPECT_TRUE(isWellFormedPart(*build.shape));
    EXPECT_EQ(sketch->ribOrigins.size(), 1u);
}

TEST(PartLimbs, ChordSectionsAskedForAfterFittingWithoutThemFallBackToTangents)
{
    ScopedSettingsForm settings;
    settings.form().chordSectionsCheckBox->setChecked(false);
    std::unique_ptr<SketchedShape> sketch = analysedOutline(OutlineFixtures::threeArmedStar());
    settings.form().chordSectionsCheckBox->setChecked(true);
    Build build(sketch.get());
    ASSERT_TRUE(build.built);
    EXPECT_TRUE(isWellFormedPart(*build.shape));
}

TEST(PartLimbs, ShortBranchesThatEndAwayFromAJunctionTakeNoPartInIt)
{
    // Marked as connectors after fitting, arms of the star play the short branches that end in
    // no junction: the junction walk passes them by and the part stays closed.
    struct Row {
        const char* name;
        int stubs;
        bool part;
    };
    const Row rows[] = {
        { "one stub: a junction of two limbs", 1, true },
        { "two stubs: one limb whose junction end is fanned", 2, true },
        { "three stubs: nothing to build", 3, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedSettingsForm settings;
        std::unique_ptr<SketchedShape> sketch = analysedOutline(OutlineFixtures::threeArmedStar());
        int marked = 0;
        for (SketchBranch& branch : sketch->branches)
            if (!branch.connector && marked < row.stubs) {
                branch.connector = true;
                ++marked;
            }
        ASSERT_EQ(marked, row.stubs);
        Build build(sketch.get());
        ASSERT_EQ(build.built, row.part);
        if (!row.part) {
            EXPECT_EQ(build.shape->mesh.n_faces(), 0u);
            continue;
        }
        // With one limb left the junction's centre lies beyond the part: only the surface counts.
        if (row.stubs == 1)
            EXPECT_TRUE(isWellFormedPart(*build.shape));
        else
            EXPECT_TRUE(isClosedOrientedSurface(build.shape->mesh));
        EXPECT_EQ(build.shape->numLimbParts, 3 - row.stubs);
    }
}

TEST(PartLimbs, EachEndOfALimbBelongsToTheSegmentThere)
{
    for (bool grid : { false, true }) {
        SCOPED_TRACE(grid ? "grid ends" : "tip ends");
        ScopedSettingsForm settings;
        settings.form().gridMeshEndCheckBox->setChecked(grid);
        std::unique_ptr<SketchedShape> sketch = analysedOutline(OutlineFixtures::ellipse(), 3);
        Build build(sketch.get());
        ASSERT_TRUE(build.built);
        const Shape3d& shape = *build.shape;
        ASSERT_EQ(shape.numLimbParts, 3);
        // The end closures of this junction-free limb: tips and patch vertices (no limb segment).
        // Their faces belong to segment 0 at the start of the axis and to segment 2 at its end.
        const Vec start = sketch->branches[0].axis.front();
        const Vec end = sketch->branches[0].axis.back();
        int tips = 0;
        int patchVertices = 0;
        for (TriMesh::VertexHandle v : shape.mesh.vertices()) {
            const int limbSegment = shape.mesh.property(shape.vertexSegmentHandle, v) - 100;
            const bool tip = isTipVertex(shape, v);
            if (!tip && limbSegment >= 0)
                continue;
            (tip ? tips : patchVertices)++;
            const Vec p = shape.mesh.property(shape.restPositionHandle, v);
            const int expected = (p - start).norm() < (p - end).norm() ? 0 : 2;
            if (tip) {
                EXPECT_EQ(limbSegment, expected);
            }
            for (TriMesh::ConstVertexFaceIter f = shape.mesh.cvf_iter(v); f.is_valid(); ++f)
                EXPECT_EQ(shape.mesh.property(shape.segmentIDHandle, *f), expected);
        }
        EXPECT_EQ(patchVertices > 0, grid);
        EXPECT_EQ(tips, grid ? 1 : 2) << "of this ellipse's two end rings one takes a patch";
    }
}
