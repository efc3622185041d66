/*
 * Builds a median-split tree over a range of model vertices and uses it to find whether a segment
 * crosses a face round them. The constructor reorders the shared entry vector in place and
 * recurses until a range is small enough to be a leaf, which then copies its faces out of the mesh
 * and groups them under boxes. A query walks down from any node, cuts the segment where it
 * straddles a split, and tests the pieces in the leaves. Queries read only these copies, so mesh
 * points moved after the build have no effect until the tree is built again.
 */
#include "KDTree.h"

#include "Model.h"
#include "Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// The smallest range that splits has 51 entries and gives halves of 25 and 26, so only a root can
// have an empty range.
const unsigned int leafSize = 50;
// Faces per run of a leaf: few enough that a short segment skips most runs by their boxes.
const unsigned int facesPerRun = 4;

// Whether the segment from + s (to - from), s in [0, 1], meets the closed box grown by `pad`.
bool segmentMeetsBox(const OpenMesh::Vec3d& from, const OpenMesh::Vec3d& to, const OpenMesh::Vec3d& min,
    const OpenMesh::Vec3d& max, double pad)
{
    // [low, high] is the part of the segment inside every slab handled so far; each axis can only
    // shrink it.
    double low = 0.0;
    double high = 1.0;
    for (int a = 0; a < 3; ++a) {
        const double lo = min[a] - pad;
        const double hi = max[a] + pad;
        const double d = to[a] - from[a];
        // A segment parallel to this slab would divide by zero below. It is either outside for its
        // whole length or puts no limit on s.
        if (d == 0.0) {
            if (from[a] < lo || from[a] > hi)
                return false;
            continue;
        }
        // Running from 0 to 10 against a slab from 2 to 4 gives 0.2 and 0.4. The reverse direction
        // gives 0.8 and 0.6, hence the swap.
        double t0 = (lo - from[a]) / d;
        double t1 = (hi - from[a]) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        low = std::max(low, t0);
        high = std::min(high, t1);
        // Equality passes, so touching a corner or an edge counts as meeting the box.
        if (low > high)
            return false;
    }
    return true;
}

// Exact comparison is enough because visibleTest compares `from` with references to the segment's
// own ends, never with a computed point.
bool samePoint(const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

} // namespace

void KDBox::fit(const std::vector<ModelVertex>& entries, unsigned int first, unsigned int last)
{
    if (first >= last)
        return;
    VANDREL_PRECONDITION(last <= entries.size());
    // Starting from a real entry keeps the default origin from stretching the box.
    min = max = entries[first].point;
    for (unsigned int i = first + 1; i < last; ++i) {
        const OpenMesh::Vec3d& p = entries[i].point;
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], p[a]);
            max[a] = std::max(max[a], p[a]);
        }
    }
}

int KDBox::longestAxis() const
{
    const OpenMesh::Vec3d extent = max - min;
    if (extent[0] > extent[1] && extent[0] > extent[2])
        return 0;
    return extent[1] < extent[2] ? 2 : 1;
}

KDTree::KDTree(
    Ovel::Model* owner, std::vector<ModelVertex>* list, unsigned int begin, unsigned int end, KDTree* above)
    : parent(above)
    , entries(list)
    , model(owner)
{
    VANDREL_PRECONDITION(list != nullptr && begin <= end && end <= list->size());
    box.begin = begin;
    box.end = end;
    box.fit(*entries, begin, end);
    if (end - begin <= leafSize) {
        axis = -1;
        collectLeafFaces();
        return;
    }
    axis = box.longestAxis();
    const unsigned int middle = begin + (end - begin) / 2;
    const int a = axis;
    // A partial sort is enough: nothing before `middle` exceeds it on the axis and nothing after
    // is below it. Entries equal to the split can land on either side.
    std::nth_element(entries->begin() + begin, entries->begin() + middle, entries->begin() + end,
        [a](const ModelVertex& x, const ModelVertex& y) { return x.point[a] < y.point[a]; });
    // Read before the children are built, since the right child may reorder its range and put
    // another entry at `middle`.
    split = (*entries)[middle].point[axis];
    left = new KDTree(model, entries, begin, middle, this);
    right = new KDTree(model, entries, middle, end, this);
}

KDTree::~KDTree()
{
    delete left;
    delete right;
}

