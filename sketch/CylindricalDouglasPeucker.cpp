/*
 * Splits a sampled axis with two side outlines into a chain of straight cylinders in the
 * Douglas-Peucker way. simplifyRange() fits one piece to a range, finds the inner sample with the
 * largest error, and either keeps the piece or splits there and recurses; fitCylinder() and
 * error() decide how radii are chosen and what counts as error. The three sample vectors share one
 * index, so entry i of each side belongs to axis sample i. Errors and eps are squared lengths.
 * Kept pieces pass to the caller as raw pointers in the output list.
 */
#include "CylindricalDouglasPeucker.h"

#include "GeometryHelpers.h"
#include "LinearCylinder.h"

#include <newmat/newmatap.h>

#include <cmath>
#include <exception>
#include <iostream>

namespace
{

typedef OpenMesh::Vec3d Vec;

bool finite(const Vec& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Three times the squared offset of the axis sample from the piece's axis line.
double axisOffsetError(const std::vector<Vec>& axis, LinearCylinder* cylinder, int i)
{
    const double offset = OpenMesh::dot(cylinder->normal, axis[i] - *cylinder->linearAxis()->p0);
    return 3.0 * offset * offset;
}

} // namespace

CylindricalDouglasPeucker::CylindricalDouglasPeucker(
    std::vector<Vec>* axis, std::vector<Vec>* sideA, std::vector<Vec>* sideB)
    : axis(axis)
    , sideA(sideA)
    , sideB(sideB)
{
}

// Gives the unit axis direction t and the unit normal n towards side A. The fits rely on that
// sign, measuring side A along n and side B against it. False when the end samples lie within 1e-9
// of each other or a point read here is not finite.
bool CylindricalDouglasPeucker::pieceFrame(int a, int b, Vec& t, Vec& n) const
{
    const Vec& P = (*axis)[a];
    const Vec& Q = (*axis)[b];
    const Vec& A = (*sideA)[a];
    const Vec& B = (*sideB)[a];
    if (!finite(P) || !finite(Q) || !finite(A) || !finite(B))
        return false;
    const double length = (Q - P).norm();
    if (!(length > 1e-9))
        return false;
    t = (Q - P) / length;
    // Removes the part of A - P along t: with t (1, 0, 0) and A - P (3, 4, 0), n becomes (0, 4,
    // 0).
    n = OpenMesh::cross(OpenMesh::cross(t, A - P), t);
    const double normalLength = n.norm();
    if (normalLength > 1e-12 * (1.0 + (A - P).norm())) {
        n /= normalLength;
        return true;
    }
    // Side A's point lies on the axis line: take side B's opposite side instead.
    n = perpendicular2d(t);
    if (OpenMesh::dot(n, B - P) > 0.0)
        n = -n;
    return true;
}

LinearCylinder* CylindricalDouglasPeucker::endWidthCylinder(int a, int b, const Vec& n) const
{
    const Vec& P = (*axis)[a];
    // n is square to the axis line, so offsets at b can be measured from P too. Half widths of 3
    // and 5 give radius 4.
    const double r0 = (OpenMesh::dot(n, (*sideA)[a] - P) + OpenMesh::dot(n, P - (*sideB)[a])) / 2.0;
    const double r1 = (OpenMesh::dot(n, (*sideA)[b] - P) + OpenMesh::dot(n, P - (*sideB)[b])) / 2.0;
    return new LinearCylinder(r0, r1, &(*axis)[a], &(*axis)[b], n);
}

int CylindricalDouglasPeucker::simplifyRange(int first, int last, double eps, std::list<Cylinder*>& out)
{
    if (first >= last)
        return 0;
    LinearCylinder* cylinder = fitCylinder(first, last);
    int split = -1;
    if (cylinder) {
        const double reach = eps > 0.0 ? std::sqrt(eps) : 0.0;
        double largest = -1.0;
        const Vec& P = (*axis)[first];
        const Vec& Q = (*axis)[last];
        for (int i = first + 1; i < last; ++i) {
            const Vec& sample = (*axis)[i];
            // Samples this near an end point are neither judged nor used as a split, which avoids
            // tiny pieces; an eps of 16 gives a reach of 4.
            if ((sample - P).norm() < reach || (sample - Q).norm() < reach)
                continue;
            const double e = error(cylinder, i);
            if (e > largest) {
                largest = e;
                split = i;
            }
        }
        // Adjacent samples have nothing between them, so largest stays -1 and the piece is kept
        // for an eps of 0 or more; this ends the recursion.
        if (!(eps < largest)) {
            out.push_back(cylinder);
            return 1;
        }
        delete cylinder;
    } else {
        // No piece between coinciding end samples: split in the middle, or give nothing.
        if (last - first < 2)
            return 0;
        split = (first + last) / 2;
    }
    // Left before right keeps the pieces in axis order; both halves share the split sample.
    const int before = simplifyRange(first, split, eps, out);
    return before + simplifyRange(split, last, eps, out);
}

int CylindricalDouglasPeucker::simplify(double eps, std::list<Cylinder*>& out)
{
    // Two samples at each end are left out: 10 samples give the range 2 to 7, and fewer than 6
    // give no piece.
    return simplifyRange(2, static_cast<int>(axis->size()) - 3, eps, out);
}

int CylindricalDouglasPeucker::searchEpsilon(double lo, double hi, int target, std::list<Cylinder*>& out)
{
    const int last = static_cast<int>(axis->size()) - 3;
    while (true) {
        const double mid = (lo + hi) / 2.0;
        std::list<Cylinder*> trial;
        const int count = simplifyRange(2, last, mid, trial);
        // The count may jump over the target, so the search also stops once the interval is below
        // 1e-10 and takes the pieces it then has.
        if (hi < lo + 1e-10 || count == target) {
            // The pointers move from trial to out, so the accepted pieces escape the deletion
            // below.
            out.splice(out.end(), trial);
            std::cout << mid << " epsilon gave " << count << " cylinders\n" << std::flush;
            return count;
        }
        for (Cylinder* cylinder : trial)
            delete cylinder;
        // A smaller tolerance gives more pieces.
        if (count < target)
            hi = mid;
        else
            lo = mid;
    }
}

int CylindricalDouglasPeucker::simplifytoNum(int target, std::list<Cylinder*>& out)
{
    return searchEpsilon(0.0, 16384.0, target, out);
}

LinearCylinder* SimpleCylindricalDP::fitCylinder(int a, int b)
{
    Vec t, n;
    if (!pieceFrame(a, b, t, n))
        return nullptr;
    const Vec& P = (*axis)[a];
    const std::vector<Vec>& A = *sideA;
    const std::vector<Vec>& B = *sideB;
    double weighted = 0.0;
    double covered = 0.0;
    for (int k = a; k < b; ++k) {
        const double stepA = std::fabs(OpenMesh::dot(t, A[k + 1] - A[k]));
        const double stepB = std::fabs(OpenMesh::dot(t, B[k + 1] - B[k]));
        const double dA = OpenMesh::dot(n, A[k] - P) + OpenMesh::dot(n, A[k + 1] - P);
        const double dB = OpenMesh::dot(n, P - B[k]) + OpenMesh::dot(n, P - B[k + 1]);
        // dA and dB each add two half widths, hence the 2 in the divisor. If side A advances 4
        // with half widths 2 and 4, and side B advances 2 with 6 and 6, the radius is 48 / 12 = 4.
        weighted += stepB * dB + stepA * dA;
        covered += stepA + stepB;
    }
    double radius;
    if (covered > 0.0) {
        radius = weighted / (2.0 * covered);
    } else {
        // Every side step runs straight across the axis: no length to weight by, so the plain
        // mean half width.
        double sum = 0.0;
        for (int k = a; k <= b; ++k)
            sum += OpenMesh::dot(n, A[k] - P) + OpenMesh::dot(n, P - B[k]);
        radius = sum / (2.0 * (b - a + 1));
    }
    return new LinearCylinder(radius, &(*axis)[a], &(*axis)[b], n);
}

double SimpleCylindricalDP::error(LinearCylinder* cylinder, int i)
{
    const Vec& n = cylinder->normal;
    const Vec& P = *cylinder->linearAxis()->p0;
    const double r = *cylinder->r0;
    const double b = OpenMesh::dot(n, P - (*sideB)[i]) - r;
    const double a = OpenMesh::dot(n, (*sideA)[i] - P) - r;
    return b * b + a * a;
}

LinearCylinder* SimpleLinearCylindricalDP::fitCylinder(int a, int b)
{
    Vec t, n;
    if (!pieceFrame(a, b, t, n))
        return nullptr;
    return endWidthCylinder(a, b, n);
}

double SimpleLinearCylindricalDP::error(LinearCylinder* cylinder, int i)
{
    const Vec& n = cylinder->normal;
    const Vec& P = *cylinder->linearAxis()->p0;
    const Vec& Q = *cylinder->linearAxis()->p1;
    const double r0 = *cylinder->r0;
    const double r1 = *cylinder->r1;
    // This piece tapers from r0 to r1, so each sample is compared with its own slanted side line.
    const double a = pointLineDistance((*sideA)[i], P + r0 * n, Q + r1 * n);
    const double b = pointLineDistance((*sideB)[i], P - r0 * n, Q - r1 * n);
    return a * a + b * b;
}

// Fits one line to both sides, folded onto side A, along the main direction of their scatter, and
// reads the radii off it at the two ends. endWidthCylinder() stands in where no usable line comes
// out.
LinearCylinder* LinearCylindricalDP::fitCylinder(int a, int b)
{
    Vec t, n;
    if (!pieceFrame(a, b, t, n))
        return nullptr;
    const Vec& P = (*axis)[a];
    const Vec& Q = (*axis)[b];

    // Side A's points and side B's mirrored across the axis, in the plane.
    std::vector<Vec> points;
    for (int k = a; k <= b; ++k) {
        points.push_back((*sideA)[k]);
        points.push_back(reflectPoint((*sideB)[k], P, Q));
    }
    Vec mean(0, 0, 0);
    for (Vec& p : points) {
        p[2] = 0.0;
        mean += p;
    }
    mean /= static_cast<double>(points.size());
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (const Vec& p : points) {
        const Vec d = p - mean;
        sxx += d[0] * d[0];
        sxy += d[0] * d[1];
        syy += d[1] * d[1];
    }
    // newmat throws on what it cannot decompose; NaN must never reach it.
    if (!std::isfinite(sxx) || !std::isfinite(sxy) || !std::isfinite(syy))
        return endWidthCylinder(a, b, n);

    Vec direction;
    try {
        NEWMAT::SymmetricMatrix scatter(2);
        scatter(1, 1) = sxx;
        scatter(2, 1) = sxy;
        scatter(2, 2) = syy;
        NEWMAT::DiagonalMatrix values;
        NEWMAT::Matrix vectors;
        NEWMAT::Jacobi(scatter, values, vectors);
        const int larger = values(2) >= values(1) ? 2 : 1;
        direction = Vec(vectors(1, larger), vectors(2, larger), 0.0);
    } catch (const RBD_COMMON::BaseException&) {
        return endWidthCylinder(a, b, n);
    } catch (const std::exception&) {
        return endWidthCylinder(a, b, n);
    }
    const double directionLength = direction.norm();
    if (!(directionLength > 0.0))
        return endWidthCylinder(a, b, n);
    direction /= directionLength;
    // An eigenvector's sign is arbitrary; without the flip a reversed one would fail the test on
    // along.
    if (OpenMesh::dot(direction, t) < 0.0)
        direction = -direction;
    // A fitted line (nearly) across the axis has no height at the ends worth taking.
    const double along = OpenMesh::dot(direction, t);
    if (along < 1e-3)
        return endWidthCylinder(a, b, n);

    const Vec meanInPlane(mean[0], mean[1], 0.0);
    const Vec foot = P + t * OpenMesh::dot(meanInPlane - P, t);
    const double height = OpenMesh::dot(n, meanInPlane - P);
    const double slope = OpenMesh::dot(n, direction) / along;
    // The fitted line passes through the mean, which lies at height above foot. With height 5,
    // slope 0.75 and the ends 4 before and 4 after foot, r0 is 5 - 3 = 2 and r1 is 8.
    const double r0 = height + OpenMesh::dot(P - foot, t) * slope;
    const double r1 = height + OpenMesh::dot(Q - foot, t) * slope;
    return new LinearCylinder(r0, r1, &(*axis)[a], &(*axis)[b], n);
}

double SimpleCylindricalSDP::error(LinearCylinder* cylinder, int i)
{
    // Only the axis decides where to split here. An offset of 2 gives 12, which an eps of 12 still
    // accepts.
    return axisOffsetError(*axis, cylinder, i);
}

double SimpleLinearCylindricalSDP::error(LinearCylinder* cylinder, int i)
{
    return axisOffsetError(*axis, cylinder, i);
}

double LinearCylindricalSDP::error(LinearCylinder* cylinder, int i)
{
    return axisOffsetError(*axis, cylinder, i);
}
