/*
 * Lists the joints along the bones from a start joint to an end joint, then turns those bones by
 * the angles a solver computes. updateReach sets reachIndex and targetFar, which updateJacobian
 * reads, so it has to run first for a new target to count in full. solveStep applies the angles
 * and does nothing until updateJacobian has made the solver.
 */
#include "IKChain.h"

#include "IKSolver.h"
#include "Precondition.h"
#include "TorSkeleton.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <QGLViewer/camera.h>
#include <QGLViewer/quaternion.h>
#include <set>

const double maxIKStepAngle = 3.14159265358979323846 / 4.0;

IKChain::IKChain(TorSkeletonJoint* start, TorSkeletonJoint* end)
    : startJoint(start)
    , endJoint(end)
    , ownerSkeleton(start ? start->skeleton : nullptr)
{
    VANDREL_PRECONDITION(start != nullptr && end != nullptr);
    std::set<TorSkeletonJoint*> path;
    start->findPath(end, path);
    // The walk below uses the visited marks to avoid stepping back, so old marks have to go first.
    ownerSkeleton->clearVisited();
    start->visited = true;
    chainJoints.push_back(start);
    restPositions.push_back(start->position);
    TorSkeletonJoint* current = start;
    while (current != end) {
        TorSkeletonJoint* next = nullptr;
        for (TorSkeletonBone* bone : current->bones) {
            TorSkeletonJoint* other = bone->otherJoint(current);
            if (other && path.count(other) && !other->visited) {
                next = other;
                break;
            }
        }
        if (!next)
            break;
        next->visited = true;
        chainJoints.push_back(next);
        restPositions.push_back(next->position);
        current = next;
    }
    // At first only the joint before the end may turn; a chain of one joint gets -1.
    reachIndex = jointCount() - 2;
}

// Defined here because destroying the unique_ptr needs the complete IKSolver type, which the
// header only forward-declares.
IKChain::~IKChain()
{
    endJoint = nullptr;
}

void IKChain::updateJacobian()
{
    if (!solver)
        solver.reset(new IKSolver(this));
    solver->computeJacobian();
}

void IKChain::solveStep()
{
    const int n = jointCount();
    // The solver is sized once, so a chain whose joint count has changed since then is left alone.
    if (!solver || n < 2 || solver->jointCount != n)
        return;
    solver->step();
    const qglviewer::Vec axis(rotationAxis[0], rotationAxis[1], rotationAxis[2]);
    for (int i = 0; i + 1 < n; ++i) {
        // No turn: nothing to move (and nothing to spoil, should the step have been refused).
        if (solver->deltaTheta[i] == 0.0)
            continue;
        TorSkeletonJoint* joint = chainJoints[static_cast<size_t>(i)];
        TorSkeletonJoint* next = chainJoints[static_cast<size_t>(i + 1)];
        for (TorSkeletonBone* bone : joint->bones) {
            if (bone->otherJoint(joint) != next)
                continue;
            qglviewer::Quaternion turn;
            turn.setAxisAngle(axis, solver->deltaTheta[i]);
            bone->rotate(joint, turn, joint == bone->joint0 ? 1 : 0);
        }
    }
}

void IKChain::updateReach()
{
    const int n = jointCount();
    if (n < 2)
        return;
    const OpenMesh::Vec3d& before = chainJoints[static_cast<size_t>(n - 2)]->position;
    const OpenMesh::Vec3d& end = chainJoints[static_cast<size_t>(n - 1)]->position;
    // Positive when the target is farther from the last bone's base than that bone is long, in
    // squared lengths. An excess of 0.8 gives a budget of 0.4, one of 10 gives 4.
    const double over = (before - targetPoint).sqrnorm() - (end - before).sqrnorm();
    const double budget = over <= 1.0 ? 0.5 * over : 0.4 * over;
    if (reachBudget <= budget) {
        reachBudget = budget;
        markReachable(n - 1, budget);
    }
    // Unlike the reach budget, this is decided afresh on each call and can turn false again.
    targetFar = budget > 100000.0;
}

void IKChain::markReachable(int index, double budget)
{
    // Each bone costs its squared rest length, whatever the present pose. With bones of length 2
    // and a budget of 10, the loop leaves 6, 2, then -2, so reachIndex ends three below the
    // starting index.
    while (index != 0) {
        --index;
        reachIndex = index;
        budget -= (restPositions[static_cast<size_t>(index + 1)] - restPositions[static_cast<size_t>(index)])
                      .sqrnorm();
        if (budget <= 0.0)
            break;
    }
}

void IKChain::draw(double scale) const
{
    GLUquadric* quadric = gluNewQuadric();
    if (!quadric)
        return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(0.0f, 0.0f, 1.0f);
    for (int i = 0; i + 1 < jointCount(); ++i) {
        if (i >= reachIndex)
            glColor3f(1.0f, 0.0f, 0.0f);
        const OpenMesh::Vec3d& p = chainJoints[static_cast<size_t>(i)]->position;
        const OpenMesh::Vec3d d = chainJoints[static_cast<size_t>(i + 1)]->position - p;
        glPushMatrix();
        glTranslated(p[0], p[1], p[2]);
        // gluCylinder builds along +z, so z is turned onto the bone's direction.
        const qglviewer::Quaternion turn(qglviewer::Vec(0.0, 0.0, 1.0), qglviewer::Vec(d[0], d[1], d[2]));
        glMultMatrixd(turn.matrix());
        gluCylinder(quadric, 10.0 * scale, 5.0 * scale, d.norm(), 12, 10);
        glPopMatrix();
    }
    if (endJoint && viewCamera) {
        const OpenMesh::Vec3d& e = endJoint->position;
        glTranslated(e[0], e[1], e[2]);
        gluSphere(quadric, viewCamera->sceneRadius() / 48.0 * scale, 12, 10);
        glTranslated(-e[0], -e[1], -e[2]);
    }
    gluDeleteQuadric(quadric);
}
