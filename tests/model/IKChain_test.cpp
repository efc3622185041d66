/*
 * Tests the joint chain that a drag bends towards a target, and the solver it holds in
 * chain.solver. A chain is built between two joints of a skeleton and given a targetPoint;
 * updateJacobian() prepares a solver step, solveStep() applies it to the joints, and updateReach()
 * then decides how many joints from the end may turn. That order matters, because a changed reach
 * only affects later steps. The solver tests stop after a single step and compare its angles with
 * values worked out by hand.
 */
#include "IKChain.h"
#include "IKSolver.h"
#include "ShapeFixtures.h"
#include "TorSkeleton.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// A limb of `bones` bones, 100 units each, along x from the origin, in the z = 0 plane; joints in
// order from the start.
std::vector<TorSkeletonJoint*> buildLimb(TorSkeleton& skeleton, int bones)
{
    std::vector<TorSkeletonJoint*> joints;
    for (int i = 0; i <= bones; ++i)
        joints.push_back(
            new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(100.0 * i, 0, 0), i == 0 ? 2 : 1, -1));
    // The bones take pointers to both end joints, so all joints must exist first. With two bones
    // the joints lie at x = 0, 100 and 200.
    for (int i = 0; i < bones; ++i)
        new TorSkeletonBone(&skeleton, joints[i], joints[i + 1], i);
    return joints;
}

// What the chain dragger does on one mouse move: 400 solver steps, then the reach.
void dragOnce(IKChain& chain)
{
    // The Jacobian depends on where the joints are and solveStep() moves them, so it is rebuilt
    // before every step.
    for (int i = 0; i < 400; ++i) {
        chain.updateJacobian();
        chain.solveStep();
    }
    // Comes after the loop, so a joint released here starts turning on the next drag.
    chain.updateReach();
}

// 3 × 3 inverse by cofactors.
void invert3(const double m[3][3], double out[3][3])
{
    // The determinant is a divisor below, so the matrix must not be singular.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
        - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Row and column are swapped here, which gives the transposed cofactors. Taking the
            // indices cyclically also supplies their signs: for r = 0, c = 1 the entry is m[2][1]
            // * m[0][2] - m[2][2] * m[0][1], already negated.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
}

TEST(IKChain, FollowsTheSkeletonPathFromStartToEnd)
{
    TorSkeleton skeleton;
    StarFixture star = buildStarSkeleton(skeleton);
    IKChain chain(star.limbs[0].tip, star.limbs[1].tip);
    const std::vector<TorSkeletonJoint*> expected = { star.limbs[0].tip, star.limbs[0].middle,
        star.limbs[0].root, star.centre, star.limbs[1].root, star.limbs[1].middle, star.limbs[1].tip };
    EXPECT_EQ(expected, chain.chainJoints);
    // Stops the test on a size mismatch, since the loop below indexes both vectors.
    ASSERT_EQ(expected.size(), chain.restPositions.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i]->position, chain.restPositions[i]);
    // A new chain starts with its reach at the joint before the end, jointCount() - 2: seven
    // joints give 5, and a lone joint gives -1.
    EXPECT_EQ(5, chain.reachIndex);
    EXPECT_EQ(&skeleton, chain.ownerSkeleton);
    EXPECT_FALSE(chain.targetFar);
    EXPECT_EQ(0.0, chain.reachBudget);
}

TEST(IKChain, UpdateChainMakesAChainBetweenDistinctEnds)
{
    TorSkeleton skeleton;
    StarFixture star = buildStarSkeleton(skeleton);
    skeleton.chainStart = star.limbs[2].root;
    skeleton.chainEnd = star.limbs[2].tip;
    skeleton.updateChain();
    ASSERT_NE(nullptr, skeleton.chain);
    // Takes over the chain, so the skeleton's pointer is cleared next and does not dangle once the
    // chain is deleted.
    std::unique_ptr<IKChain> chain(skeleton.chain); // the dragger's, on release
    skeleton.chain = nullptr;
    EXPECT_EQ(3, chain->jointCount());
    EXPECT_EQ(star.limbs[2].tip, chain->endJoint);
}

