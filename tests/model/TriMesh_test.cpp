/*
 * Checks TriMesh through its public interface: the stored bounding box, the standard properties,
 * the status flags and copying. The box tests build a mesh of bare vertices with meshOf, call
 * updateBoundingBox and compare both corners through expectVec; the box is a stored result, so a
 * change to the mesh shows in it only after the next call. The later tests lean on OpenMesh
 * counting the requests for a status array, which goes away only with its last release. Each test
 * builds its own meshes and shares no state with the others.
 */
#include "TriMesh.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using OpenMesh::Vec3d;

namespace
{

// Compares coordinate by coordinate with gtest's non-fatal check, which allows four units in the
// last place, so one call can report more than one wrong axis.
void expectVec(const Vec3d& actual, const Vec3d& expected, const std::string& label)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(actual[i], expected[i]) << label << " coordinate " << i;
}

// Adds vertices only, no faces. Handles follow the order of the list, which lets the tests address
// point k as VertexHandle(k).
TriMesh meshOf(const std::vector<Vec3d>& points)
{
    TriMesh mesh;
    for (const Vec3d& p : points)
        mesh.add_vertex(p);
    return mesh;
}

} // namespace

TEST(TriMeshBoundingBox, CoversEveryVertexAxisByAxis)
{
    struct Row {
        const char* name;
        std::vector<Vec3d> points;
        Vec3d min, max;
    };
    // In the last row zero lies outside the box. A search that started from zero instead of from a
    // vertex would return (0, 0, 0) as its maximum there, not (-1, -2, -3).
    const std::vector<Row> rows = {
        { "one vertex: a box of zero size", { { 1.5, -2, 3 } }, { 1.5, -2, 3 }, { 1.5, -2, 3 } },
        { "flat triangulation keeps z = 0", { { 0, 0, 0 }, { 4, 1, 0 }, { -2, 3, 0 } }, { -2, 0, 0 },
            { 4, 3, 0 } },
        // Each extreme comes from a different vertex, and vertex 0 holds none of them.
        { "axes are independent", { { 0, 0, 0 }, { -1, 5, 2 }, { 3, -4, 1 }, { 2, 1, -6 }, { 1, 2, 9 } },
            { -1, -4, -6 }, { 3, 5, 9 } },
        { "all negative", { { -5, -5, -5 }, { -1, -2, -3 } }, { -5, -5, -5 }, { -1, -2, -3 } },
    };
    for (const Row& row : rows) {
        TriMesh mesh = meshOf(row.points);
        mesh.updateBoundingBox();
        expectVec(mesh.boundingBoxMin, row.min, row.name);
        expectVec(mesh.boundingBoxMax, row.max, row.name);
    }
}

TEST(TriMeshBoundingBox, DeletedVerticesStillCount)
{
    TriMesh mesh = meshOf({ { 0, 0, 0 }, { 1, 1, 1 }, { 10, -10, 0 } });
    // delete_vertex only marks the vertex in its status flags; the point stays stored until
    // garbage collection. Vertex 2 alone supplies x = 10 and y = -10, so both corners would differ
    // if marked vertices were skipped.
    mesh.delete_vertex(TriMesh::VertexHandle(2));
    mesh.updateBoundingBox();
    expectVec(mesh.boundingBoxMin, Vec3d(0, -10, 0), "before garbage collection");
    expectVec(mesh.boundingBoxMax, Vec3d(10, 1, 1), "before garbage collection");
}

TEST(TriMeshBoundingBox, EmptyMeshLeavesTheBoxAlone)
{
    TriMesh fresh;
    fresh.updateBoundingBox();
    expectVec(fresh.boundingBoxMin, Vec3d(0, 0, 0), "fresh min");
    expectVec(fresh.boundingBoxMax, Vec3d(0, 0, 0), "fresh max");

    TriMesh mesh = meshOf({ { 1, 2, 3 }, { 4, 5, 6 } });
    mesh.updateBoundingBox();
    // clear() removes the vertices but not the box, and the update that follows finds nothing to
    // measure, so the corners of the two former points remain.
    mesh.clear();
    mesh.updateBoundingBox();
    expectVec(mesh.boundingBoxMin, Vec3d(1, 2, 3), "cleared min");
    expectVec(mesh.boundingBoxMax, Vec3d(4, 5, 6), "cleared max");
}

