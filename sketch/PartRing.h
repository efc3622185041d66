#pragma once

#include <vector>

class PartSurface;

// One ring of vertices round a limb's axis, or a degenerate ring of one vertex (a tip or apex).
struct PartRing {
    // Mesh vertex indices in angular order.
    std::vector<int> ringVertices;
    // The first vertex sits at angle startFraction * 2 pi / n (n the vertex count); 0 for rings
    // made without a random start.
    double startFraction = 0.0;

    void clear()
    {
        ringVertices.clear();
        startFraction = 0.0;
    }
    bool empty() const { return ringVertices.empty(); }
    int size() const { return static_cast<int>(ringVertices.size()); }
};

// Two rings used as a double buffer. The caller keeps the index of the ring being filled
// ("current", 0 or 1); the other is the previous ring. Every stitch flips the index and empties
// the ring it then names.
struct RingPair {
    PartRing rings[2];
    PartRing& operator[](int i) { return rings[i]; }
    const PartRing& operator[](int i) const { return rings[i]; }
};

// Two open vertex polylines used the same way by the junction walk.
struct StripPair {
    std::vector<int> strips[2];
    std::vector<int>& operator[](int i) { return strips[i]; }
    const std::vector<int>& operator[](int i) const { return strips[i]; }
};

// The two vertex loops left open round one junction group after its strips are built: the loop
// on the side where the rings' out-of-plane coordinate is negative (from the last strip of every
// walk step) and the one on the positive side (from the first strip). For mirror-symmetric rings
// both have the same length and entry k of one faces entry k of the other.
struct JunctionBoundary {
    std::vector<int> negativeLoop;
    std::vector<int> positiveLoop;
};

// Stitches rings[current] to the previous ring rings[1 - current] with triangles of `segment`,
// then flips `current` and empties the ring it names. The smaller ring is resampled to the larger
// one's count, pairing each vertex of the larger ring with the nearest one of the smaller by
// angle; each quad between neighbours is split on its shorter diagonal, and sides that collapse
// to one vertex (a single-vertex ring) give one triangle, so a tip is closed by a fan. The faces
// face outwards when both rings turn counter-clockwise about the direction from the previous
// ring to the current one. With an empty previous ring (the first ring of a sequence) nothing is
// added and only the index flips; with an empty current ring nothing happens at all.
void stitchRings(PartSurface& surface, RingPair& rings, int& current, int segment);
