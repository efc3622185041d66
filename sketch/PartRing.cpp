#include "PartRing.h"

#include "GeometryHelpers.h"
#include "PartMeshBuilder.h"
#include "PartSurface.h"
#include "Precondition.h"
#include "PseudoRandom.h"
#include "Shape3d.h"
#include "SketchBranch.h"
#include "SketchedShape.h"

#include <algorithm>
#include <cmath>

namespace
{

const double kPi = 3.14159265358979323846;

// An apex closer to its ring's centre than this many ring spacings lies in the ring's plane: the
// cone's rings would have no size, so a plain fan closes the ring instead.
const double kFlatConeHeight = 0.01;

// The largest positional weight of the build: rings far from any junction and apex-cone rings.
const double kFullWeight = 5.0;

// The smoothing pulls every vertex of a ring of n vertices towards the ring's axis by about
// c(n) = 1 - (cos(2 pi / n) + 2 cos(pi / n)) / 3 of the radius (the mean of a vertex's six
// neighbours: two on its own ring, two on each ring beside it, half a step round), while its
// positional weight w pulls it back, so the ring keeps w^2 / (w^2 + c(n)^2) of its radius. This is
// the weight that keeps 95% of it: a thick ring needs next to nothing, a ring of three or four
// vertices (a thin limb) most of the full weight.
double ringHoldingWeight(int n)
{
    const double c = 1.0 - (std::cos(2.0 * kPi / n) + 2.0 * std::cos(kPi / n)) / 3.0;
    return std::sqrt(0.95 / 0.05) * c;
}

long positiveModulo(long value, long modulus)
{
    const long r = value % modulus;
    return r < 0 ? r + modulus : r;
}

} // namespace

void stitchRings(PartSurface& surface, RingPair& rings, int& current, int segment)
{
    PartRing& now = rings[current];
    PartRing& before = rings[1 - current];
    if (now.empty())
        return;
    if (before.empty()) {
        current = 1 - current;
        rings[current].clear();
        return;
    }

    // Resample the smaller ring to the larger one's count, pairing by angle.
    const int small = rings[1].size() <= rings[0].size() ? 1 : 0;
    const PartRing& smaller = rings[small];
    const PartRing& larger = rings[1 - small];
    const long m = smaller.size();
    const long n = larger.size();
    std::vector<int> resampled(static_cast<size_t>(n));
    const double A = m * larger.startFraction;
    long offset = static_cast<long>(std::floor(A / n - smaller.startFraction + 0.5));
    long err = static_cast<long>(std::ceil(A - (smaller.startFraction + 0.5 + offset) * n));
    if (offset < 0)
        offset += m;
    for (long i = 0; i < n; ++i) {
        if (err > 0) {
            ++offset;
            err -= n;
        }
        resampled[static_cast<size_t>(i)]
            = smaller.ringVertices[static_cast<size_t>(positiveModulo(offset, m))];
        err += m;
    }
    const std::vector<int>& P = small == 1 - current ? resampled : before.ringVertices;
    const std::vector<int>& C = small == current ? resampled : now.ringVertices;

    for (long i = 0; i < n; ++i) {
        const long j = (i + 1) % n;
        const int Pi = P[static_cast<size_t>(i)], Pj = P[static_cast<size_t>(j)];
        const int Ci = C[static_cast<size_t>(i)], Cj = C[static_cast<size_t>(j)];
        const bool diagonalPC
            = (surface.point(Pi) - surface.point(Cj)).norm() < (surface.point(Pj) - surface.point(Ci)).norm();
        if (Pi != Pj)
            surface.addFace(Pj, diagonalPC ? Cj : Ci, Pi, segment);
        if (Ci != Cj)
            surface.addFace(diagonalPC ? Pi : Pj, Cj, Ci, segment);
    }
    current = 1 - current;
    rings[current].clear();
}

int PartMeshBuilder::addLimbVertex(
    const OpenMesh::Vec3d& p, double weight, int segment, const OpenMesh::Vec3d& straight)
{
    return surface.addVertex(p, weight, segment + 100, straight);
}

