#include "ShapeCut.h"

#include "GridMeshAdaptor.h"
#include "Precondition.h"
#include "Shape3d.h"
#include "TorSkeletonBone.h"

#include <cstdio>

using OpenMesh::Vec3d;

namespace
{

int liveFaceCount(const TriMesh& mesh)
{
    int count = 0;
    for (TriMesh::FaceHandle fh : mesh.faces()) {
        (void)fh;
        ++count;
    }
    return count;
}

// Floods the faces reached from `seeds` (halfedges along the loop) without crossing the loop:
// each seed's face is entered and the face across it marked as seen, then the flood goes on
// across the other edges of every entered face. `enter` is called once per entered face and
// answers whether to go on.
template <typename Enter>
bool floodSide(const TriMesh& mesh, const std::vector<TriMesh::HalfedgeHandle>& seeds, Enter enter)
{
    std::vector<char> seen(mesh.n_faces(), 0);
    std::vector<TriMesh::HalfedgeHandle> stack;
    stack.reserve(mesh.n_faces());
    for (TriMesh::HalfedgeHandle h : seeds) {
        stack.push_back(h);
        const int face = mesh.face_handle(h).idx();
        if (!seen[static_cast<size_t>(face)]) {
            seen[static_cast<size_t>(face)] = 1;
            if (!enter(face))
                return false;
        }
        seen[static_cast<size_t>(mesh.opposite_face_handle(h).idx())] = 1;
    }
    while (!stack.empty()) {
        const TriMesh::HalfedgeHandle h = stack.back();
        stack.pop_back();
        const TriMesh::HalfedgeHandle others[2]
            = { mesh.next_halfedge_handle(h), mesh.next_halfedge_handle(mesh.next_halfedge_handle(h)) };
        for (TriMesh::HalfedgeHandle g : others) {
            const TriMesh::HalfedgeHandle across = mesh.opposite_halfedge_handle(g);
            const int face = mesh.face_handle(across).idx();
            if (seen[static_cast<size_t>(face)])
                continue;
            seen[static_cast<size_t>(face)] = 1;
            if (!enter(face))
                return false;
            stack.push_back(across);
        }
    }
    return true;
}

// The halfedges along the loop, from each token's vertex to the next (`forward`) or back.
std::vector<TriMesh::HalfedgeHandle> loopHalfedges(const TriMesh& mesh, const MeshStroke& loop, bool forward)
{
    const int n = loop.tokens.size();
    std::vector<TriMesh::HalfedgeHandle> halfedges;
    halfedges.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const TriMesh::VertexHandle here(loop.tokens[i].vertex);
        const TriMesh::VertexHandle next(loop.tokens[(i + 1) % n].vertex);
        halfedges.push_back(forward ? mesh.find_halfedge(here, next) : mesh.find_halfedge(next, here));
    }
    return halfedges;
}

// The mean of the maps, entry by entry.
SkinningWeights meanWeights(const Shape3d& shape, const std::vector<int>& vertices)
{
    SkinningWeights mean;
    for (int v : vertices) {
        for (const auto& entry : shape.mesh.property(shape.skinningWeightsHandle, TriMesh::VertexHandle(v)))
            mean[entry.first] += entry.second;
    }
    for (auto& entry : mean)
        entry.second /= double(vertices.size());
    return mean;
}

// A map that the cut left empty would pose its vertex at the origin: a zero entry lets the
// normalisation bind it to its nearest bone.
void bindEmptied(Shape3d& shape, const std::vector<int>& emptied)
{
    if (shape.skeleton.bones.empty())
        return;
    TorSkeletonBone* anyBone = *shape.skeleton.bones.begin();
    for (int v : emptied) {
        SkinningWeights& weights = shape.mesh.property(shape.skinningWeightsHandle, TriMesh::VertexHandle(v));
        if (weights.empty())
            weights[anyBone] = 0.0;
    }
}

void updateNormals(TriMesh& mesh)
{
    if (mesh.has_face_normals())
        mesh.update_face_normals();
    if (mesh.has_vertex_normals())
        mesh.update_vertex_normals();
}

void reportRefusedFaces(int refused)
{
    if (refused > 0)
        std::printf(" Cut left out %d faces that the mesh refused\n", refused);
}

} // namespace

