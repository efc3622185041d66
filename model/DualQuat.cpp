/*
 * Represents rigid motions as dual quaternions, converts them to and from a rotation with a
 * translation, and blends several by weight. Components 0 to 2 hold the vector part and 3 the
 * scalar. Free helpers do the componentwise arithmetic without normalising, and normalize restores
 * the unit form that toFrame and blend depend on.
 */
#include "DualQuat.h"

#include <cmath>
#include <cstdio>

qglviewer::Quaternion scaledQuaternion(const qglviewer::Quaternion& q, double s)
{
    return qglviewer::Quaternion(q[0] * s, q[1] * s, q[2] * s, q[3] * s);
}

void scaleQuaternion(qglviewer::Quaternion& q, double s)
{
    for (int i = 0; i < 4; ++i)
        q[i] *= s;
}

void multiplyQuaternion(qglviewer::Quaternion& a, const qglviewer::Quaternion& b)
{
    a = a * b;
}

qglviewer::Quaternion addQuaternions(const qglviewer::Quaternion& a, const qglviewer::Quaternion& b)
{
    return qglviewer::Quaternion(a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]);
}

void subtractQuaternion(qglviewer::Quaternion& a, const qglviewer::Quaternion& b)
{
    for (int i = 0; i < 4; ++i)
        a[i] -= b[i];
}

double quaternionDot(const qglviewer::Quaternion& a, const qglviewer::Quaternion& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

DualQuat::DualQuat()
    : dual(0.0, 0.0, 0.0, 0.0)
{
}

DualQuat::DualQuat(const qglviewer::Quaternion& r, const qglviewer::Quaternion& d)
    : real(r)
    , dual(d)
{
}

DualQuat::DualQuat(const qglviewer::Quaternion& rotation, const qglviewer::Vec& translation)
    : real(rotation)
    , dual(translation.x / 2.0, translation.y / 2.0, translation.z / 2.0, 0.0)
{
    // The dual part is half the translation times the rotation, in that order; toFrame undoes
    // exactly this product.
    multiplyQuaternion(dual, rotation);
}

double DualQuat::realNorm() const
{
    return std::sqrt(quaternionDot(real, real));
}

void DualQuat::normalize()
{
    const double n = realNorm();
    // Also catches a NaN norm: there is no rotation to keep.
    if (!(n >= 1e-12)) {
        // Falls back to the identity motion.
        real = qglviewer::Quaternion();
        dual = qglviewer::Quaternion(0.0, 0.0, 0.0, 0.0);
        return;
    }
    const double s = 1.0 / n;
    scaleQuaternion(real, s);
    scaleQuaternion(dual, s);
    // Removes the dual part's component along the real part, so their dot product becomes 0: real
    // (0, 0, 0, 1) with dual (1, 0, 0, 0.5) gives dual (1, 0, 0, 0).
    subtractQuaternion(dual, scaledQuaternion(real, quaternionDot(real, dual)));
}

qglviewer::Frame DualQuat::toFrame()
{
    // This changes the object itself; with a unit real part, the conjugate below is its inverse.
    normalize();
    qglviewer::Quaternion t = dual;
    multiplyQuaternion(t, qglviewer::Quaternion(-real[0], -real[1], -real[2], real[3]));
    return qglviewer::Frame(qglviewer::Vec(2.0 * t[0], 2.0 * t[1], 2.0 * t[2]), real);
}

DualQuat DualQuat::blend(std::vector<double>& weights, const std::vector<DualQuat>& dualQuats)
{
    if (weights.size() != dualQuats.size() || weights.empty()) {
        std::fprintf(stderr, "Cannot interpolate dual quaternions ( weights: %zu, DQs: %zu\n", weights.size(),
            dualQuats.size());
        return DualQuat(qglviewer::Quaternion(0.0, 0.0, 0.0, 0.0), qglviewer::Quaternion(0.0, 0.0, 0.0, 0.0));
    }
    // The largest weight picks the reference sign, the first one winning a tie.
    size_t pivot = 0;
    for (size_t i = 1; i < weights.size(); ++i) {
        if (weights[i] > weights[pivot])
            pivot = i;
    }
    qglviewer::Quaternion r(0.0, 0.0, 0.0, 0.0);
    qglviewer::Quaternion d(0.0, 0.0, 0.0, 0.0);
    for (size_t i = 0; i < weights.size(); ++i) {
        // A quaternion and its negative are the same rotation, so opposite signs would cancel in
        // the sum. With weights 0.6 and 0.4 and a negative dot product, the second becomes -0.4,
        // in the caller's vector too.
        if (quaternionDot(dualQuats[i].real, dualQuats[pivot].real) < 0.0)
            weights[i] = -weights[i];
        r = addQuaternions(r, scaledQuaternion(dualQuats[i].real, weights[i]));
        d = addQuaternions(d, scaledQuaternion(dualQuats[i].dual, weights[i]));
    }
    DualQuat result(r, d);
    result.normalize();
    return result;
}