TEST(IKChain, ChainWithoutPathHoldsTheStartAloneAndMovesNothing)
{
    TorSkeleton skeleton;
    TorSkeleton other;
    std::vector<TorSkeletonJoint*> joints = buildLimb(skeleton, 2);
    std::vector<TorSkeletonJoint*> elsewhere = buildLimb(other, 1);
    // The end joint belongs to another skeleton, so no bones lead to it from the start.
    IKChain chain(joints[0], elsewhere[1]);
    EXPECT_EQ(1, chain.jointCount());
    EXPECT_EQ(-1, chain.reachIndex);
    chain.targetPoint = OpenMesh::Vec3d(50, 80, 0);
    dragOnce(chain);
    EXPECT_EQ(-1, chain.reachIndex);
    EXPECT_EQ(0.0, chain.reachBudget);
    for (size_t i = 0; i < joints.size(); ++i)
        EXPECT_EQ(OpenMesh::Vec3d(100.0 * i, 0, 0), joints[i]->position);
}

TEST(IKChain, TwoBoneChainReachesAReachableTarget)
{
    TorSkeleton skeleton;
    std::vector<TorSkeletonJoint*> joints = buildLimb(skeleton, 2);
    IKChain chain(joints[0], joints[2]);
    ASSERT_EQ(3, chain.jointCount());
    EXPECT_EQ(1, chain.reachIndex);
    // Within both bones' reach, and far enough from the middle joint that the first drag releases
    // the start joint.
    chain.targetPoint = OpenMesh::Vec3d(-50, 150, 0);
    // One drag is not enough: the first runs with reachIndex 1, so the start joint can turn only
    // from the second on. The target is about 158 from the start, inside the limb's 200.
    for (int move = 0; move < 4; ++move)
        dragOnce(chain);
    EXPECT_EQ(0, chain.reachIndex);
    EXPECT_LT((joints[2]->position - chain.targetPoint).norm(), 0.5);
    // The bones keep their lengths and the start joint its place.
    EXPECT_EQ(OpenMesh::Vec3d(0, 0, 0), joints[0]->position);
    // The lengths get a tolerance because 1600 steps of rotation leave rounding behind.
    EXPECT_NEAR(100.0, (joints[1]->position - joints[0]->position).norm(), 1e-4);
    EXPECT_NEAR(100.0, (joints[2]->position - joints[1]->position).norm(), 1e-4);
}

TEST(IKChain, TwoJointChainTurnsItsBoneTowardsTheTarget)
{
    TorSkeleton skeleton;
    std::vector<TorSkeletonJoint*> joints = buildLimb(skeleton, 1);
    IKChain chain(joints[0], joints[1]);
    EXPECT_EQ(0, chain.reachIndex);
    // Three bone lengths away, so the end can never arrive; only the bone's direction is checked.
    chain.targetPoint = OpenMesh::Vec3d(0, 300, 0);
    for (int move = 0; move < 3; ++move)
        dragOnce(chain);
    const OpenMesh::Vec3d direction = (joints[1]->position - joints[0]->position).normalized();
    EXPECT_NEAR(0.0, direction[0], 1e-3);
    EXPECT_NEAR(1.0, direction[1], 1e-3);
    EXPECT_EQ(0.0, joints[1]->position[2]);
}

TEST(IKSolver, StepIsTheDampedLeastSquaresSolution)
{
    TorSkeleton skeleton;
    std::vector<TorSkeletonJoint*> joints = buildLimb(skeleton, 4);
    // Bent a little, so that the Jacobian's columns differ in direction.
    joints[2]->position += OpenMesh::Vec3d(0, 30, 0);
    joints[3]->position += OpenMesh::Vec3d(0, 50, 10);
    joints[4]->position += OpenMesh::Vec3d(0, 40, -20);
    IKChain chain(joints[0], joints[4]);
    chain.reachIndex = 0;
    // A unit axis (0.36 + 0.64 = 1) outside the limb's main plane, so that the step is checked in
    // three dimensions.
    chain.rotationAxis = OpenMesh::Vec3d(0, 0.6, 0.8);
    chain.targetPoint = joints[4]->position + OpenMesh::Vec3d(-20, 35, 5);
    chain.updateJacobian();
    IKSolver& solver = *chain.solver;
    solver.step();

    const int n = chain.jointCount();
    // Builds J Jᵀ + λ²I, then y as its inverse times the error; the expected angles are Jᵀ y. The
    // Jacobian and error are read after step(), which must therefore leave them unchanged.
    double jjt[3][3] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < n; ++k)
                jjt[r][c] += solver.jacobian(r, k) * solver.jacobian(c, k);
            if (r == c)
                jjt[r][c] += solver.lambdaSquared;
        }
    double inverse[3][3];
    invert3(jjt, inverse);
    double y[3] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            y[r] += inverse[r][c] * solver.effectorError[c];
    ASSERT_LT(solver.deltaTheta.infinityNorm(), maxIKStepAngle) << "the clamp must not act here";
    for (int k = 0; k < n; ++k) {
        double expected = 0.0;
        for (int r = 0; r < 3; ++r)
            expected += solver.jacobian(r, k) * y[r];
        EXPECT_NEAR(expected, solver.deltaTheta[k], 1e-15) << "joint " << k;
    }
    // Turning about the end joint does not move the end itself, so its angle is exactly zero.
    EXPECT_EQ(0.0, solver.deltaTheta[n - 1]);
}

