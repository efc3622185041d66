#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <list>
#include <vector>

class Cylinder;
class LinearCylinder;

// Douglas-Peucker over a branch's axis samples in which the "segment" is a fitted cylinder and a
// sample's deviation is the misfit of its cross section to that cylinder. Six fitters combine
// three ways of fitting the radii with two ways of measuring the misfit: the DP classes measure
// the outline points against the piece's sides, the SDP classes the axis sample against its axis.
//
// Notation for a piece over samples a < b: P = axis[a], Q = axis[b], t the unit direction from
// P to Q, n the in-plane unit normal of t on side A's side; side distances dA_k = n . (A_k - P)
// and dB_k = n . (P - B_k), both positive for a normal cross section.
//
// A fitter borrows the branch's three sample vectors for one fitting; the pieces it makes point
// into `axis`, and whoever takes them from the output list owns them.
class CylindricalDouglasPeucker
{
public:
    // The three vectors have one entry per sample.
    CylindricalDouglasPeucker(std::vector<OpenMesh::Vec3d>* axis, std::vector<OpenMesh::Vec3d>* sideA,
        std::vector<OpenMesh::Vec3d>* sideB);
    CylindricalDouglasPeucker(const CylindricalDouglasPeucker&) = delete;
    CylindricalDouglasPeucker& operator=(const CylindricalDouglasPeucker&) = delete;
    virtual ~CylindricalDouglasPeucker() = default;

    // A new piece over samples first..last (first < last), or null when the two end samples
    // coincide (no axis direction) or the samples are not finite.
    virtual LinearCylinder* fitCylinder(int first, int last) = 0;
    // The misfit of sample i to the piece.
    virtual double error(LinearCylinder* cylinder, int i) = 0;

    // Appends the pieces for samples first..last to `out` in axis order; consecutive pieces share
    // their end sample. A sample splits the range when its error exceeds eps; samples nearer than
    // sqrt(eps) to either end take no part. Returns the number appended.
    int simplifyRange(int first, int last, double eps, std::list<Cylinder*>& out);
    // simplifyRange over samples 2 .. n - 3: the two samples at either end never lie in a piece.
    int simplify(double eps, std::list<Cylinder*>& out);
    // Bisection on eps in [lo, hi] until `target` pieces come out or the interval is below 1e-10;
    // appends that trial's pieces and prints its eps and count. Returns the count.
    int searchEpsilon(double lo, double hi, int target, std::list<Cylinder*>& out);
    // searchEpsilon over [0, 16384].
    int simplifytoNum(int target, std::list<Cylinder*>& out);

    std::vector<OpenMesh::Vec3d>* axis;
    std::vector<OpenMesh::Vec3d>* sideA;
    std::vector<OpenMesh::Vec3d>* sideB;

protected:
    // t and n of the piece a..b; false when P and Q coincide or are not finite.
    bool pieceFrame(int a, int b, OpenMesh::Vec3d& t, OpenMesh::Vec3d& n) const;
    // The two-radius piece with the half chord widths at its end samples.
    LinearCylinder* endWidthCylinder(int a, int b, const OpenMesh::Vec3d& n) const;
};

// One radius: the mean distance of both sides from the axis line, weighted by the length of
// outline each side step covers along the axis. Misfit: both side distances against the radius.
class SimpleCylindricalDP : public CylindricalDouglasPeucker
{
public:
    using CylindricalDouglasPeucker::CylindricalDouglasPeucker;
    LinearCylinder* fitCylinder(int first, int last) override;
    double error(LinearCylinder* cylinder, int i) override;
};

// Two radii: the half chord widths at the end samples. Misfit: the squared distances of the
// outline points from the piece's two side lines.
class SimpleLinearCylindricalDP : public CylindricalDouglasPeucker
{
public:
    using CylindricalDouglasPeucker::CylindricalDouglasPeucker;
    LinearCylinder* fitCylinder(int first, int last) override;
    double error(LinearCylinder* cylinder, int i) override;
};

// Two radii from the principal line of side A's points and side B's points mirrored across the
// axis: its height above the axis at either end.
class LinearCylindricalDP : public SimpleLinearCylindricalDP
{
public:
    using SimpleLinearCylindricalDP::SimpleLinearCylindricalDP;
    LinearCylinder* fitCylinder(int first, int last) override;
};

// The SDP classes keep their base's radii and measure three times the squared offset of the axis
// sample from the piece's axis line.
class SimpleCylindricalSDP : public SimpleCylindricalDP
{
public:
    using SimpleCylindricalDP::SimpleCylindricalDP;
    double error(LinearCylinder* cylinder, int i) override;
};

class SimpleLinearCylindricalSDP : public SimpleLinearCylindricalDP
{
public:
    using SimpleLinearCylindricalDP::SimpleLinearCylindricalDP;
    double error(LinearCylinder* cylinder, int i) override;
};

class LinearCylindricalSDP : public LinearCylindricalDP
{
public:
    using LinearCylindricalDP::LinearCylindricalDP;
    double error(LinearCylinder* cylinder, int i) override;
};