void PartMeshBuilder::makeRing(int n, PartRing& ring, const OpenMesh::Vec3d& centre, const OpenMesh::Vec3d& r,
    int segment, double weight, double straight, int flag)
{
    n = std::max(n, 3);
    const double a = r.norm();
    const double b = a / settings.aperb;
    // A ring without width has no direction; its vertices all sit at the centre.
    const OpenMesh::Vec3d u = a > 0.0 ? r / a : OpenMesh::Vec3d(1.0, 0.0, 0.0);
    const OpenMesh::Vec3d dir(u[1], -u[0], 0.0);
    const double delta = 2.0 * kPi / n;
    const double fraction = flag != 0 ? randomInteger() / static_cast<double>(kRandomMax) : 0.0;
    ring.startFraction = fraction;
    const double theta0 = fraction * delta;
    const OpenMesh::Vec3d c = centre;
    const double w = std::min(weight, kFullWeight);
    ring.ringVertices.reserve(ring.ringVertices.size() + static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double theta = theta0 + k * delta;
        const double cosT = std::cos(theta);
        const double sinT = std::sin(theta);
        const OpenMesh::Vec3d p = c + cosT * a * dir + OpenMesh::Vec3d(0.0, 0.0, -sinT * b);
        // The out-of-plane coordinate is -sin t b while the straight position keeps +sin t b.
        const int v = addLimbVertex(p, w, segment, OpenMesh::Vec3d(cosT * a, sinT * b, straight));
        ring.ringVertices.push_back(v);
        if (flag != 0) {
            const double d = (p - c).norm();
            radialEntries.push_back({ v, segment, flag > 0 ? d : -d });
        }
    }
}

bool PartMeshBuilder::addRing(SketchBranch& branch, PartRing& ring, int axisIndex, const OpenMesh::Vec3d& r,
    int segment, double straight, int flag, int minCount)
{
    const int last = static_cast<int>(branch.axis.size()) - 1;
    VANDREL_PRECONDITION(axisIndex >= 0 && axisIndex <= last);
    const double length = r.norm();
    const int n = flag != 0 ? static_cast<int>(std::ceil(2.0 * kPi * length / ringSpacing))
                            : 4 * std::max(1, static_cast<int>(std::ceil(kPi * length / 2.0 / ringSpacing)));
    if (n < minCount)
        return false;
    const size_t i = static_cast<size_t>(axisIndex);
    const double junctionDistance
        = i < branch.junctionDistances.size() ? branch.junctionDistances[i] : 10000.0;
    const OpenMesh::Vec3d centre = branch.axis[i];
    // Near a junction the weight falls away, over 50 units or the ring's radius if that is more,
    // so that the limb blends into the junction patch: a blend shorter than the limb is wide bends
    // the patch so sharply that it folds into the limbs beside it. The weight never falls below
    // what keeps a ring of this size as wide as its outline.
    const double ramp = junctionDistance / std::max(50.0, length);
    const double weight = std::max(ramp, ringHoldingWeight(std::max(n, 3)));
    makeRing(n, ring, centre, r, segment, weight, straight, flag);

    const OpenMesh::Vec3d along = branch.axis[static_cast<size_t>(std::min(axisIndex + 1, last))]
        - branch.axis[static_cast<size_t>(std::max(axisIndex - 1, 0))];
    const double alongLength = along.norm();
    const OpenMesh::Vec3d t = alongLength > 0.0 ? along / alongLength : OpenMesh::Vec3d(0.0, 0.0, 0.0);
    sourceSketch->ribOrigins.push_back(centre);
    sourceSketch->ribVectors.push_back(perpendicular2d(r));
    sourceSketch->originalRibVectors.push_back(perpendicular2d(t) * length);
    return true;
}

