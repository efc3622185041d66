/*
 * Checks dual quaternions as carriers of rigid motions: built from a rotation and a translation,
 * turned back into a frame, normalised and blended by weights. The quaternion arithmetic
 * underneath is tested first, with components in the order x, y, z, w, so that (0, 0, 0, 1) is the
 * identity. Where q and -q are equally good answers, the tests move a point through the resulting
 * frame and compare where it lands.
 */
#include "DualQuat.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

const double pi = 3.14159265358979323846;

// Compares component by component, so q and -q count as different although they are the same
// rotation. A tolerance of 0.0 demands equality.
void expectSameQuaternion(
    const qglviewer::Quaternion& expected, const qglviewer::Quaternion& actual, double tol)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], actual[i], tol) << "component " << i;
}

void expectSameVec(const qglviewer::Vec& expected, const qglviewer::Vec& actual, double tol)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

TEST(QuaternionVectors, OperationsTreatQuaternionsAsFourVectors)
{
    const qglviewer::Quaternion a(1, 2, 3, 4);
    const qglviewer::Quaternion b(-2, 0.5, 1, 3);
    expectSameQuaternion(qglviewer::Quaternion(2, 4, 6, 8), scaledQuaternion(a, 2.0), 0.0);
    expectSameQuaternion(qglviewer::Quaternion(-1, 2.5, 4, 7), addQuaternions(a, b), 0.0);
    EXPECT_EQ(-2.0 + 1.0 + 3.0 + 12.0, quaternionDot(a, b));

    qglviewer::Quaternion c = a;
    scaleQuaternion(c, -0.5);
    expectSameQuaternion(qglviewer::Quaternion(-0.5, -1, -1.5, -2), c, 0.0);
    c = a;
    subtractQuaternion(c, b);
    expectSameQuaternion(qglviewer::Quaternion(3, 1.5, 2, 1), c, 0.0);
    // i × j = k, with the left operand on the left.
    qglviewer::Quaternion i(1, 0, 0, 0);
    multiplyQuaternion(i, qglviewer::Quaternion(0, 1, 0, 0));
    expectSameQuaternion(qglviewer::Quaternion(0, 0, 1, 0), i, 0.0);
}

TEST(DualQuat, FrameOfARotationAndTranslationGivesThemBack)
{
    struct Row {
        qglviewer::Vec axis;
        double angle;
        qglviewer::Vec translation;
    };
    // The angles include none at all, a half turn and 5.5, which lies beyond a half turn: there w
    // = cos(2.75) is negative, and the frame must give back q itself, not -q.
    const Row rows[] = { { { 0, 0, 1 }, 0.0, { 0, 0, 0 } }, { { 1, 2, 3 }, 0.7, { 10, -4, 2.5 } },
        { { 0, 1, 0 }, pi, { -100, 0, 300 } }, { { 1, 0, 0 }, 5.5, { 0.001, 0, 0 } } };
    for (const Row& row : rows) {
        const qglviewer::Quaternion q(row.axis, row.angle);
        DualQuat dq(q, row.translation);
        const qglviewer::Frame frame = dq.toFrame();
        expectSameQuaternion(q, frame.orientation(), 1e-12);
        expectSameVec(row.translation, frame.position(), 1e-12);
        // The motion x -> q x + t.
        const qglviewer::Vec x(3, -1, 7);
        expectSameVec(q.rotate(x) + row.translation, frame.inverseCoordinatesOf(x), 1e-11);
    }
}

