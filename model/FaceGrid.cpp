/*
 * Sorts a mesh's faces into a uniform grid of cubic cells and uses it to find the crossed face of
 * smallest index for a segment. The constructor measures the box round the kept faces, chooses the
 * cell size from it, and packs the cells' face lists into starts_ and faces_. A query turns the
 * segment's bounding box into a cell range with the same cellRange that placed the faces, so a
 * face and a segment whose boxes overlap share a cell. With no kept face the grid stays at zero
 * cells and a query answers -1.
 */
#include "FaceGrid.h"

#include "GeometryHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{

// Cells per face, about: few enough to keep the grid small, enough to keep the cells' lists short.
const double kCellsPerFace = 2.0;
// Padding can push an axis to 513 cells; 513 cubed is about 135 million, so the cell count still
// fits in an int.
const int kMaxCellsPerAxis = 512;

void faceBox(const TriMesh& mesh, TriMesh::FaceHandle f, OpenMesh::Vec3d& min, OpenMesh::Vec3d& max)
{
    bool first = true;
    for (TriMesh::VertexHandle vh : mesh.fv_range(f)) {
        const OpenMesh::Vec3d& p = mesh.point(vh);
        if (first) {
            min = max = p;
            first = false;
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], p[a]);
            max[a] = std::max(max[a], p[a]);
        }
    }
}

} // namespace

FaceGrid::FaceGrid(const TriMesh& mesh)
    : mesh_(mesh)
{
    std::vector<int> faces;
    OpenMesh::Vec3d min(0.0, 0.0, 0.0);
    OpenMesh::Vec3d max(0.0, 0.0, 0.0);
    for (TriMesh::FaceHandle f : mesh.faces()) {
        if (mesh.status(f).deleted())
            continue;
        OpenMesh::Vec3d low;
        OpenMesh::Vec3d high;
        faceBox(mesh, f, low, high);
        // One box that is not finite would stretch the grid's extent beyond use. Squaring also
        // rejects finite coordinates so large that their squares overflow.
        if (!std::isfinite(low.sqrnorm()) || !std::isfinite(high.sqrnorm()))
            continue;
        if (faces.empty()) {
            min = low;
            max = high;
        }
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], low[a]);
            max[a] = std::max(max[a], high[a]);
        }
        faces.push_back(f.idx());
    }
    if (faces.empty())
        return;

    // Cubic cells, about kCellsPerFace of them per face over the box's volume, but never thinner
    // than the box's largest side over kMaxCellsPerAxis.
    const OpenMesh::Vec3d extent = max - min;
    const double largest = std::max({ extent[0], extent[1], extent[2], 1e-12 });
    const double pad = 1e-9 * largest;
    // A side counts as at least 1/512 of the largest, so a flat mesh still has a volume to divide.
    // A 1 x 1 x 0 box with 1000 faces gives a volume of 1/512, a cell size of about 0.0099 and 101
    // x 101 x 1 cells.
    const double volume = std::max(extent[0], largest / kMaxCellsPerAxis)
        * std::max(extent[1], largest / kMaxCellsPerAxis) * std::max(extent[2], largest / kMaxCellsPerAxis);
    cellSize_ = std::max(std::cbrt(volume / (kCellsPerFace * faces.size())), largest / kMaxCellsPerAxis);
    origin_ = min - OpenMesh::Vec3d(pad, pad, pad);
    for (int a = 0; a < 3; ++a)
        dims_[a] = std::max(1, static_cast<int>(std::ceil((extent[a] + 2.0 * pad) / cellSize_)));

    // Two passes: count each cell's faces, then place them, so that every list keeps index order.
    const int cells = dims_[0] * dims_[1] * dims_[2];
    // Counts go one slot past their cell, so the running sum turns them into starts: counts 2, 0,
    // 3 become 0, 2, 2, 5.
    starts_.assign(cells + 1, 0);
    int low[3];
    int high[3];
    auto eachCell = [&](int face, auto&& visit) {
        OpenMesh::Vec3d a;
        OpenMesh::Vec3d b;
        faceBox(mesh, TriMesh::FaceHandle(face), a, b);
        if (!cellRange(a, b, low, high))
            return;
        for (int z = low[2]; z <= high[2]; ++z)
            for (int y = low[1]; y <= high[1]; ++y)
                for (int x = low[0]; x <= high[0]; ++x)
                    visit(cellIndex(x, y, z));
    };
    for (int face : faces)
        eachCell(face, [&](int cell) { ++starts_[cell + 1]; });
    for (int c = 0; c < cells; ++c)
        starts_[c + 1] += starts_[c];
    faces_.resize(starts_[cells]);
    // The next free place in each cell's list. Faces are placed in ascending index, which the
    // early break in firstCrossedFace relies on.
    std::vector<int> fill(starts_.begin(), starts_.end() - 1);
    for (int face : faces)
        eachCell(face, [&](int cell) { faces_[fill[cell]++] = face; });
}

bool FaceGrid::cellRange(
    const OpenMesh::Vec3d& min, const OpenMesh::Vec3d& max, int low[3], int high[3]) const
{
    if (dims_[0] == 0)
        return false;
    for (int a = 0; a < 3; ++a) {
        // Widened a little so that a point on a cell's wall belongs to both cells.
        const double lo = (min[a] - origin_[a]) / cellSize_ - 1e-9;
        const double hi = (max[a] - origin_[a]) / cellSize_ + 1e-9;
        // Written as negations so that a NaN bound counts as a miss.
        if (!(hi >= 0.0) || !(lo < dims_[a]))
            return false;
        low[a] = std::max(0, static_cast<int>(std::floor(lo)));
        high[a] = std::min(dims_[a] - 1, static_cast<int>(std::floor(hi)));
    }
    return true;
}

int FaceGrid::firstCrossedFace(const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& p1, double* s) const
{
    OpenMesh::Vec3d min;
    OpenMesh::Vec3d max;
    for (int a = 0; a < 3; ++a) {
        min[a] = std::min(p0[a], p1[a]);
        max[a] = std::max(p0[a], p1[a]);
    }
    int low[3];
    int high[3];
    if (!cellRange(min, max, low, high))
        return -1;
    // Cells are not visited in face order, so a hit ends just its own cell's list and the other
    // cells are still searched for a smaller index.
    int best = -1;
    double bestS = 0.0;
    for (int z = low[2]; z <= high[2]; ++z) {
        for (int y = low[1]; y <= high[1]; ++y) {
            for (int x = low[0]; x <= high[0]; ++x) {
                const int cell = cellIndex(x, y, z);
                for (int k = starts_[cell]; k < starts_[cell + 1]; ++k) {
                    const int face = faces_[k];
                    // A list is in index order: nothing further in it can beat the best.
                    if (best >= 0 && face >= best)
                        break;
                    double t = 0.0;
                    if (segmentIntersectsFace(p0, p1, mesh_, face, &t)) {
                        best = face;
                        bestS = t;
                        break;
                    }
                }
            }
        }
    }
    if (best >= 0 && s)
        *s = bestS;
    return best;
}