TEST(IKSolver, NoStepTurnsAJointByMoreThanAQuarterOfHalfATurn)
{
    TorSkeleton skeleton;
    std::vector<TorSkeletonJoint*> joints = buildLimb(skeleton, 3);
    IKChain chain(joints[0], joints[3]);
    chain.reachIndex = 0;
    // Over 1000 times the limb's length away, so the step runs into the limit; the check below is
    // for equality with the limit, not just for staying under it.
    chain.targetPoint = OpenMesh::Vec3d(-1e5, 3e5, 0);
    chain.updateJacobian();
    chain.solver->step();
    EXPECT_NEAR(maxIKStepAngle, chain.solver->deltaTheta.infinityNorm(), 1e-15);
}

TEST(IKSolver, BrokenInputGivesNoStep)
{
    struct Row {
        const char* name;
        bool targetOnTheJointBeforeTheEnd;
    };
    for (const Row& row :
        { Row { "far target on the joint before the end", true }, Row { "NaN joint", false } }) {
        TorSkeleton skeleton;
        std::vector<TorSkeletonJoint*> joints = buildLimb(skeleton, 2);
        IKChain chain(joints[0], joints[2]);
        chain.reachIndex = 0;
        if (row.targetOnTheJointBeforeTheEnd) {
            // Set by hand, as updateReach() is not called here. With the target on joints[1], the
            // vector from that joint to the target has no direction.
            chain.targetFar = true;
            chain.targetPoint = joints[1]->position;
        } else {
            chain.targetPoint = OpenMesh::Vec3d(50, 50, 0);
            joints[1]->position[1] = std::nan("");
        }
        chain.updateJacobian();
        chain.solveStep();
        EXPECT_EQ(0.0, chain.solver->deltaTheta.infinityNorm()) << row.name;
        // An exact comparison, which also fails if a NaN has spread to the end joint, since NaN
        // equals nothing.
        EXPECT_EQ(OpenMesh::Vec3d(200, 0, 0), joints[2]->position) << row.name;
    }
}

TEST(IKChain, ReachReleasesJointsFromTheEndWhileTheBudgetLasts)
{
    struct Row {
        const char* name;
        double beyond;
        int reachIndex;
        bool far;
    };
    // Bones of 10; the target `beyond` past the end, on the limb's line.
    const Row rows[] = {
        { "close", 0.4, 4, false }, // o = 10.4² - 100 = 8.16, A = 3.26: the last joint only
        { "20 beyond", 20.0, 1, false }, // o = 800, A = 320: 100 per bone, from the end
        { "far", 600.0, 0, true }, // A = 148800
    };
    for (const Row& row : rows) {
        TorSkeleton skeleton;
        std::vector<TorSkeletonJoint*> joints;
        for (int i = 0; i <= 5; ++i)
            joints.push_back(new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(10.0 * i, 0, 0), 1, -1));
        for (int i = 0; i < 5; ++i)
            new TorSkeletonBone(&skeleton, joints[i], joints[i + 1], i);
        IKChain chain(joints[0], joints[5]);
        chain.targetPoint = OpenMesh::Vec3d(50.0 + row.beyond, 0, 0);
        chain.updateReach();
        const double over = (10.0 + row.beyond) * (10.0 + row.beyond) - 100.0;
        // The tolerance scales with `over`, which runs from 8.16 to 372000 across the rows.
        EXPECT_NEAR(over <= 1.0 ? 0.5 * over : 0.4 * over, chain.reachBudget, 1e-9 * over) << row.name;
        EXPECT_EQ(row.reachIndex, chain.reachIndex) << row.name;
        EXPECT_EQ(row.far, chain.targetFar) << row.name;
        // A nearer target never takes a released joint back.
        chain.targetPoint = OpenMesh::Vec3d(50, 0, 0);
        // The target now sits on the end joint. The far flag is worked out afresh and drops, while
        // reachIndex keeps its value.
        chain.updateReach();
        EXPECT_EQ(row.reachIndex, chain.reachIndex) << row.name;
        EXPECT_FALSE(chain.targetFar) << row.name;
    }
}

} // namespace
