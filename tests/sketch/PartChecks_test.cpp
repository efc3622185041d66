// The shared part check must catch what it promises to catch, or the part tests prove nothing.

#include "PartChecks.h"
#include "ShapeFixtures.h"
#include "TorSkeletonJoint.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

typedef OpenMesh::Vec3d Vec;

} // namespace

TEST(PartChecks, ASolidPartPassesAndEveryFoldOrStrayJointIsNamed)
{
    // A tube of radius 0.5 round the z axis from 0 to 4, its tips moved in off their caps.
    struct Row {
        const char* name;
        std::function<void(TubeFixture&)> change;
        const char* fault; // null: passes
    };
    const Row rows[] = {
        { "as built", [](TubeFixture&) {}, nullptr },
        { "a tip on its cap's centre", [](TubeFixture& t) { t.joints[0]->position = Vec(0.0, 0.0, 0.0); },
            "lies outside the surface" },
        { "a tip beyond its cap", [](TubeFixture& t) { t.joints[2]->position = Vec(0.0, 0.0, 4.2); },
            "lies outside the surface" },
        { "a joint through the wall", [](TubeFixture& t) { t.joints[1]->position = Vec(0.6, 0.0, 2.0); },
            "lies outside the surface" },
        { "a vertex pushed through the far wall",
            [](TubeFixture& t) {
                TriMesh& mesh = t.shape->mesh;
                const TriMesh::VertexHandle v(2 * 6); // ring 2 of 5, at angle 0
                mesh.set_point(v, Vec(-1.0, 0.0, mesh.point(v)[2]));
            },
            "the surface intersects itself" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeFixture tube = makeCappedTube();
        tube.joints[0]->position = Vec(0.0, 0.0, 0.5);
        tube.joints[2]->position = Vec(0.0, 0.0, 3.5);
        row.change(tube);
        const ::testing::AssertionResult result = isWellFormedPart(*tube.shape);
        if (!row.fault) {
            EXPECT_TRUE(result);
            continue;
        }
        EXPECT_FALSE(result);
        EXPECT_NE(std::string(result.message()).find(row.fault), std::string::npos) << result.message();
    }
}

TEST(PartChecks, SilhouetteOverlapIsTheCoveredShareOfTheUnion)
{
    // The octahedron of radius 1 is seen from above as the diamond |x| + |y| <= 1 (area 2).
    std::unique_ptr<Shape3d> part = makeSpherePart();
    const std::vector<qglviewer::Vec> diamond { { 1, 0, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 0, -1, 0 } };
    const std::vector<qglviewer::Vec> square { { -1, -1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { -1, 1, 0 } };
    const std::vector<qglviewer::Vec> away { { 3, 3, 0 }, { 4, 3, 0 }, { 4, 4, 0 }, { 3, 4, 0 } };
    EXPECT_GT(silhouetteOverlap(part->mesh, diamond), 0.99);
    EXPECT_NEAR(silhouetteOverlap(part->mesh, square), 0.5, 0.01);
    EXPECT_EQ(silhouetteOverlap(part->mesh, away), 0.0);
}
