#include "LeastSquares.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

using OpenMesh::Vec3d;

// A closed sphere of radius 1 (an icosahedron subdivided `levels` times: 162 vertices for two,
// 2562 for four) whose points are pushed in and out along the radius by up to `bump`.
void buildBumpySphere(Shape3d& shape, double bump, int levels = 2)
{
    makeIcosphere(shape.mesh, 1.0, levels);
    for (TriMesh::VertexHandle vh : shape.mesh.vertices()) {
        const Vec3d unit = shape.mesh.point(vh);
        const double r = 1.0 + bump * std::sin(7.0 * unit[0] + 3.0 * vh.idx()) * std::cos(5.0 * unit[1]);
        shape.mesh.point(vh) = unit * r;
        shape.mesh.property(shape.sharpHandle, vh) = false;
        shape.mesh.property(shape.positionWeightHandle, vh) = 0.0;
    }
    shape.setRestPositions();
}

void setAllWeights(Shape3d& shape, double weight)
{
    for (auto v : shape.mesh.vertices())
        shape.mesh.property(shape.positionWeightHandle, v) = weight;
}

// Sum over the vertices of the squared distance to the mean of the one-ring.
double umbrellaEnergy(const TriMesh& mesh)
{
    double energy = 0.0;
    for (auto v : mesh.vertices()) {
        Vec3d mean(0, 0, 0);
        int count = 0;
        for (auto n : mesh.vv_range(v)) {
            mean += mesh.point(n);
            ++count;
        }
        energy += (mesh.point(v) - mean / count).sqrnorm();
    }
    return energy;
}

Vec3d centroid(const TriMesh& mesh)
{
    Vec3d sum(0, 0, 0);
    for (auto v : mesh.vertices())
        sum += mesh.point(v);
    return sum / static_cast<double>(mesh.n_vertices());
}

std::vector<Vec3d> pointsOf(const TriMesh& mesh)
{
    std::vector<Vec3d> points;
    for (auto v : mesh.vertices())
        points.push_back(mesh.point(v));
    return points;
}

double largestMove(const std::vector<Vec3d>& before, const TriMesh& mesh)
{
    double largest = 0.0;
    for (size_t i = 0; i < before.size(); ++i)
        largest
            = std::max(largest, (mesh.point(TriMesh::VertexHandle(static_cast<int>(i))) - before[i]).norm());
    return largest;
}

TEST(LeastSquaresSmooth, LargeWeightsKeepThePoints)
{
    Shape3d shape;
    buildBumpySphere(shape, 0.1);
    setAllWeights(shape, 1000.0);
    const std::vector<Vec3d> before = pointsOf(shape.mesh);
    shape.leastSquaresSmooth();
    // The pull towards the neighbours is a millionth of the positional pull.
    EXPECT_LT(largestMove(before, shape.mesh), 1e-5);
}

TEST(LeastSquaresSmooth, UnitWeightsFairTheSurfaceInPlace)
{
    Shape3d shape;
    buildBumpySphere(shape, 0.1);
    setAllWeights(shape, 1.0);
    const std::vector<Vec3d> before = pointsOf(shape.mesh);
    const double energyBefore = umbrellaEnergy(shape.mesh);
    const Vec3d centreBefore = centroid(shape.mesh);

    shape.leastSquaresSmooth();
    EXPECT_LT(umbrellaEnergy(shape.mesh), 0.5 * energyBefore);
    EXPECT_LT((centroid(shape.mesh) - centreBefore).norm(), 0.01);
    // Fairer, but still the same sphere: no point leaves the band of the bumps.
    EXPECT_LT(largestMove(before, shape.mesh), 0.2);
    for (auto v : shape.mesh.vertices()) {
        EXPECT_GT(shape.mesh.point(v).norm(), 0.8);
        EXPECT_LT(shape.mesh.point(v).norm(), 1.1);
    }
}