// Relies on `box.begin` and `box.end` being set. Without a model or mesh the leaf keeps no faces,
// and leafTest then reports no crossing.
void KDTree::collectLeafFaces()
{
    const TriMesh* mesh = model ? model->mesh : nullptr;
    if (!mesh)
        return;
    // A face shared by several vertices of the leaf needs testing once: the first crossing found
    // stays the same, since a repeated test of a face gives the answer of its first test.
    std::vector<int>& marks = model->faceMarks_;
    marks.resize(mesh->n_faces(), -1);
    // Marks are shared by the model's leaves. A fresh number for each leaf makes older marks stale
    // without clearing the vector, so a face can still be stored by several leaves.
    const int leaf = model->leafCount_++;
    for (unsigned int i = box.begin; i < box.end; ++i) {
        const int vertex = (*entries)[i].vertex;
        if (vertex < 0 || static_cast<size_t>(vertex) >= mesh->n_vertices())
            continue;
        const TriMesh::VertexHandle vh(vertex);
        const TriMesh::HalfedgeHandle start = mesh->halfedge_handle(vh);
        TriMesh::HalfedgeHandle h = start;
        // Bounded by the halfedge count so that damaged connectivity cannot loop forever.
        for (size_t steps = 0; h.is_valid() && steps < mesh->n_halfedges(); ++steps) {
            const TriMesh::FaceHandle fh = mesh->face_handle(h);
            // A boundary halfedge has no face, but the walk must still go on past it.
            if (fh.is_valid() && marks[fh.idx()] != leaf) {
                marks[fh.idx()] = leaf;
                const TriMesh::HalfedgeHandle h0 = mesh->halfedge_handle(fh);
                const TriMesh::HalfedgeHandle h1 = mesh->next_halfedge_handle(h0);
                const TriMesh::HalfedgeHandle h2 = mesh->next_halfedge_handle(h1);
                faces_.push_back(leafFace(mesh->point(mesh->to_vertex_handle(h0)),
                    mesh->point(mesh->to_vertex_handle(h1)), mesh->point(mesh->to_vertex_handle(h2))));
            }
            // The opposite halfedge ends at this vertex, so its successor is the next one leaving
            // it.
            h = mesh->next_halfedge_handle(mesh->opposite_halfedge_handle(h));
            if (h == start)
                break;
        }
    }
    if (faces_.empty())
        return;
    // Ten faces give the runs [0, 4), [4, 8) and [8, 10).
    for (unsigned int first = 0; first < faces_.size(); first += facesPerRun) {
        FaceRun run;
        run.begin = first;
        run.end = std::min<unsigned int>(first + facesPerRun, static_cast<unsigned int>(faces_.size()));
        run.min = run.max = faces_[first].a;
        for (unsigned int f = run.begin; f < run.end; ++f) {
            const LeafFace& face = faces_[f];
            for (int k = 0; k < 3; ++k) {
                run.min[k] = std::min({ run.min[k], face.a[k], face.b[k], face.c[k] });
                run.max[k] = std::max({ run.max[k], face.a[k], face.b[k], face.c[k] });
            }
        }
        runs_.push_back(run);
    }
    faceMin_ = runs_.front().min;
    faceMax_ = runs_.front().max;
    for (const FaceRun& run : runs_) {
        for (int k = 0; k < 3; ++k) {
            faceMin_[k] = std::min(faceMin_[k], run.min[k]);
            faceMax_[k] = std::max(faceMax_[k], run.max[k]);
        }
    }
}

bool KDTree::visibleTest(
    const OpenMesh::Vec3d& from, const OpenMesh::Vec3d& to, OpenMesh::Vec3d* hit, int* hitSide) const
{
    VANDREL_PRECONDITION(hit != nullptr);
    const KDTree* node = this;
    // Descends without recursion while the segment lies on one side of the split. Past both tests
    // cmin < split < cmax holds, so the division below cannot be by zero.
    while (!node->isLeaf()) {
        const int a = node->axis;
        const bool rising = to[a] - from[a] >= 0.0;
        const OpenMesh::Vec3d& lo = rising ? from : to;
        const OpenMesh::Vec3d& hi = rising ? to : from;
        const double cmin = lo[a];
        const double cmax = hi[a];
        if (cmin >= node->split) {
            node = node->right;
            continue;
        }
        if (cmax <= node->split) {
            node = node->left;
            continue;
        }
        // With cmin = 2, cmax = 10 and split = 4 the factor is 0.25, measured from the lower end
        // whichever way the segment runs.
        const OpenMesh::Vec3d p = lo + (hi - lo) * ((node->split - cmin) / (cmax - cmin));
        // Both pieces keep the direction from `from` to `to`, because the side reported for a hit
        // depends on it. The right piece is searched only when the left finds nothing, so a hit is
        // not overwritten.
        if (samePoint(lo, from))
            return node->left->visibleTest(from, p, hit, hitSide)
                && node->right->visibleTest(p, to, hit, hitSide);
        if (samePoint(hi, from))
            return node->left->visibleTest(p, to, hit, hitSide)
                && node->right->visibleTest(from, p, hit, hitSide);
        std::printf("Execution shouldn't have reached this point in KDTree::visibleTest!!!!!\n");
        return false;
    }
    return node->leafTest(from, to, hit, hitSide);
}