TEST(TriMeshBoundingBox, StaleUntilRecomputed)
{
    TriMesh mesh = meshOf({ { 0, 0, 0 }, { 1, 1, 1 } });
    mesh.updateBoundingBox();
    // Moves vertex 1 from (1, 1, 1) to (5, -3, 1). After the update the maximum y is 0, which now
    // comes from vertex 0.
    mesh.set_point(TriMesh::VertexHandle(1), Vec3d(5, -3, 1));
    expectVec(mesh.boundingBoxMax, Vec3d(1, 1, 1), "stale max");
    expectVec(mesh.boundingBoxMin, Vec3d(0, 0, 0), "stale min");
    mesh.updateBoundingBox();
    expectVec(mesh.boundingBoxMax, Vec3d(5, 0, 1), "updated max");
    expectVec(mesh.boundingBoxMin, Vec3d(0, -3, 0), "updated min");
}

TEST(TriMesh, StandardPropertiesExistUnderOpenMeshNames)
{
    // Other code looks the standard properties up by name (normals in particular).
    const TriMesh mesh;
    // get_property_handle matches the value type as well as the name, so these declarations also
    // pin down how normals and colours are stored.
    OpenMesh::VPropHandleT<Vec3d> vertexNormals;
    OpenMesh::FPropHandleT<Vec3d> faceNormals;
    OpenMesh::VPropHandleT<OpenMesh::Vec3uc> colours;
    EXPECT_TRUE(mesh.get_property_handle(vertexNormals, "v:normals"));
    EXPECT_TRUE(mesh.get_property_handle(faceNormals, "f:normals"));
    EXPECT_TRUE(mesh.get_property_handle(colours, "v:colors"));
    EXPECT_TRUE(mesh.has_vertex_status() && mesh.has_edge_status() && mesh.has_face_status());
    EXPECT_FALSE(mesh.has_halfedge_normals());
}

TEST(TriMesh, StatusSurvivesOneReleaseByACaller)
{
    // A caller that requests and releases the status flags for its own use (garbage collection
    // after deleting elements) must not take them away from the mesh.
    TriMesh mesh = meshOf({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } });
    // One release leaves the flags in place only if the mesh holds at least two requests for each
    // kind.
    mesh.release_vertex_status();
    mesh.release_edge_status();
    mesh.release_face_status();
    EXPECT_TRUE(mesh.has_vertex_status());
    EXPECT_TRUE(mesh.has_edge_status());
    EXPECT_TRUE(mesh.has_face_status());
}

TEST(TriMesh, CopiesCarryConnectivityPropertiesAndStatusCounts)
{
    TriMesh source;
    std::vector<TriMesh::VertexHandle> v;
    for (const Vec3d& p : { Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(0, 1, 0), Vec3d(1, 1, 2) })
        v.push_back(source.add_vertex(p));
    ASSERT_TRUE(source.add_face(v[0], v[1], v[2]).is_valid());
    // The faces share the edge between v[1] and v[2] and run along it in opposite directions, as
    // OpenMesh requires of two faces on one edge.
    ASSERT_TRUE(source.add_face(v[1], v[3], v[2]).is_valid());
    OpenMesh::FPropHandleT<int> segment;
    source.add_property(segment, "segmentID");
    source.property(segment, TriMesh::FaceHandle(0)) = 7;
    source.property(segment, TriMesh::FaceHandle(1)) = 9;
    source.updateBoundingBox();

    TriMesh constructed(source);
    TriMesh assigned;
    assigned.add_vertex(Vec3d(100, 100, 100)); // replaced by the assignment
    assigned = source;
    source.property(segment, TriMesh::FaceHandle(0)) = -1; // the copies are independent

    for (TriMesh* copy : { &constructed, &assigned }) {
        EXPECT_EQ(copy->n_vertices(), 4u);
        EXPECT_EQ(copy->n_faces(), 2u);
        expectVec(copy->point(TriMesh::VertexHandle(3)), Vec3d(1, 1, 2), "copied point");
        expectVec(copy->boundingBoxMax, Vec3d(1, 1, 2), "copied box");
        OpenMesh::FPropHandleT<int> copied;
        // The handle is looked up by name in each copy, which shows that the property's name was
        // copied along with its values.
        ASSERT_TRUE(copy->get_property_handle(copied, "segmentID"));
        EXPECT_EQ(copy->property(copied, TriMesh::FaceHandle(0)), 7);
        EXPECT_EQ(copy->property(copied, TriMesh::FaceHandle(1)), 9);
        // A release on the copy tests the copied request counts: a copy that came out with a
        // single request would lose its flags here.
        copy->release_vertex_status();
        copy->release_face_status();
        EXPECT_TRUE(copy->has_vertex_status());
        EXPECT_TRUE(copy->has_face_status());
    }
}