TEST(LeastSquaresSmooth, EveryFactorisationMethodGivesTheSameSurface)
{
    // Large enough for the dense-block factorisation; weights from 0 to 5 as in a part.
    Shape3d reference;
    buildBumpySphere(reference, 0.1, 4);
    for (auto v : reference.mesh.vertices())
        reference.mesh.property(reference.positionWeightHandle, v) = (v.idx() % 11) * 0.5;
    typedef LeastSquaresMethod M;
    struct Row {
        const char* name;
        M::NormalMatrix normal;
        M::Factorisation factorisation;
        M::Ordering ordering;
        M::Supernodes supernodes;
    };
    const Row rows[] = {
        { "AtA by the library", M::NormalMatrix::Transpose, M::Factorisation::Automatic, M::Ordering::Amd,
            M::Supernodes::LibraryDefault },
        { "AtA by the library, wide supernodes", M::NormalMatrix::Transpose, M::Factorisation::Automatic,
            M::Ordering::Amd, M::Supernodes::Wide },
        { "AtA formed, library's supernodes", M::NormalMatrix::Product, M::Factorisation::Automatic,
            M::Ordering::Amd, M::Supernodes::LibraryDefault },
        { "AtA formed, simplicial", M::NormalMatrix::Product, M::Factorisation::Simplicial, M::Ordering::Amd,
            M::Supernodes::Wide },
        { "simplicial", M::NormalMatrix::Transpose, M::Factorisation::Simplicial, M::Ordering::Amd,
            M::Supernodes::Wide },
        { "supernodal", M::NormalMatrix::Transpose, M::Factorisation::Supernodal, M::Ordering::Amd,
            M::Supernodes::LibraryDefault },
        { "METIS", M::NormalMatrix::Product, M::Factorisation::Automatic, M::Ordering::Metis,
            M::Supernodes::Wide },
        { "library's orderings", M::NormalMatrix::Transpose, M::Factorisation::Automatic,
            M::Ordering::LibraryDefault, M::Supernodes::LibraryDefault },
    };
    Shape3d expected(reference);
    expected.leastSquaresSmooth();
    const std::vector<Vec3d> smoothed = pointsOf(expected.mesh);
    EXPECT_GT(largestMove(pointsOf(reference.mesh), expected.mesh), 0.01) << "the smoothing moved the points";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Shape3d shape(reference);
        M method;
        method.normalMatrix = row.normal;
        method.factorisation = row.factorisation;
        method.ordering = row.ordering;
        method.supernodes = row.supernodes;
        shape.leastSquaresSmooth(method);
        EXPECT_LT(largestMove(smoothed, shape.mesh), 1e-9);
    }
}

TEST(LeastSquaresSmooth, WeightlessVerticesFollowTheirNeighbours)
{
    Shape3d shape;
    buildBumpySphere(shape, 0.1);
    setAllWeights(shape, 1000.0);
    // One free vertex, pulled far out: it comes back to its ring.
    const TriMesh::VertexHandle free(20);
    shape.mesh.property(shape.positionWeightHandle, free) = 0.0;
    shape.mesh.point(free) *= 3.0;
    // A vertex without neighbours settles between the origin and its point: w²p / (1 + w²).
    const TriMesh::VertexHandle lonely = shape.addVertex(Vec3d(5, 0, -10));
    shape.mesh.property(shape.positionWeightHandle, lonely) = 2.0;

    shape.leastSquaresSmooth();
    Vec3d mean(0, 0, 0);
    double ringEdge = 0.0;
    int count = 0;
    for (auto n : shape.mesh.vv_range(free)) {
        mean += shape.mesh.point(n);
        ringEdge += (shape.mesh.point(n) - shape.mesh.point(free)).norm();
        ++count;
    }
    mean /= count;
    ringEdge /= count;
    // Its own row asks for the mean of the ring and its neighbours' rows pull it a little
    // towards their own shapes: it lands close to the mean, back on the sphere.
    EXPECT_LT((shape.mesh.point(free) - mean).norm(), 0.3 * ringEdge);
    EXPECT_NEAR(shape.mesh.point(free).norm(), 1.0, 0.15);
    EXPECT_LT((shape.mesh.point(lonely) - Vec3d(4, 0, -8)).norm(), 1e-9);
}

// Systems without a unique solution, or with values that are not numbers, leave every point as it
// was and say why in one line.
TEST(LeastSquaresSmooth, UnsolvableSystemLeavesThePoints)
{
    struct Case {
        const char* name;
        double weight;
        double firstWeight;
        std::string message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "every weight 0 on a closed mesh", 0.0, 0.0, "Smoothing failed: the system is singular\n" },
        { "a weight that is not a number", 1.0, nan,
            "Smoothing failed: the system holds a value that is not a finite number\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shape3d shape;
        buildBumpySphere(shape, 0.1);
        setAllWeights(shape, c.weight);
        shape.mesh.property(shape.positionWeightHandle, TriMesh::VertexHandle(0)) = c.firstWeight;
        const std::vector<Vec3d> before = pointsOf(shape.mesh);
        testing::internal::CaptureStdout();
        shape.leastSquaresSmooth();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(pointsOf(shape.mesh), before);
    }
}

TEST(LeastSquaresSmooth, EmptyShapeIsLeftAlone)
{
    Shape3d shape;
    testing::internal::CaptureStdout();
    shape.leastSquaresSmooth();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(shape.mesh.n_vertices(), 0u);
}

} // namespace
