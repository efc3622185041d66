/*
 * Merges pairs of overlapping parts and checks the mesh, skeleton, skinning weights and vertex
 * marks that result. Scene builders place two shapes and name the joints to connect; the tests
 * hand both parts to a merger, which writes the joined shape into the first one. One parameterized
 * suite covers merges that succeed under different skin states and smoothing settings. Another
 * covers merges that must fail, print a message and leave both parts as they were. The settings
 * form has to exist before a merge, since the tests steer smoothing through its controls.
 */
#include "PartMerger.h"

#include "GeometryHelpers.h"
#include "MergeFixtures.h"
#include "PartChecks.h"
#include "SettingsFixture.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "WeightChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace
{

const double kPi = 3.14159265358979323846;

// Two placed parts and the joints at which a merge joins their skeletons.
struct MergeScene {
    // The scene owns the parts, while the joint pointers refer into the skeletons of their shapes.
    // They stay null when a scene names no joints, and they must not outlive the parts.
    std::unique_ptr<PlacedPart> a;
    std::unique_ptr<PlacedPart> b;
    TorSkeletonJoint* attachA = nullptr;
    TorSkeletonJoint* attachB = nullptr;
};

TubeFixture tube(SkinState state, double radius, int sides)
{
    return makeCappedTube(state, 41, sides, 4.0, radius);
}

// A thin tube whose tip sits near the middle joint of a thick one, its axis across it (a little
// off the thick tube's vertex lines, so that no vertex of one lies on the other's surface).
MergeScene tubeIntoTube(SkinState stateA, SkinState stateB)
{
    MergeScene scene;
    TubeFixture thick = tube(stateA, 0.5, 24);
    TubeFixture thin = tube(stateB, 0.3, 16);
    // The joints are picked here because the shape is handed over below. They belong to the
    // skeleton inside the shape, which moves by pointer, so their addresses stay valid.
    scene.attachA = thick.joints[1];
    scene.attachB = thin.joints[0];
    scene.a = std::make_unique<PlacedPart>(std::move(thick.shape), qglviewer::Vec(0.0, 0.0, 0.0));
    // A turn of -90 degrees about x carries the local z axis onto y, which lays the thin tube
    // across the thick one.
    scene.b = std::make_unique<PlacedPart>(
        std::move(thin.shape), qglviewer::Vec(0.013, 0.0, 2.031), qglviewer::Vec(1.0, 0.0, 0.0), -kPi / 2.0);
    // The twist of 0.05 radians is about the tube's own z axis, so it shifts the vertex lines
    // without tilting the tube.
    scene.b->frame.rotate(qglviewer::Quaternion(qglviewer::Vec(0.0, 0.0, 1.0), 0.05));
    return scene;
}

// A tube whose tip joint sits at the centre of a sphere; `sphereFirst` makes the sphere the target.
MergeScene tubeAndSphere(bool sphereFirst)
{
    MergeScene scene;
    // Moving limb.shape away below empties only that member; limb.joints can still be read
    // afterwards.
    TubeFixture limb = tube(SkinState::SkinnedFinished, 0.3, 16);
    auto tubePart = std::make_unique<PlacedPart>(std::move(limb.shape), qglviewer::Vec(0.0, 0.0, 0.0));
    auto spherePart = std::make_unique<PlacedPart>(
        makeFineSphere(SkinState::SkinnedFinished), qglviewer::Vec(0.0, 0.0, 0.0));
    TorSkeletonJoint* centre = *spherePart->shape->skeleton.joints.begin();
    if (sphereFirst) {
        scene.a = std::move(spherePart);
        scene.b = std::move(tubePart);
        scene.attachA = centre;
        scene.attachB = limb.joints[0];
    } else {
        scene.a = std::move(tubePart);
        scene.b = std::move(spherePart);
        scene.attachA = limb.joints[0];
        scene.attachB = centre;
    }
    return scene;
}

// Parameters are created before any test runs, so a case holds a function that builds its scene
// instead of the scene itself. Each test then gets parts of its own that it may change.
struct MergeCase {
    const char* name;
    std::function<MergeScene()> build;
    double smoothingReach;
    bool cotangent;
};

class PartMergerTest : public testing::TestWithParam<MergeCase>
{
protected:
    ScopedSettingsForm settings;
};

TEST_P(PartMergerTest, GivesOneClosedSurfaceAndOneSkeleton)
{
    const MergeCase& test = GetParam();
    settings.form().smoothingRegSpinBox->setValue(test.smoothingReach);
    settings.form().ctgMergeSmoothCheckBox->setChecked(test.cotangent);
    MergeScene scene = test.build();
    updateModelsQuietly(*scene.a, *scene.b);
    // Both states are read before the merge, because the merge rewrites the first shape and may
    // make it skinned.
    const bool skinnedA = scene.a->shape->isSkinned();
    const bool skinnedB = scene.b->shape->isSkinned();
    // The second part gets a scale of its own, so the check after the merge shows that the result
    // takes over this value.
    const double scaleB = scene.b->shape->sscale = 1.25;

    PartMerger merger(scene.a->part(scene.attachA), scene.b->part(scene.attachB));
    testing::internal::CaptureStdout();
    const bool merged = merger.merge();
    // Capturing ends before the assertion, so that a failure can show what the merger printed and
    // later output is visible again.
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(merged) << output;

    // The merged result lives in the first part's shape, and its attach joint must survive as the
    // same object.
    const Shape3d& shape = *scene.a->shape;
    EXPECT_TRUE(isClosedOrientedSurface(shape.mesh));
    EXPECT_TRUE(isSkeletonTree(shape.skeleton));
    EXPECT_EQ(shape.skeleton.joints.count(scene.attachA), 1u);
    EXPECT_TRUE(weightsAreConsistent(shape));
    // One skinned part is enough to make the whole result skinned, so vertices from the unskinned
    // part need valid weights too.
    if (skinnedA || skinnedB) {
        EXPECT_TRUE(shape.isSkinned());
        EXPECT_TRUE(hasValidWeights(shape, false, 1e-9)) << output;
    }
    EXPECT_EQ(shape.sscale, scaleB);

    // The seams survive the garbage collection as live vertices of the smoothing band, marked
    // 1000, unless local reskinning (both parts skinned) marked them as its seeds since.
    const bool reskinned = skinnedA && skinnedB;
    // Seams hold plain vertex indices. Deleting faces renumbers vertices at garbage collection, so
    // the indices must have been translated to stay in range and point at marked vertices.
    size_t seamVertices = 0;
    for (const std::list<int>& seam : merger.seams) {
        EXPECT_GE(seam.size(), 3u);
        for (int v : seam) {
            ASSERT_GE(v, 0);
            ASSERT_LT(static_cast<size_t>(v), shape.mesh.n_vertices());
            const double mark = shape.mesh.property(shape.positionWeightHandle, TriMesh::VertexHandle(v));
            if (reskinned)
                EXPECT_TRUE(mark == 500.0 || mark == 200.0) << "seam vertex " << v << " marked " << mark;
            else
                EXPECT_EQ(mark, 1000.0) << "seam vertex " << v;
        }
        seamVertices += seam.size();
    }
    // Seeds are gathered as soon as one part is skinned, while the marks change only when both
    // are. With only the target skinned, the seams therefore stay at 1000 although the seeds are
    // filled.
    EXPECT_EQ(merger.reskinSeeds.size(), skinnedA || skinnedB ? seamVertices : 0u);
    size_t band = 0;
    for (TriMesh::VertexHandle vh : shape.mesh.vertices()) {
        const double w = shape.mesh.property(shape.positionWeightHandle, vh);
        const bool known = w == 0.0 || w == 1000.0
            || (reskinned && (w == 200.0 || w == 300.0 || w == 400.0 || w == 500.0));
        EXPECT_TRUE(known) << "vertex " << vh.idx() << " weighs " << w;
        // The comparison adds 1 for a vertex marked 1000 and 0 for any other.
        band += w == 1000.0;
    }
    // Without reach the band is the seams themselves.
    if (!reskinned) {
        if (test.smoothingReach == 0.0)
            EXPECT_EQ(band, seamVertices);
        else
            EXPECT_GT(band, seamVertices);
    }
}

MergeScene skinnedTubes()
{
    return tubeIntoTube(SkinState::SkinnedFinished, SkinState::SkinnedFinished);
}

MergeScene unskinnedTubes()
{
    return tubeIntoTube(SkinState::NotSkinned, SkinState::NotSkinned);
}

// The reach of 99.99 is the upper limit of the spin box. The last argument names each test after
// its case, and such names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Pairs, PartMergerTest,
    testing::Values(MergeCase { "SkinnedTubes", skinnedTubes, 0.6, false },
        MergeCase { "UnskinnedTubes", unskinnedTubes, 0.6, false },
        MergeCase { "OnlyTargetSkinned",
            [] { return tubeIntoTube(SkinState::SkinnedFinished, SkinState::NotSkinned); }, 0.6, false },
        MergeCase { "OnlyOtherSkinned",
            [] { return tubeIntoTube(SkinState::NotSkinned, SkinState::SkinnedFinished); }, 0.6, false },
        MergeCase { "NoSmoothingReach", unskinnedTubes, 0.0, false },
        MergeCase { "LongestSmoothingReach", unskinnedTubes, 99.99, false },
        MergeCase { "CotangentSmoothing", skinnedTubes, 0.6, true },
        MergeCase { "TubeTakesSphere", [] { return tubeAndSphere(false); }, 0.6, false },
        MergeCase { "SphereTakesTube", [] { return tubeAndSphere(true); }, 0.6, true }),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    // Builds the scene; called twice, for the parts to merge and for a copy to compare with.
    std::function<MergeScene()> build;
    // Text that must occur somewhere in the captured output; it tells one cause of failure from
    // another.
    const char* message;
};

