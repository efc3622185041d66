/*
 * Shifts each live triangle so that p is the origin, takes its signed solid angle from one
 * arctangent and scales the sum so that a full sphere counts as 1.
 */
#include "WindingNumber.h"

#include <cmath>

double windingNumber(const TriMesh& mesh, const OpenMesh::Vec3d& p)
{
    double total = 0.0;
    for (TriMesh::FaceHandle fh : mesh.faces()) {
        if (mesh.status(fh).deleted())
            continue;
        TriMesh::ConstFaceVertexIter corner = mesh.cfv_iter(fh);
        const OpenMesh::Vec3d a = mesh.point(*corner) - p;
        const OpenMesh::Vec3d b = mesh.point(*++corner) - p;
        const OpenMesh::Vec3d c = mesh.point(*++corner) - p;
        const double la = a.norm();
        const double lb = b.norm();
        const double lc = c.norm();
        // The solid angle of the triangle seen from the origin (Van Oosterom and Strackee).
        const double numerator = a | (b % c);
        const double denominator = la * lb * lc + (a | b) * lc + (b | c) * la + (c | a) * lb;
        // With p on a corner, say a = 0, every term of both values has a zero factor.
        if (numerator == 0.0 && denominator == 0.0)
            continue;
        // atan2 keeps the quadrant: a negative denominator means a solid angle larger than pi.
        total += 2.0 * std::atan2(numerator, denominator);
    }
    return total / (4.0 * M_PI);
}
