#pragma once

#include "TriMesh.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>

// How many times the mesh's faces (not marked deleted) wind around the point p: the sum of the
// solid angles the faces subtend at p, signed by their orientation, over 4 pi. For a closed,
// outwards oriented surface it is 1 inside and 0 outside, and it changes sharply only on the
// surface itself, so a point near the surface is still classed correctly. Faces through p add
// nothing. Takes time proportional to the face count.
double windingNumber(const TriMesh& mesh, const OpenMesh::Vec3d& p);
