#include "SphereParts.h"

#include "PartBuildSettings.h"
#include "PartRing.h"
#include "PartSurface.h"
#include "Precondition.h"
#include "PseudoRandom.h"
#include "Shape3d.h"
#include "SketchedShape.h"
#include "TorSkeletonJoint.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{

const double kPi = 3.14159265358979323846;

} // namespace

Shape3d* generateSphereMesh(SketchedShape* sketch)
{
    VANDREL_PRECONDITION(sketch != nullptr);
    const PartBuildSettings settings = PartBuildSettings::fromForm();
    const double spacing = settings.ringSpacing;
    const double a = settings.aperb;

    OpenMesh::Vec3d c(0.0, 0.0, 0.0);
    double R = 0.0;
    const TriMesh* flat = sketch->mesh;
    if (flat && flat->n_vertices() > 0) {
        for (TriMesh::VertexHandle v : flat->vertices())
            c += flat->point(v);
        c /= static_cast<double>(flat->n_vertices());
        c[2] = 0.0;
        for (TriMesh::VertexHandle v : flat->vertices())
            R += (flat->point(v) - c).norm();
        R /= static_cast<double>(flat->n_vertices());
    }

    Shape3d* shape = new Shape3d;
    shape->numSegments = 1;
    shape->numLimbParts = 1;
    new TorSkeletonJoint(&shape->skeleton, c, 0, 0);
    TriMesh& mesh = shape->mesh;
    PartSurface surface(shape);

    const int N = static_cast<int>(std::ceil(R * kPi / spacing));
    RingPair rings;
    int current = 0;
    const int firstPole = surface.addVertex(c + OpenMesh::Vec3d(R, 0.0, 0.0));
    mesh.set_normal(TriMesh::VertexHandle(firstPole), OpenMesh::Vec3d(1.0, 0.0, 0.0));
    rings[0].ringVertices.push_back(firstPole);
    current = 1;
    for (int i = 1; i < N; ++i) {
        const double phi = i * kPi / N;
        const double rho = R * std::sin(phi);
        const double x = c[0] + R * std::cos(phi);
        const int n = std::max(3, static_cast<int>(std::ceil(2.0 * kPi * rho / spacing)));
        const double fraction = randomInteger() / static_cast<double>(kRandomMax);
        PartRing& ring = rings[current];
        ring.startFraction = fraction;
        const double theta0 = fraction * 2.0 * kPi / n;
        for (int k = 0; k < n; ++k) {
            const double theta = theta0 + k * 2.0 * kPi / n;
            const OpenMesh::Vec3d p(x, c[1] + rho * std::cos(theta), c[2] - (rho / a) * std::sin(theta));
            const int v = surface.addVertex(p);
            // Radial even when a != 1.
            mesh.set_normal(TriMesh::VertexHandle(v), (p - c).normalized());
            ring.ringVertices.push_back(v);
        }
        stitchRings(surface, rings, current, 0);
    }
    const int lastPole = surface.addVertex(c - OpenMesh::Vec3d(R, 0.0, 0.0));
    mesh.set_normal(TriMesh::VertexHandle(lastPole), OpenMesh::Vec3d(-1.0, 0.0, 0.0));
    rings[current].ringVertices.push_back(lastPole);
    stitchRings(surface, rings, current, 0);

    mesh.update_face_normals();
    mesh.property(shape->isSkinnedHandle) = true;
    shape->skinningSetupFinished = false;
    std::cout << "Mesh (sphere) generated.  " << mesh.n_vertices() << " vertices, " << mesh.n_edges()
              << " edges " << mesh.n_faces() << " faces\n"
              << std::flush;
    if (surface.refusedFaces() > 0)
        std::cout << "Part mesh: " << surface.refusedFaces() << " triangles could not be added\n"
                  << std::flush;
    return shape;
}
