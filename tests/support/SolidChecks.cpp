/*
 * Answers geometric questions about a triangle mesh by copying it into a CGAL surface mesh and
 * querying the copy. Each public function makes its own copy through toSolid, so nothing is cached
 * between calls and a changed mesh is simply passed again. Results come back as face indices of
 * the source mesh, which holds only while the copy numbers its faces in the same order.
 */
#include "SolidChecks.h"

#include "TriMesh.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{

typedef CGAL::Exact_predicates_inexact_constructions_kernel Kernel;
typedef Kernel::Point_3 Point;
typedef CGAL::Surface_mesh<Point> Solid;
typedef Solid::Face_index SolidFace;

// The same vertices and faces in the same order, so that face i of the copy is face i of `mesh`.
Solid toSolid(const TriMesh& mesh)
{
    Solid solid;
    // Looked up below by the source vertex's idx(), so the mesh must have no deleted vertices:
    // iteration skips those, and the later entries would shift.
    std::vector<Solid::Vertex_index> vertices;
    vertices.reserve(mesh.n_vertices());
    for (TriMesh::VertexHandle v : mesh.vertices()) {
        const OpenMesh::Vec3d& p = mesh.point(v);
        vertices.push_back(solid.add_vertex(Point(p[0], p[1], p[2])));
    }
    for (TriMesh::FaceHandle f : mesh.faces()) {
        std::vector<Solid::Vertex_index> corners;
        for (TriMesh::ConstFaceVertexIter v = mesh.cfv_iter(f); v.is_valid(); ++v)
            corners.push_back(vertices[static_cast<size_t>(v->idx())]);
        solid.add_face(corners);
    }
    return solid;
}

} // namespace

std::vector<std::pair<int, int>> selfIntersectingFaces(const TriMesh& mesh)
{
    const Solid solid = toSolid(mesh);
    std::vector<std::pair<SolidFace, SolidFace>> pairs;
    CGAL::Polygon_mesh_processing::self_intersections(solid, std::back_inserter(pairs));
    std::vector<std::pair<int, int>> result;
    result.reserve(pairs.size());
    for (const auto& pair : pairs) {
        const int a = static_cast<int>(pair.first.idx());
        const int b = static_cast<int>(pair.second.idx());
        // CGAL may report a pair in either order, so (7, 3) is stored as (3, 7); sorting the list
        // afterwards makes it comparable with an expected one.
        result.push_back({ std::min(a, b), std::max(a, b) });
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<bool> strictlyInside(const TriMesh& mesh, const std::vector<OpenMesh::Vec3d>& points)
{
    const Solid solid = toSolid(mesh);
    // Refers to `solid` and serves all the points, so the solid must outlive it.
    const CGAL::Side_of_triangle_mesh<Solid, Kernel> side(solid);
    std::vector<bool> inside;
    inside.reserve(points.size());
    for (const OpenMesh::Vec3d& p : points) {
        const bool finite = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        // A point with a NaN or infinite coordinate counts as outside and never reaches CGAL;
        // ON_BOUNDARY gives false too.
        inside.push_back(finite && side(Point(p[0], p[1], p[2])) == CGAL::ON_BOUNDED_SIDE);
    }
    return inside;
}

double distanceToSurface(const TriMesh& mesh, const OpenMesh::Vec3d& point)
{
    typedef CGAL::AABB_face_graph_triangle_primitive<Solid> Primitive;
    typedef CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>> Tree;
    const Solid solid = toSolid(mesh);
    const Tree tree(faces(solid).first, faces(solid).second, solid);
    // Unsigned: a point 3 units inside or outside has squared distance 9 and gives 3.
    return std::sqrt(CGAL::to_double(tree.squared_distance(Point(point[0], point[1], point[2]))));
}