TEST(DualQuat, NormalizeMakesTheRealPartUnitAndTheDualPartOrthogonal)
{
    // The real part has length 5. Dividing both parts by 5 leaves the dual part (0.2, 0.4, 0.6,
    // 0.8), whose product with (0, 0, 0.6, 0.8) is 1, so scaling alone does not make them
    // orthogonal.
    DualQuat dq(qglviewer::Quaternion(0, 0, 3, 4), qglviewer::Quaternion(1, 2, 3, 4));
    dq.normalize();
    EXPECT_NEAR(1.0, dq.realNorm(), 1e-15);
    EXPECT_NEAR(0.0, quaternionDot(dq.real, dq.dual), 1e-15);
    expectSameQuaternion(qglviewer::Quaternion(0, 0, 0.6, 0.8), dq.real, 1e-15);

    // Nothing left to normalise: the identity.
    for (double tiny : { 0.0, 1e-13 }) {
        // A real part of length 1e-13 is treated like zero, and the dual part is dropped with it.
        DualQuat zero(qglviewer::Quaternion(tiny, 0, 0, 0), qglviewer::Quaternion(5, 6, 7, 8));
        zero.normalize();
        expectSameQuaternion(qglviewer::Quaternion(0, 0, 0, 1), zero.real, 0.0);
        expectSameQuaternion(qglviewer::Quaternion(0, 0, 0, 0), zero.dual, 0.0);
    }
}

TEST(DualQuat, OppositeHemispheresBlendToTheirCommonRotation)
{
    const qglviewer::Quaternion q(qglviewer::Vec(0, 1, 1), 1.2);
    const qglviewer::Vec t(5, 6, 7);
    const DualQuat a(q, t);
    // -q is the same rotation.
    const DualQuat b(scaledQuaternion(q, -1.0), t);
    std::vector<double> weights = { 0.3, 0.7 };
    DualQuat blended = DualQuat::blend(weights, { a, b });
    // The pivot is the larger weight's; the other turns to its hemisphere, its weight negated.
    EXPECT_EQ(-0.3, weights[0]);
    EXPECT_EQ(0.7, weights[1]);
    // The weighted sum is -0.3 q + 0.7 (-q) = -q, so the components would differ in sign from q.
    // Moving a point shows that the motion is the same.
    const qglviewer::Frame frame = blended.toFrame();
    const qglviewer::Vec x(1, 2, 3);
    expectSameVec(q.rotate(x) + t, frame.inverseCoordinatesOf(x), 1e-12);
}

TEST(DualQuat, BlendHalfwayBetweenTwoTurnsIsTheMiddleTurn)
{
    const qglviewer::Vec axis(0, 0, 1);
    std::vector<double> weights = { 0.5, 0.5 };
    const DualQuat blended = DualQuat::blend(weights,
        { DualQuat(qglviewer::Quaternion(axis, 0.4), qglviewer::Vec()),
            DualQuat(qglviewer::Quaternion(axis, 1.0), qglviewer::Vec()) });
    // The half angles are 0.2 and 0.5, so the plain average of the two has length cos(0.15), about
    // 0.989. Matching a unit quaternion to 1e-12 therefore needs the blend to be normalised.
    expectSameQuaternion(qglviewer::Quaternion(axis, 0.7), blended.real, 1e-12);
}

TEST(DualQuat, MismatchedBlendSaysSoOnStandardError)
{
    struct Row {
        size_t weights;
        size_t dualQuats;
        const char* message;
    };
    const Row rows[] = { { 3, 2, "Cannot interpolate dual quaternions ( weights: 3, DQs: 2\n" },
        { 0, 0, "Cannot interpolate dual quaternions ( weights: 0, DQs: 0\n" } };
    for (const Row& row : rows) {
        std::vector<double> weights(row.weights, 1.0);
        const std::vector<DualQuat> dualQuats(row.dualQuats);
        testing::internal::CaptureStderr();
        const DualQuat result = DualQuat::blend(weights, dualQuats);
        EXPECT_EQ(row.message, testing::internal::GetCapturedStderr());
        // The refused blend returns all zeros, not the identity, so the result is no rotation. Two
        // empty lists have equal sizes and are refused as well.
        expectSameQuaternion(qglviewer::Quaternion(0, 0, 0, 0), result.real, 0.0);
        expectSameQuaternion(qglviewer::Quaternion(0, 0, 0, 0), result.dual, 0.0);
    }
}

} // namespace
