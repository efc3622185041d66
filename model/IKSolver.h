#pragma once

#include "DenseMatrix.h"
#include "DenseVector.h"

class IKChain;

// Damped least squares for an inverse-kinematics chain: each step turns the chain's joints about
// its rotation axis by Δθ = Jᵀ (J Jᵀ + λ² I)⁻¹ e (through the singular value decomposition of the
// Jacobian J), where e is the end joint's error, then clamps the step so that no joint turns by
// more than π/4. Made by the chain on its first Jacobian update; all storage is allocated then.
class IKSolver
{
public:
    // Sized for the chain's joints as they are now.
    explicit IKSolver(IKChain* chain);

    // e and the Jacobian columns reachIndex .. n - 2 of the end joint's velocity for a unit turn
    // at each joint. Nothing for a chain of fewer than two joints.
    void computeJacobian();
    // Δθ from the Jacobian and e, clamped. A Jacobian that cannot be decomposed gives Δθ = 0.
    void step();

    // Not owned.
    IKChain* chain;
    int jointCount;
    // 3 × n; columns below reachIndex and the last one stay zero.
    DenseMatrix jacobian;
    DenseMatrix leftVectors;
    DenseVector singularValues;
    DenseMatrix rightVectors;
    DenseVector effectorError;
    // One angle per joint, in radians.
    DenseVector deltaTheta;
    double lambda = 500.0;
    double lambdaSquared = 250000.0;
};