KDTree::LeafFace KDTree::leafFace(
    const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b, const OpenMesh::Vec3d& c)
{
    LeafFace face;
    face.a = a;
    face.b = b;
    face.c = c;
    face.e1 = b - a;
    face.e2 = c - a;
    // In OpenMesh `%` is the cross product and `|` the dot product. The corners (0,0,0), (2,0,0),
    // (0,1,0) give n = (0,0,2), a11 = 4, a12 = 0, a22 = 1 and gram = -4.
    face.n = face.e1 % face.e2;
    face.a11 = face.e1 | face.e1;
    face.a12 = face.e1 | face.e2;
    face.a22 = face.e2 | face.e2;
    face.gram = face.a12 * face.a12 - face.a22 * face.a11;
    return face;
}

bool KDTree::crossesFace(const OpenMesh::Vec3d& p0, const OpenMesh::Vec3d& d, const LeafFace& face, double* t)
{
    // segmentTriangleIntersection step by step, with the face's own values taken from the face.
    const double den = d | face.n;
    // Rejects segments nearly parallel to the face and faces whose normal is zero, before any
    // division. `den` is not normalised, so it also shrinks with segment length and face area. The
    // negated form rejects NaN too.
    if (!(std::fabs(den) >= 1e-8))
        return false;
    const double num = -(face.n | (p0 - face.a));
    // A first look without the division: u = num / den outside [0, 1] by more than rounding
    // could bring back. What passes is decided by the test's own arithmetic below.
    const double margin = 1.0 + 1e-12;
    // The inequalities flip with the sign of `den`: for den = -8, `num` must lie between about -8
    // and 0.
    if (den > 0.0 ? (!(num >= 0.0) || num > den * margin) : (!(num <= 0.0) || num < den * margin))
        return false;
    const double u = num / den;
    if (!(u >= 0.0 && u <= 1.0))
        return false;
    const OpenMesh::Vec3d x = p0 + u * d - face.a;
    const double b1 = face.e1 | x;
    const double b2 = face.e2 | x;
    // Solves x = s e1 + r e2. For the face with gram = -4 above, p0 = (0.5, 0.25, 1) and d = (0,
    // 0, -4) give u = 0.25, then b1 = 1, b2 = 0.25 and s = r = 0.25, which is inside.
    const double s = (b2 * face.a12 - face.a22 * b1) / face.gram;
    const double r = (b1 * face.a12 - b2 * face.a11) / face.gram;
    if (!(s >= 0.0) || !(s <= 1.0) || !(r >= 0.0) || !(s + r <= 1.0))
        return false;
    *t = u;
    return true;
}

bool KDTree::leafTest(
    const OpenMesh::Vec3d& from, const OpenMesh::Vec3d& to, OpenMesh::Vec3d* hit, int* hitSide) const
{
    if (!faces_.empty()) {
        // Grown a little so that rounding in the triangle test never loses a hit on the box's skin.
        const double size = (faceMax_ - faceMin_).max() + 1.0;
        // The pad follows the box's longest side: a side of 9 gives size 10 and a pad of 1e-8.
        const double pad = 1e-9 * size;
        if (segmentMeetsBox(from, to, faceMin_, faceMax_, pad)) {
            const OpenMesh::Vec3d d = to - from;
            OpenMesh::Vec3d low;
            OpenMesh::Vec3d high;
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(from[k], to[k]) - pad;
                high[k] = std::max(from[k], to[k]) + pad;
            }
            for (const FaceRun& run : runs_) {
                // Only a box overlap, cheaper than another segment test. The pad is already in
                // `low` and `high`, so the run boxes are used as stored.
                if (run.max[0] < low[0] || run.min[0] > high[0] || run.max[1] < low[1] || run.min[1] > high[1]
                    || run.max[2] < low[2] || run.min[2] > high[2])
                    continue;
                for (unsigned int f = run.begin; f < run.end; ++f) {
                    const LeafFace& face = faces_[f];
                    double t = 0.0;
                    if (!crossesFace(from, d, face, &t))
                        continue;
                    *hit = from + d * t;
                    if (hitSide) {
                        // Equals e1 × e2 in exact arithmetic, since c - b = e2 - e1.
                        const OpenMesh::Vec3d normal = (face.b - face.a) % (face.c - face.b);
                        *hitSide = (normal | d) < 0.0 ? 1 : 0;
                    }
                    // Stops at the first crossing in stored face order, which need not be the
                    // nearest to `from`.
                    return false;
                }
            }
        }
    }
    if (hitSide)
        *hitSide = -1;
    return true;
}
