#pragma once

#include <QGLViewer/frame.h>
#include <QGLViewer/quaternion.h>
#include <QGLViewer/vec.h>
#include <vector>

// Quaternions taken as 4-vectors of doubles (x, y, z, w), as dual-quaternion blending needs them.
// qglviewer::Quaternion's own operations assume unit quaternions; these do not.

// q × s, componentwise.
qglviewer::Quaternion scaledQuaternion(const qglviewer::Quaternion& q, double s);
// q := q × s, componentwise.
void scaleQuaternion(qglviewer::Quaternion& q, double s);
// a := a × b, the Hamilton product with a on the left.
void multiplyQuaternion(qglviewer::Quaternion& a, const qglviewer::Quaternion& b);
// a + b, componentwise.
qglviewer::Quaternion addQuaternions(const qglviewer::Quaternion& a, const qglviewer::Quaternion& b);
// a := a - b, componentwise.
void subtractQuaternion(qglviewer::Quaternion& a, const qglviewer::Quaternion& b);
// a.x b.x + a.y b.y + a.z b.z + a.w b.w.
double quaternionDot(const qglviewer::Quaternion& a, const qglviewer::Quaternion& b);

// A unit dual quaternion: the rigid motion x -> real·x + t, with dual = ½ (t, 0) × real.
class DualQuat
{
public:
    // The identity: real (0, 0, 0, 1), dual (0, 0, 0, 0).
    DualQuat();
    DualQuat(const qglviewer::Quaternion& real, const qglviewer::Quaternion& dual);
    // The motion that rotates by `rotation` (a unit quaternion), then translates by `translation`.
    DualQuat(const qglviewer::Quaternion& rotation, const qglviewer::Vec& translation);

    // Scales both parts by 1 / |real| and removes from the dual part its component along the real
    // part. A real part of norm below 1e-12 has no direction to keep: the result is the identity.
    void normalize();
    // Normalises this dual quaternion, then returns the frame with orientation `real` and position
    // 2 × the vector part of dual × conj(real).
    qglviewer::Frame toFrame();
    // |real| as a 4-vector.
    double realNorm() const;

    // The weighted blend of `dualQuats` with `weights` (one each, in order). Each dual quaternion
    // whose real part points away from that of the one with the largest weight (the first of
    // equal ones) has its weight negated in place, so that q and -q blend alike; the weighted sum
    // is then normalised. Mismatched or empty inputs print "Cannot interpolate dual quaternions
    // ( weights: n, DQs: m" on standard error and give the all-zero dual quaternion.
    static DualQuat blend(std::vector<double>& weights, const std::vector<DualQuat>& dualQuats);

    qglviewer::Quaternion real;
    qglviewer::Quaternion dual;
};