class PartMergerFailureTest : public testing::TestWithParam<FailureCase>
{
protected:
    ScopedSettingsForm settings;
};

TEST_P(PartMergerFailureTest, ChangesNeitherPart)
{
    MergeScene scene = GetParam().build();
    // The builder runs a second time for a reference that no merger touches, so a builder must
    // give the same shapes on every call.
    const MergeScene untouched = GetParam().build();
    updateModelsQuietly(*scene.a, *scene.b);
    PartMerger merger(scene.a->part(scene.attachA), scene.b->part(scene.attachB));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(merger.merge());
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find(GetParam().message), std::string::npos) << output;
    expectSameShape(*untouched.a->shape, *scene.a->shape);
    expectSameShape(*untouched.b->shape, *scene.b->shape);
}

INSTANTIATE_TEST_SUITE_P(Faults, PartMergerFailureTest,
    testing::Values(FailureCase { "PartsApart",
                        [] {
                            MergeScene scene
                                = tubeIntoTube(SkinState::NotSkinned, SkinState::SkinnedFinished);
                            // The tubes have radii 0.5 and 0.3, so 5 units between them leaves a
                            // wide gap and no intersection.
                            scene.b->frame.setPosition(qglviewer::Vec(5.0, 0.0, 0.0));
                            return scene;
                        },
                        "Merging failed!\n" },
        FailureCase { "OtherMeshOpen",
            [] {
                MergeScene scene = skinnedTubes();
                TriMesh& mesh = scene.b->shape->mesh;
                // Deleting a face only marks it; garbage_collection then removes it for real. The
                // tubes still overlap, so the hole is what makes this merge fail.
                mesh.delete_face(TriMesh::FaceHandle(0), false);
                mesh.garbage_collection();
                return scene;
            },
            "Merging failed!\n" },
        FailureCase { "TouchAtOneVertex",
            [] {
                // A small sphere about one vertex of the tube (a little off it, so that no edge runs
                // through the sphere's centre): every crossing of the tube's edges falls on that
                // vertex, and its loop is empty.
                MergeScene scene;
                TubeFixture limb = tube(SkinState::SkinnedFinished, 0.3, 16);
                const OpenMesh::Vec3d p = limb.shape->mesh.point(TriMesh::VertexHandle(20 * 16));
                // The point p was copied before the shape moves away here. The offset of (0.001,
                // 0.002, 0.003) is about 0.0037 long, small against the sphere's 0.03. Both attach
                // joints stay null in this scene.
                scene.a = std::make_unique<PlacedPart>(std::move(limb.shape), qglviewer::Vec(0.0, 0.0, 0.0));
                scene.b = std::make_unique<PlacedPart>(makeFineSphere(SkinState::SkinnedFinished, 2, 0.03),
                    qglviewer::Vec(p[0] + 0.001, p[1] + 0.002, p[2] + 0.003));
                return scene;
            },
            "Intersection loop is too short!\n" }),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(PartMerger, CopiedWeightsLeaveOutPrunedBonesAndSumToOne)
{
    ScopedSettingsForm settings;
    MergeScene scene = tubeIntoTube(SkinState::SkinnedFinished, SkinState::SkinnedFinished);
    // merge() is not called here: the merger only supplies the bone map and the copying under
    // test, and the map is filled by hand.
    PartMerger merger(scene.a->part(), scene.b->part());
    TorSkeletonBone* kept = *scene.a->shape->skeleton.bones.begin();
    TorSkeletonBone* fromB = *scene.b->shape->skeleton.bones.begin();
    // This bone gets no entry in the map, which is how the copy recognizes a pruned bone. The
    // second skeleton needs at least two bones for this.
    TorSkeletonBone* pruned = *std::next(scene.b->shape->skeleton.bones.begin());
    merger.boneMap.insert(fromB, kept);
    TriMesh& mesh = scene.a->shape->mesh;

    const TriMesh::VertexHandle w = scene.a->shape->addVertex(OpenMesh::Vec3d(0.0, 0.0, 0.0));
    // Only 0.25 has a mapped bone, and dividing it by the remaining sum of 0.25 gives 1.
    merger.copyVertexWeights(w, SkinningWeights { { fromB, 0.25 }, { pruned, 0.75 } });
    const SkinningWeights& copied = mesh.property(scene.a->shape->skinningWeightsHandle, w);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.begin()->first, kept);
    EXPECT_DOUBLE_EQ(copied.begin()->second, 1.0);

    // Nothing left to scale: the map stays empty, never NaN.
    const TriMesh::VertexHandle orphan = scene.a->shape->addVertex(OpenMesh::Vec3d(0.0, 0.0, 0.0));
    merger.copyVertexWeights(orphan, SkinningWeights { { pruned, 1.0 } });
    EXPECT_TRUE(mesh.property(scene.a->shape->skinningWeightsHandle, orphan).empty());
    // A mapped bone with weight 0 also leaves a sum of 0, but here the entry is kept with its 0
    // instead of being divided.
    merger.copyVertexWeights(orphan, SkinningWeights { { fromB, 0.0 } });
    EXPECT_EQ(mesh.property(scene.a->shape->skinningWeightsHandle, orphan).at(kept), 0.0);
}

} // namespace