bool hasBoundary(const TriMesh& mesh)
{
    for (TriMesh::HalfedgeHandle h : mesh.halfedges()) {
        if (mesh.is_boundary(h))
            return true;
    }
    return false;
}

namespace
{

// A copy of the vertex in `to` with its point, "sharp" flag and "weight of the positional
// constraint"; its weight map is left empty.
TriMesh::VertexHandle copyVertexWithoutWeights(const Shape3d& from, Shape3d& to, TriMesh::VertexHandle source)
{
    const TriMesh::VertexHandle copy = to.addVertex(from.mesh.point(source));
    to.mesh.property(to.sharpHandle, copy) = from.mesh.property(from.sharpHandle, source);
    to.mesh.property(to.positionWeightHandle, copy) = from.mesh.property(from.positionWeightHandle, source);
    to.mesh.property(to.skinningWeightsHandle, copy).clear();
    return copy;
}

void scaleBySum(SkinningWeights& weights, double sum)
{
    if (sum > 0.0) {
        for (auto& entry : weights)
            entry.second /= sum;
    }
}

// The map of `copy` from the map of `source` (a skinned shape's): the entries whose bones boneMap
// maps, under the mapped bones, scaled to sum 1.
void copyWeights(const Shape3d& from, TriMesh::VertexHandle source, Shape3d& to, TriMesh::VertexHandle copy,
    const QHash<TorSkeletonBone*, TorSkeletonBone*>& boneMap)
{
    SkinningWeights& weights = to.mesh.property(to.skinningWeightsHandle, copy);
    double sum = 0.0;
    for (const auto& entry : from.mesh.property(from.skinningWeightsHandle, source)) {
        TorSkeletonBone* mapped = boneMap.value(entry.first, nullptr);
        if (!mapped)
            continue;
        weights[mapped] += entry.second;
        sum += entry.second;
    }
    scaleBySum(weights, sum);
}

// The same map for a vertex that `from` has deleted: its entries move over to the copy rather
// than being made again there (and freed with the deleted vertex here). Its own map is left
// empty.
void moveWeights(Shape3d& from, TriMesh::VertexHandle source, Shape3d& to, TriMesh::VertexHandle copy,
    const QHash<TorSkeletonBone*, TorSkeletonBone*>& boneMap)
{
    SkinningWeights& own = from.mesh.property(from.skinningWeightsHandle, source);
    SkinningWeights& weights = to.mesh.property(to.skinningWeightsHandle, copy);
    double sum = 0.0;
    // In the map's order, as copyWeights adds them up.
    while (!own.empty()) {
        SkinningWeights::node_type entry = own.extract(own.begin());
        TorSkeletonBone* mapped = boneMap.value(entry.key(), nullptr);
        if (!mapped)
            continue;
        const double weight = entry.mapped();
        entry.key() = mapped;
        // What copyWeights' sum into a new entry gives.
        entry.mapped() = 0.0 + weight;
        const auto inserted = weights.insert(std::move(entry));
        if (!inserted.inserted)
            inserted.position->second += weight;
        sum += weight;
    }
    scaleBySum(weights, sum);
}

} // namespace

int copyVertexTo(
    const Shape3d& from, Shape3d& to, int vertex, const QHash<TorSkeletonBone*, TorSkeletonBone*>& boneMap)
{
    const TriMesh::VertexHandle source(vertex);
    const TriMesh::VertexHandle copy = copyVertexWithoutWeights(from, to, source);
    if (from.isSkinned())
        copyWeights(from, source, to, copy, boneMap);
    return copy.idx();
}

std::vector<Vec3d> flattenCutLoop(MeshStroke& loop, const Vec3d& viewDirection)
{
    const TriMesh& mesh = *loop.mesh;
    const int n = loop.tokens.size();
    std::vector<Vec3d> flat(static_cast<size_t>(n), Vec3d(0.0, 0.0, 0.0));
    for (int k = 1; k < n; ++k) {
        const Vec3d step = loop.tokens[k].position - loop.tokens[k - 1].position;
        const double along = step | viewDirection;
        const double across = (step - along * viewDirection).norm();
        const Vec3d& normal = mesh.normal(TriMesh::VertexHandle(loop.tokens[k].vertex));
        const Vec3d& previous = flat[static_cast<size_t>(k - 1)];
        const double x = (normal | viewDirection) > 0.0 ? previous[0] - across : previous[0] + across;
        flat[static_cast<size_t>(k)] = Vec3d(x, previous[1] + along, 0.0);
    }
    for (int k = 0; k < n; ++k)
        loop.tokens[k].position = flat[static_cast<size_t>(k)];
    loop.closed = true;
    return flat;
}