void PartMeshBuilder::stitchRingPair(RingPair& rings, int& current, int segment, bool apexCone)
{
    const int small = rings[1].size() <= rings[0].size() ? 1 : 0;
    // A tip closed by a plain fan has no cone rings to hold its shape: it holds itself as firmly as
    // they would, or the smoothing would pull it back into its ring and leave the limb blunt.
    auto fanTip = [&] {
        if (apexCone && rings[small].size() == 1 && !rings[1 - small].empty())
            builtShape->mesh.property(
                builtShape->positionWeightHandle, TriMesh::VertexHandle(rings[small].ringVertices[0]))
                = kFullWeight;
        stitchRings(surface, rings, current, segment);
    };
    if (!apexCone || rings[small].size() != 1 || rings[1 - small].size() < 11) {
        fanTip();
        return;
    }

    const bool apexIsCurrent = small == current;
    const std::vector<int>& base = rings[1 - small].ringVertices;
    const size_t n = base.size();
    const OpenMesh::Vec3d apex = surface.point(rings[small].ringVertices[0]);
    const OpenMesh::Vec3d p0 = surface.point(base[0]);
    const OpenMesh::Vec3d p1 = surface.point(base[n / 3]);
    const OpenMesh::Vec3d p2 = surface.point(base[2 * n / 3]);
    OpenMesh::Vec3d normal = OpenMesh::cross(p1 - p0, p2 - p1);
    const double normalLength = normal.norm();
    OpenMesh::Vec3d centroid(0.0, 0.0, 0.0);
    for (int v : base)
        centroid += surface.point(v);
    centroid /= static_cast<double>(n);
    const int k = static_cast<int>(
        std::ceil(((apex - p0).norm() + (apex - p1).norm() + (apex - p2).norm()) / 3.0) / ringSpacing);
    const double height = (apex - centroid).norm();
    if (k < 2 || !(normalLength > 0.0) || !(height >= kFlatConeHeight * ringSpacing)) {
        fanTip();
        return;
    }
    normal /= normalLength;

    const TriMesh& mesh = builtShape->mesh;
    const int coneSegment = builtShape->vertexSegmentHandle.is_valid()
        ? mesh.property(builtShape->vertexSegmentHandle, TriMesh::VertexHandle(base[0])) - 100
        : segment;
    auto straightZ = [&](const PartRing& ring) {
        return builtShape->straightPositionHandle.is_valid() ? mesh.property(
                   builtShape->straightPositionHandle, TriMesh::VertexHandle(ring.ringVertices[0]))[2]
                                                             : 0.0;
    };
    double s, ds;
    OpenMesh::Vec3d centre, dc;
    if (apexIsCurrent) {
        s = height;
        ds = -height / k;
        centre = centroid;
        dc = (apex - centroid) / k;
    } else {
        s = 0.0;
        ds = height / k;
        centre = apex;
        dc = (centroid - apex) / k;
    }
    double z = straightZ(rings[1 - current]);
    const double dz = (straightZ(rings[current]) - z) / k;

    const PartRing saved = rings[current];
    rings[current].clear();
    for (int step = 0; step < k - 1; ++step) {
        s += ds;
        centre += dc;
        z += dz;
        makeRing(static_cast<int>(std::ceil(2.0 * kPi * s / ringSpacing)), rings[current], centre, normal * s,
            coneSegment, kFullWeight, z, 1);
        stitchRings(surface, rings, current, segment);
    }
    rings[current] = saved;
    stitchRings(surface, rings, current, segment);
}

void PartMeshBuilder::makeStrip(StripPair& strips, int& current, int from, int to, int k)
{
    current = 1 - current;
    std::vector<int>& strip = strips[current];
    strip.clear();
    strip.push_back(from);
    if (k > 1) {
        const OpenMesh::Vec3d start = surface.point(from);
        const OpenMesh::Vec3d step = (surface.point(to) - start) / k;
        for (int l = 1; l < k; ++l)
            strip.push_back(surface.addVertex(start + l * step, 0.0));
    }
    strip.push_back(to);
}

void PartMeshBuilder::makeStripBetween(
    StripPair& strips, int& current, const std::vector<int>& a, const std::vector<int>& b, int i)
{
    const int from = a[static_cast<size_t>(i)];
    const int to = b[static_cast<size_t>(i)];
    const int k = static_cast<int>((surface.point(from) - surface.point(to)).norm() / ringSpacing);
    makeStrip(strips, current, from, to, k);
}

