#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <vector>

// The pieces of the closed curves along which the surfaces of two parts cross, as the search for
// intersection loops finds them (IntersectionLoops.h).

// One edge of the traced part crossed by the other part's surface.
struct LoopCrossing {
    // The crossed halfedge, always running from its end inside the other part to its end outside.
    // For a loop's first crossing that is how it is chosen; a later one is the opposite of the
    // face edge through which the trace left the face it was in, so the curve goes on into
    // face(halfedge).
    int halfedge;
    // Where the crossing lies on the halfedge, as a fraction of its length from its start vertex.
    double t;
};

// One vertex of a loop.
struct LoopPoint {
    // A vertex of the traced part at an end of a crossed edge: the nearer end unless that one
    // already belongs to a loop.
    int vertex;
    // The crossing point, in the traced part's shape coordinates; the mean of the crossings of
    // consecutive crossed edges that share the vertex.
    OpenMesh::Vec3d point;
};

// A closed loop in trace order: the last record joins the first, and consecutive records name
// distinct vertices joined by an edge of the traced part.
typedef std::vector<LoopPoint> IntersectionLoop;