ShapeCut::ShapeCut(Shape3d* shape, const std::vector<Vec3d>& stroke, ScreenProjection projection)
    : shape_(shape)
    , stroke_(stroke)
    , screen_(shape->mesh, std::move(projection))
    , loop_(&shape->mesh)
{
    VANDREL_PRECONDITION(shape != nullptr);
}

ShapeCut::~ShapeCut() = default;

bool ShapeCut::traceLoop(int firstSegment)
{
    loop_.tokens.clear();
    loop_.closed = false;
    if (hasBoundary(shape_->mesh)) {
        std::printf(" Cut needs a closed mesh!\n");
        return false;
    }
    CutLoopTracer tracer(shape_->mesh, screen_, stroke_);
    return tracer.trace(firstSegment, loop_) && isCuttableLoop(shape_->mesh, loop_);
}

bool ShapeCut::findSides()
{
    const TriMesh& mesh = shape_->mesh;
    const size_t faces = static_cast<size_t>(liveFaceCount(mesh));
    sideFaces_.clear();
    sideFaces_.reserve(faces);
    floodSide(mesh, loopHalfedges(mesh, loop_, false), [this](int face) {
        sideFaces_.push_back(face);
        return true;
    });
    // Side B need only be counted until the two sides together have more faces than the part:
    // then the loop does not separate it.
    size_t sideB = 0;
    const bool separates = floodSide(
        mesh, loopHalfedges(mesh, loop_, true), [&](int) { return sideFaces_.size() + ++sideB <= faces; });
    if (!separates) {
        std::printf(" Cut would not create a new shape!\n");
        sideFaces_.clear();
        return false;
    }
    return true;
}

void ShapeCut::splitSkeleton()
{
    TriMesh& mesh = shape_->mesh;
    for (const MeshStrokeToken& token : loop_.tokens) {
        mesh.set_point(TriMesh::VertexHandle(token.vertex), token.position);
        screen_.forget(token.vertex);
    }
    newShape_.reset(new Shape3d);
    newShape_->sscale = shape_->sscale;
    split_ = ::splitSkeleton(shape_->skeleton, newShape_->skeleton, mesh, sideFaces_, screen_, stroke_);
}

