/*
 * Supplies inputs for cutting tests from closed formulas: one fixed mapping from space to pixels,
 * evenly divided strokes and a torus mesh. topViewProjection wraps topView as a callable, and
 * topPixel repeats its formulas for the two pixel coordinates, so strokes laid out with topPixel
 * land where the projected shape does. No state is shared.
 */
#include "CutFixtures.h"

#include "Precondition.h"
#include "Shape3d.h"

#include <cmath>

namespace CutFixtures
{

using OpenMesh::Vec3d;

Vec3d topView(const Vec3d& point)
{
    // The point (1, 20, 2) lands on pixel (350, 200) at depth 0.3; a greater y gives a smaller
    // depth.
    return Vec3d(300.0 + 50.0 * point[0], 100.0 + 50.0 * point[2], 0.5 - point[1] / 100.0);
}

ScreenProjection topViewProjection()
{
    return [](const Vec3d& point) { return topView(point); };
}

Vec3d topPixel(double x, double z)
{
    return Vec3d(300.0 + 50.0 * x, 100.0 + 50.0 * z, 0.0);
}

std::vector<Vec3d> straightStroke(const Vec3d& from, const Vec3d& to, int segments)
{
    VANDREL_PRECONDITION(segments >= 1);
    std::vector<Vec3d> points;
    // Running to `segments` inclusive yields both ends: 4 segments give the fractions 0, 0.25,
    // 0.5, 0.75 and 1.
    for (int k = 0; k <= segments; ++k)
        points.push_back(from + (to - from) * (double(k) / segments));
    return points;
}

std::unique_ptr<Shape3d> makeTorus(double major, double minor, int around, int round)
{
    std::unique_ptr<Shape3d> shape(new Shape3d);
    TriMesh& mesh = shape->mesh;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < around; ++i) {
        const double u = 2.0 * pi * i / around;
        for (int j = 0; j < round; ++j) {
            const double v = 2.0 * pi * j / round;
            const double r = major + minor * std::cos(v);
            shape->addVertex(Vec3d(r * std::cos(u), minor * std::sin(v), r * std::sin(u)));
        }
    }
    // Relies on vertices being numbered in the order added above. The remainders close both
    // directions: with 8 segments of 6, vertex(8, 6) is vertex 0.
    auto vertex = [&](int i, int j) { return TriMesh::VertexHandle((i % around) * round + (j % round)); };
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < round; ++j) {
            // The two triangles run along their shared diagonal in opposite directions, as
            // add_face needs to join them.
            const TriMesh::FaceHandle a = mesh.add_face(vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1));
            const TriMesh::FaceHandle b = mesh.add_face(vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1));
            VANDREL_PRECONDITION(a.is_valid() && b.is_valid());
        }
    }
    mesh.update_normals();
    return shape;
}

} // namespace CutFixtures
