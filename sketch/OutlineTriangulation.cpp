#include "OutlineTriangulation.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <list>
#include <numeric>
#include <sstream>

namespace
{

typedef CGAL::Exact_predicates_inexact_constructions_kernel Kernel;
typedef Kernel::Point_2 Point;
typedef Kernel::Segment_2 Segment;

std::vector<Point> toPoints(const std::vector<std::array<double, 2>>& points)
{
    std::vector<Point> result;
    result.reserve(points.size());
    for (const std::array<double, 2>& point : points)
        result.emplace_back(point[0], point[1]);
    return result;
}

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
    std::vector<Point> corners = toPoints(points);
    // Inserted along the outline, most new points lie outside the hull of the earlier ones and
    // each costs a fan of flips; in the order of a space-filling curve they fill the hull in.
    // The result does not depend on the order: cocircular points are settled by a symbolic
    // perturbation that looks only at the points.
    std::vector<size_t> order(points.size());
    std::iota(order.begin(), order.end(), size_t(0));
    CGAL::spatial_sort(order.begin(), order.end(),
        CGAL::Spatial_sort_traits_adapter_2<Kernel, CGAL::Pointer_property_map<Point>::type>(
            CGAL::make_property_map(corners)));
    Triangulation triangulation;
    std::vector<Triangulation::Vertex_handle> vertices(points.size());
    Triangulation::Face_handle near;
    for (int k = 0; k < n; ++k) {
        const size_t i = order[static_cast<size_t>(k)];
        Triangulation::Vertex_handle vertex = triangulation.insert(corners[i], near);
        // A repeated point comes back as the earlier vertex.
        if (static_cast<int>(triangulation.number_of_vertices()) != k + 1)
            return false;
        vertex->info() = static_cast<int>(i);
        vertices[i] = vertex;
        near = vertex->face();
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

std::string edgeName(int i, int n)
{
    return std::to_string(i) + "-" + std::to_string((i + 1) % n);
}

// How two edges that are not neighbours along the outline meet; empty when they do not.
std::string meeting(const std::vector<Point>& p, int i, int j)
{
    const int n = static_cast<int>(p.size());
    const Segment a(p[i], p[(i + 1) % n]), b(p[j], p[(j + 1) % n]);
    if (!CGAL::do_intersect(a, b))
        return std::string();
    const std::string edges = " between points " + edgeName(i, n) + " and " + edgeName(j, n);
    if (CGAL::collinear(a.source(), a.target(), b.source())
        && CGAL::collinear(a.source(), a.target(), b.target()))
        return "it runs along itself" + edges;
    for (int k : { i, (i + 1) % n })
        if (b.has_on(p[k]))
            return "it touches itself at point " + std::to_string(k);
    for (int k : { j, (j + 1) % n })
        if (a.has_on(p[k]))
            return "it touches itself at point " + std::to_string(k);
    return "it crosses itself" + edges;
}

// The first meeting of two edges that are not neighbours, found by a sweep over the edges' x
// extents: only edges whose extents overlap are tested.
std::string firstMeeting(const std::vector<Point>& p)
{
    const int n = static_cast<int>(p.size());
    auto low = [&](int e) { return std::min(p[e].x(), p[(e + 1) % n].x()); };
    auto high = [&](int e) { return std::max(p[e].x(), p[(e + 1) % n].x()); };
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return low(a) < low(b); });
    std::vector<int> active;
    for (int e : order) {
        active.erase(std::remove_if(active.begin(), active.end(), [&](int a) { return high(a) < low(e); }),
            active.end());
        for (int a : active) {
            const int i = std::min(a, e), j = std::max(a, e);
            if (j == i + 1 || (i == 0 && j == n - 1))
                continue;
            const std::string found = meeting(p, i, j);
            if (!found.empty())
                return found;
        }
        active.push_back(e);
    }
    return std::string();
}

} // namespace

std::string outlineDefect(const std::vector<std::array<double, 2>>& points)
{
    std::vector<std::array<int, 3>> triangles;
    if (triangulateOutline(points, triangles))
        return std::string();
    const int n = static_cast<int>(points.size());
    if (n < 3)
        return "it has " + std::to_string(n) + " points, fewer than three";
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(points[i][0]) || !std::isfinite(points[i][1]))
            return "point " + std::to_string(i) + " is not a finite point";

    const std::vector<Point> p = toPoints(points);
    std::vector<int> byPosition(n);
    std::iota(byPosition.begin(), byPosition.end(), 0);
    std::sort(byPosition.begin(), byPosition.end(),
        [&](int a, int b) { return p[a] < p[b] || (p[a] == p[b] && a < b); });
    for (int k = 0; k + 1 < n; ++k)
        if (p[byPosition[k]] == p[byPosition[k + 1]]) {
            std::ostringstream text;
            text << "points " << byPosition[k] << " and " << byPosition[k + 1] << " are the same point ("
                 << points[byPosition[k]][0] << ", " << points[byPosition[k]][1] << ")";
            return text.str();
        }
    bool flat = true;
    for (int i = 2; i < n && flat; ++i)
        flat = CGAL::collinear(p[0], p[1], p[i]);
    if (flat)
        return "it encloses no area: all its points lie on one line";
    // Neighbouring edges share a corner; they overlap when the outline turns straight back there.
    for (int i = 0; i < n; ++i) {
        const Point& before = p[(i + n - 1) % n];
        const Point& after = p[(i + 1) % n];
        if (CGAL::collinear(before, p[i], after)
            && !CGAL::collinear_are_ordered_along_line(before, p[i], after))
            return "it turns straight back on itself at point " + std::to_string(i);
    }
    const std::string met = firstMeeting(p);
    if (!met.empty())
        return met;
    return "it cannot be triangulated as it is";
}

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