void ShapeCut::transferFaces()
{
    VANDREL_PRECONDITION(newShape_);
    TriMesh& mesh = shape_->mesh;
    Shape3d& piece = *newShape_;
    const bool skinned = shape_->isSkinned();
    // Old vertex index to new, -1 until copied; the copies' weights follow once the faces have
    // moved.
    std::vector<int> vertexMap(mesh.n_vertices(), -1);
    std::vector<int> copied;
    piece.mesh.reserve(mesh.n_vertices(), mesh.n_edges(), mesh.n_faces());
    int refused = 0;
    for (int face : sideFaces_) {
        const TriMesh::FaceHandle fh(face);
        TriMesh::VertexHandle corners[3];
        int c = 0;
        for (TriMesh::VertexHandle vh : mesh.fv_range(fh)) {
            int& mapped = vertexMap[static_cast<size_t>(vh.idx())];
            if (mapped < 0) {
                mapped = copyVertexWithoutWeights(*shape_, piece, vh).idx();
                copied.push_back(vh.idx());
            }
            corners[c++] = TriMesh::VertexHandle(mapped);
        }
        const TriMesh::FaceHandle added = piece.mesh.add_face(corners[0], corners[1], corners[2]);
        if (added.is_valid())
            piece.mesh.property(piece.segmentIDHandle, added) = mesh.property(shape_->segmentIDHandle, fh);
        else
            ++refused;
        mesh.delete_face(fh, true);
    }
    reportRefusedFaces(refused);
    sideFaces_.clear();

    if (skinned) {
        // A vertex that went with its faces gives its map to its copy; one that stays (on the
        // loop) keeps its own.
        std::vector<int> pieceEmptied;
        for (int v : copied) {
            const TriMesh::VertexHandle vh(v);
            const TriMesh::VertexHandle copy(vertexMap[static_cast<size_t>(v)]);
            const bool hadWeights = !mesh.property(shape_->skinningWeightsHandle, vh).empty();
            if (mesh.status(vh).deleted())
                moveWeights(*shape_, vh, piece, copy, split_.boneMap);
            else
                copyWeights(*shape_, vh, piece, copy, split_.boneMap);
            if (hadWeights && piece.mesh.property(piece.skinningWeightsHandle, copy).empty())
                pieceEmptied.push_back(copy.idx());
        }

        std::vector<TorSkeletonBone*> leaving;
        for (auto it = split_.boneMap.constBegin(); it != split_.boneMap.constEnd(); ++it) {
            if (split_.leaves(it.key()))
                leaving.push_back(it.key());
        }
        std::vector<int> emptied;
        for (TriMesh::VertexHandle vh : mesh.vertices()) {
            SkinningWeights& weights = mesh.property(shape_->skinningWeightsHandle, vh);
            if (weights.empty())
                continue;
            for (TorSkeletonBone* bone : leaving)
                weights.erase(bone);
            if (weights.empty())
                emptied.push_back(vh.idx());
        }
        bindEmptied(*shape_, emptied);
        bindEmptied(piece, pieceEmptied);
        shape_->normalizeSkinningWeights();
        piece.normalizeSkinningWeights();
        piece.mesh.property(piece.isSkinnedHandle) = true;
    }
    removeLeavingJoints(shape_->skeleton, split_);
    // A part without a bone has nothing to be posed by.
    for (Shape3d* part : { shape_, &piece }) {
        if (part->skeleton.bones.empty())
            part->unbindSkin();
    }

    newLoop_.clear();
    for (const MeshStrokeToken& token : loop_.tokens)
        newLoop_.push_back(vertexMap[static_cast<size_t>(token.vertex)]);
    shape_->skinningWeightsChanged();
    newShape_->skinningWeightsChanged();
}

std::vector<Vec3d> ShapeCut::flatten(const Vec3d& viewDirection)
{
    return flattenCutLoop(loop_, viewDirection);
}

void ShapeCut::closeOpenings(bool together)
{
    VANDREL_PRECONDITION(newShape_);
    closedByFans_ = !gridFillCut(loop_, shape_, newShape_.get(), &newLoop_, together);
    if (closedByFans_)
        closeWithFans();
}

void ShapeCut::closeWithFans()
{
    Shape3d& piece = *newShape_;
    const int n = loop_.tokens.size();
    std::vector<int> loopHere;
    Vec3d centre(0.0, 0.0, 0.0);
    for (const MeshStrokeToken& token : loop_.tokens) {
        loopHere.push_back(token.vertex);
        centre += shape_->mesh.point(TriMesh::VertexHandle(token.vertex));
    }
    centre /= double(n);

    int refused = 0;
    // Each fan is wound against the faces left round its opening.
    auto fan = [&](Shape3d& part, const std::vector<int>& ring, bool reversed) {
        const SkinningWeights weights = meanWeights(part, ring);
        const TriMesh::VertexHandle c = part.addVertex(centre);
        if (part.isSkinned())
            part.mesh.property(part.skinningWeightsHandle, c) = weights;
        for (int i = 0; i < n; ++i) {
            const TriMesh::VertexHandle a(ring[static_cast<size_t>(i)]);
            const TriMesh::VertexHandle b(ring[static_cast<size_t>((i + 1) % n)]);
            const TriMesh::FaceHandle fh
                = reversed ? part.mesh.add_face(c, b, a) : part.mesh.add_face(c, a, b);
            if (fh.is_valid())
                part.mesh.property(part.segmentIDHandle, fh) = 0;
            else
                ++refused;
        }
    };
    fan(*shape_, loopHere, true);
    fan(piece, newLoop_, false);
    shape_->skinningWeightsChanged();
    piece.skinningWeightsChanged();
    reportRefusedFaces(refused);
}

void ShapeCut::finish()
{
    VANDREL_PRECONDITION(newShape_);
    Shape3d& piece = *newShape_;
    shape_->setRestPositions();
    shape_->skeleton.setRestPose();
    piece.setRestPositions();
    piece.skeleton.setRestPose();
    shape_->mesh.garbage_collection();
    updateNormals(shape_->mesh);
    updateNormals(piece.mesh);
    piece.numSegments = shape_->numSegments;
}