void PartMeshBuilder::stitchStrips(StripPair& strips, int current, int segment)
{
    const int small = strips[1].size() <= strips[0].size() ? 1 : 0;
    const std::vector<int>& smaller = strips[small];
    const long m = static_cast<long>(smaller.size());
    const long n = static_cast<long>(strips[1 - small].size());
    if (m == 0)
        return;
    std::vector<int> resampled(static_cast<size_t>(n));
    long err = -(n / 2); // ceil(-n / 2)
    long index = 0;
    for (long i = 0; i < n; ++i) {
        if (err > 0) {
            ++index;
            err -= n;
        }
        resampled[static_cast<size_t>(i)] = smaller[static_cast<size_t>(std::min(index, m - 1))];
        err += m;
    }
    const std::vector<int>& C = small == current ? resampled : strips[current];
    const std::vector<int>& P = small == 1 - current ? resampled : strips[1 - current];
    for (long i = 0; i + 1 < n; ++i) {
        const size_t s = static_cast<size_t>(i);
        addSplitQuad(C[s], C[s + 1], P[s + 1], P[s], segment);
    }
}

void PartMeshBuilder::addSplitQuad(int a, int b, int c, int d, int segment)
{
    const bool acShorter
        = (surface.point(b) - surface.point(d)).norm() > (surface.point(a) - surface.point(c)).norm();
    if (a != b) {
        const int x = acShorter ? c : d;
        if (x != a && x != b)
            surface.addFace(a, b, x, segment);
    }
    if (c != d) {
        const int y = acShorter ? a : b;
        if (y != c && y != d)
            surface.addFace(c, d, y, segment);
    }
}

void PartMeshBuilder::walkJunction(
    const std::vector<std::pair<int, int>>& pairs, JunctionBoundary& boundary, int segment)
{
    const size_t count = pairs.size();
    for (size_t i = 0; i < count; ++i) {
        const std::pair<int, int>& first = pairs[i];
        const std::pair<int, int>& second = pairs[(i + 1) % count];
        const std::vector<int>& E1
            = sourceSketch->branches[static_cast<size_t>(first.first)].endVertexLists[first.second];
        const std::vector<int>& E2
            = sourceSketch->branches[static_cast<size_t>(second.first)].endVertexLists[second.second];
        VANDREL_PRECONDITION(!E1.empty() && !E2.empty());
        const int d1 = first.second == 1 ? 1 : -1;
        const int d2 = second.second == 1 ? -1 : 1;

        // Both walks start at the quarter point where the out-of-plane coordinate is +b and end
        // half a ring later at -b; seven quarters keeps the offsets positive.
        const bool firstLarger = !(E1.size() < E2.size());
        const std::vector<int>& larger = firstLarger ? E1 : E2;
        const std::vector<int>& smaller = firstLarger ? E2 : E1;
        const int dirLarger = firstLarger ? d1 : d2;
        const int dirSmaller = firstLarger ? d2 : d1;
        const long n = static_cast<long>(larger.size());
        const long m = static_cast<long>(smaller.size());
        long oL = 7 * n / 4;
        long oS = 7 * m / 4;
        const long h = n / 2;
        long err = -(n / 2); // ceil(-n / 2)
        std::vector<int> fromLarger(static_cast<size_t>(h + 1));
        std::vector<int> fromSmaller(static_cast<size_t>(h + 1));
        for (long t = 0; t <= h; ++t) {
            if (err > 0) {
                oS += dirSmaller;
                err -= n;
            }
            fromLarger[static_cast<size_t>(t)] = larger[static_cast<size_t>(positiveModulo(oL, n))];
            oL += dirLarger;
            err += m;
            fromSmaller[static_cast<size_t>(t)] = smaller[static_cast<size_t>(positiveModulo(oS, m))];
        }
        const std::vector<int>& Q1 = firstLarger ? fromLarger : fromSmaller;
        const std::vector<int>& Q2 = firstLarger ? fromSmaller : fromLarger;

        StripPair strips;
        int current = 1;
        makeStrip(strips, current, Q1[0], Q2[0],
            static_cast<int>((surface.point(Q1[0]) - surface.point(Q2[0])).norm() / ringSpacing));
        // Each loop leaves out the strip's last vertex: the next step's strip begins with it.
        boundary.positiveLoop.insert(
            boundary.positiveLoop.end(), strips[current].begin(), strips[current].end() - 1);
        for (long t = 1; t <= h; ++t) {
            makeStripBetween(strips, current, Q1, Q2, static_cast<int>(t));
            stitchStrips(strips, current, segment);
        }
        boundary.negativeLoop.insert(
            boundary.negativeLoop.end(), strips[current].begin(), strips[current].end() - 1);
    }
}
