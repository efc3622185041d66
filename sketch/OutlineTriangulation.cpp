#include "OutlineTriangulation.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <list>

namespace
{

typedef CGAL::Exact_predicates_inexact_constructions_kernel Kernel;

// Per face: how many constrained edges lie between it and the infinite face; -1 not yet known.
struct FaceNesting {
    int level = -1;
};

typedef CGAL::Triangulation_vertex_base_with_info_2<int, Kernel> VertexBase;
typedef CGAL::Triangulation_face_base_with_info_2<FaceNesting, Kernel> FaceInfoBase;
typedef CGAL::Constrained_triangulation_face_base_2<Kernel, FaceInfoBase> FaceBase;
typedef CGAL::Triangulation_data_structure_2<VertexBase, FaceBase> DataStructure;
// Any crossing of the outline, or a corner lying on another edge, throws instead of inserting a
// new point: the mesh must have exactly the outline's points.
typedef CGAL::Constrained_Delaunay_triangulation_2<Kernel, DataStructure,
    CGAL::No_constraint_intersection_tag>
    Triangulation;

// CGAL triangulates the convex hull. Flood the faces from the infinite one, one nesting level
// deeper across every constrained edge; the faces inside a simple outline are those at level 1.
void markNesting(Triangulation& triangulation)
{
    for (Triangulation::Face_handle face : triangulation.all_face_handles())
        face->info().level = -1;
    std::list<Triangulation::Edge> border;
    std::list<Triangulation::Face_handle> queue;
    auto flood = [&](Triangulation::Face_handle start, int level) {
        if (start->info().level != -1)
            return;
        queue.push_back(start);
        while (!queue.empty()) {
            Triangulation::Face_handle face = queue.front();
            queue.pop_front();
            if (face->info().level != -1)
                continue;
            face->info().level = level;
            for (int i = 0; i < 3; ++i) {
                Triangulation::Edge edge(face, i);
                Triangulation::Face_handle neighbour = face->neighbor(i);
                if (neighbour->info().level != -1)
                    continue;
                if (triangulation.is_constrained(edge))
                    border.push_back(edge);
                else
                    queue.push_back(neighbour);
            }
        }
    };
    flood(triangulation.infinite_face(), 0);
    while (!border.empty()) {
        Triangulation::Edge edge = border.front();
        border.pop_front();
        Triangulation::Face_handle neighbour = edge.first->neighbor(edge.second);
        if (neighbour->info().level == -1)
            flood(neighbour, edge.first->info().level + 1);
    }
}

bool triangulate(const std::vector<std::array<double, 2>>& points, std::vector<std::array<int, 3>>& triangles)
{
    const int n = static_cast<int>(points.size());
    Triangulation triangulation;
    std::vector<Triangulation::Vertex_handle> vertices;
    vertices.reserve(points.size());
    for (int i = 0; i < n; ++i) {
        Triangulation::Vertex_handle vertex
            = triangulation.insert(Triangulation::Point(points[i][0], points[i][1]));
        // A repeated point comes back as the earlier vertex.
        if (static_cast<int>(triangulation.number_of_vertices()) != i + 1)
            return false;
        vertex->info() = i;
        vertices.push_back(vertex);
    }
    for (int i = 0; i < n; ++i)
        triangulation.insert_constraint(vertices[i], vertices[(i + 1) % n]);

    int constrainedEdges = 0;
    for (Triangulation::Edge edge : triangulation.finite_edges())
        if (triangulation.is_constrained(edge))
            ++constrainedEdges;
    if (static_cast<int>(triangulation.number_of_vertices()) != n || constrainedEdges != n)
        return false;

    markNesting(triangulation);
    for (Triangulation::Face_handle face : triangulation.finite_face_handles()) {
        if (face->info().level != 1) {
            // Deeper levels only exist when the outline wraps round itself.
            if (face->info().level != 0)
                return false;
            continue;
        }
        std::array<int, 3> triangle
            = { face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info() };
        std::rotate(triangle.begin(), std::min_element(triangle.begin(), triangle.end()), triangle.end());
        triangles.push_back(triangle);
    }
    if (static_cast<int>(triangles.size()) != n - 2)
        return false;
    std::sort(triangles.begin(), triangles.end());
    return true;
}

} // namespace

bool triangulateOutline(
    const std::vector<std::array<double, 2>>& points, std::vector<std::array<int, 3>>& triangles)
{
    triangles.clear();
    if (points.size() < 3)
        return false;
    for (const std::array<double, 2>& point : points)
        if (!std::isfinite(point[0]) || !std::isfinite(point[1]))
            return false;
    bool done = false;
    // CGAL reports crossing constraints and failed checks by exceptions; none may leave here.
    try {
        done = triangulate(points, triangles);
    } catch (const std::exception&) {
        done = false;
    }
    if (!done)
        triangles.clear();
    return done;
}
