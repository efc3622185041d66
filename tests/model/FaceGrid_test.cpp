/*
 * Compares the grid's search for the face that a segment crosses with a plain walk over the mesh,
 * on spheres of several refinements with one face deleted. Random segments and deliberately
 * awkward ones are collected first, then both searches answer for each of them and must agree on
 * hit or miss and on the place.
 */
#include "FaceGrid.h"

#include "GeometryHelpers.h"
#include "IntersectionLoops.h"
#include "ShapeFixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

// The grid answers as the walk over every face does: the crossed face of smallest index, at the
// same place; segments through corners and edges, along faces and outside the mesh included.
TEST(FaceGrid, FindsTheFirstCrossedFaceAsAWalkOverEveryFaceDoes)
{
    for (const int levels : { 0, 2, 3 }) {
        SCOPED_TRACE(levels);
        TriMesh mesh;
        makeIcosphere(mesh, 1.0, levels);
        // The face is marked deleted but keeps its index, since no garbage collection follows. It
        // goes before the grid is built, and no answer may name it.
        mesh.delete_face(TriMesh::FaceHandle(3), false);
        const FaceGrid grid(mesh);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> coordinate(-1.3, 1.3);
        std::uniform_real_distribution<double> step(-0.3, 0.3);
        std::vector<std::pair<OpenMesh::Vec3d, OpenMesh::Vec3d>> segments;
        for (int i = 0; i < 3000; ++i) {
            const OpenMesh::Vec3d p(coordinate(random), coordinate(random), coordinate(random));
            segments.emplace_back(p, p + OpenMesh::Vec3d(step(random), step(random), step(random)));
        }
        // From corner to corner, and from the centre out through every corner.
        for (TriMesh::EdgeHandle e : mesh.edges()) {
            const TriMesh::HalfedgeHandle h = mesh.halfedge_handle(e, 0);
            segments.emplace_back(
                mesh.point(mesh.from_vertex_handle(h)), mesh.point(mesh.to_vertex_handle(h)));
        }
        // Several faces meet at the corner that such a segment passes through, so the choice
        // between equal crossings is put to the test.
        for (TriMesh::VertexHandle v : mesh.vertices())
            segments.emplace_back(OpenMesh::Vec3d(0.0, 0.0, 0.0), 1.5 * mesh.point(v));
        segments.emplace_back(OpenMesh::Vec3d(3.0, 3.0, 3.0), OpenMesh::Vec3d(4.0, 3.0, 3.0));
        int crossings = 0;
        for (const auto& segment : segments) {
            OpenMesh::Vec3d walked;
            const bool hit = segmentCrossesAnyFace(mesh, segment.first, segment.second, &walked);
            double s = -1.0;
            const int face = grid.firstCrossedFace(segment.first, segment.second, &s);
            ASSERT_EQ(face >= 0, hit);
            if (!hit)
                continue;
            ++crossings;
            EXPECT_NE(face, 3);
            double t = 0.0;
            ASSERT_TRUE(segmentIntersectsFace(segment.first, segment.second, mesh, face, &t));
            // Exact equality: the parameter from the grid must be the very number that the
            // single-face test computes for that face.
            EXPECT_EQ(s, t);
            EXPECT_LT((segment.first + s * (segment.second - segment.first) - walked).norm(), 1e-12);
        }
        // Guards against a comparison that passes because nearly all segments miss.
        EXPECT_GT(crossings, 100);
    }
}

TEST(FaceGrid, AnEmptyMeshHasNoFaceToCross)
{
    TriMesh mesh;
    const FaceGrid grid(mesh);
    double s = 0.0;
    // With no face there is no extent to lay a grid over; the answer is -1, as for a miss.
    EXPECT_EQ(grid.firstCrossedFace(OpenMesh::Vec3d(0.0, 0.0, 0.0), OpenMesh::Vec3d(1.0, 1.0, 1.0), &s), -1);
}

} // namespace
