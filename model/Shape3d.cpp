// OpenMesh grows a point-valued property by copying a default-constructed point, which is
// indeterminate, and GCC says so here where those properties are added. Every such value is
// written before it is read (addVertex, addBuildTimeProperties, the copy constructor).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "Shape3d.h"

#include "GeometryHelpers.h"
#include "LeastSquares.h"
#include "Model.h"
#include "Precondition.h"
#include "Skinning.h"
#include "SkinningWeightCache.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <cmath>
#include <limits>

namespace
{

// The constructor adds the properties under these names and the copy constructor finds them again
// by the same names, so both must use these constants.
const char* const segmentIDName = "segmentID";
const char* const positionWeightName = "weight of the positional constraint";
const char* const skinningWeightsName = "skinning weights";
const char* const restPositionName = "rest position";
const char* const sharpName = "sharp";
const char* const isSkinnedName = "isSkinned";
const char* const vertexSegmentName = "VertexSegment";
const char* const straightPositionName = "StraightPosition";

// The centre stays fixed and distances from it grow by the factor: along one axis, 3 scaled by 2
// about 1 gives 5.
OpenMesh::Vec3d scaledAbout(const OpenMesh::Vec3d& p, double factor, const OpenMesh::Vec3d& centre)
{
    return centre + factor * (p - centre);
}

} // namespace

Shape3d::Shape3d()
{
    mesh.clear();
    mesh.request_vertex_normals();
    mesh.request_face_normals();
    mesh.add_property(segmentIDHandle, segmentIDName);
    mesh.add_property(positionWeightHandle, positionWeightName);
    mesh.add_property(skinningWeightsHandle, skinningWeightsName);
    mesh.add_property(restPositionHandle, restPositionName);
    mesh.add_property(sharpHandle, sharpName);
    mesh.add_property(isSkinnedHandle, isSkinnedName);
    mesh.property(isSkinnedHandle) = false;
    addBuildTimeProperties();
}

// The mesh is assigned first and the skeleton copied next, because the weight maps that came with
// the mesh can be rekeyed only once boneMap is filled. The skin flag needs no line of its own: it
// is a mesh property and comes with the mesh.
Shape3d::Shape3d(const Shape3d& other)
    : sscale(other.sscale)
    , numSegments(other.numSegments)
    , numLimbParts(other.numLimbParts)
    , skinningSetupFinished(other.skinningSetupFinished)
{
    mesh.request_vertex_normals();
    mesh.request_face_normals();
    mesh = other.mesh;

    QHash<TorSkeletonJoint*, TorSkeletonJoint*> jointMap;
    QHash<TorSkeletonBone*, TorSkeletonBone*> boneMap;
    skeleton.copyFrom(other.skeleton, jointMap, nullptr, boneMap);
    // A joint without bones (the one joint of a sphere part) is part of the shape too.
    for (TorSkeletonJoint* joint : other.skeleton.joints)
        skeleton.copyJoint(jointMap, joint, nullptr);

    // The mesh copy carries every property under its name; find the copy's own handles.
    mesh.get_property_handle(segmentIDHandle, segmentIDName);
    mesh.get_property_handle(positionWeightHandle, positionWeightName);
    mesh.get_property_handle(skinningWeightsHandle, skinningWeightsName);
    mesh.get_property_handle(restPositionHandle, restPositionName);
    mesh.get_property_handle(sharpHandle, sharpName);
    mesh.get_property_handle(isSkinnedHandle, isSkinnedName);
    mesh.get_property_handle(vertexSegmentHandle, vertexSegmentName);
    mesh.get_property_handle(straightPositionHandle, straightPositionName);
    VANDREL_PRECONDITION(segmentIDHandle.is_valid() && positionWeightHandle.is_valid()
        && skinningWeightsHandle.is_valid() && restPositionHandle.is_valid() && sharpHandle.is_valid()
        && isSkinnedHandle.is_valid());

    // The copied maps name the source's bones: their entries move over to the bone map's copies
    // (the map's own nodes, rekeyed, so that a large shape's copy allocates no entry twice).
    const bool keepWeights = other.isSkinned() && other.skinningSetupFinished;
    for (size_t i = 0; i < mesh.n_vertices(); ++i) {
        const TriMesh::VertexHandle vh(static_cast<int>(i));
        SkinningWeights& weights = mesh.property(skinningWeightsHandle, vh);
        if (!keepWeights) {
            weights.clear();
            continue;
        }
        // The map is ordered by bone pointer, and the copy's bones have other addresses. Each node
        // is therefore taken out, given its new key and inserted into a second map, which puts it
        // in its new place. An entry whose bone has no copy is dropped.
        SkinningWeights remapped;
        while (!weights.empty()) {
            SkinningWeights::node_type entry = weights.extract(weights.begin());
            TorSkeletonBone* bone = boneMap.value(entry.key(), nullptr);
            if (!bone)
                continue;
            entry.key() = bone;
            remapped.insert(std::move(entry));
        }
        weights.swap(remapped);
    }
    // Only a source that is skinned and still unfinished has a first solve ahead that reads these
    // properties; a copy of an unskinned shape loses them whatever its set-up flag says.
    if (!(other.isSkinned() && !other.skinningSetupFinished))
        removeBuildTimeProperties();
}

Shape3d::~Shape3d()
{
    removeBuildTimeProperties();
    mesh.remove_property(positionWeightHandle);
    mesh.remove_property(segmentIDHandle);
    mesh.remove_property(skinningWeightsHandle);
    mesh.remove_property(restPositionHandle);
    mesh.remove_property(sharpHandle);
    // Must come before the next line: unbindSkin reads and writes the isSkinned property, which is
    // then removed.
    unbindSkin();
    mesh.remove_property(isSkinnedHandle);
    mesh.release_vertex_normals();
    mesh.release_face_normals();
    // The model, the weight cache and the kept analysis go with their unique pointers.
}

// A property that is already there keeps its values; only a newly added one is filled with zeros.
void Shape3d::addBuildTimeProperties()
{
    // Values of existing vertices must not stay indeterminate.
    if (!vertexSegmentHandle.is_valid()) {
        mesh.add_property(vertexSegmentHandle, vertexSegmentName);
        for (TriMesh::VertexHandle vh : mesh.all_vertices())
            mesh.property(vertexSegmentHandle, vh) = 0;
    }
    if (!straightPositionHandle.is_valid()) {
        mesh.add_property(straightPositionHandle, straightPositionName);
        for (TriMesh::VertexHandle vh : mesh.all_vertices())
            mesh.property(straightPositionHandle, vh) = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    }
}

// remove_property also resets the handle, so the validity tests elsewhere see the property as gone
// and a second call does nothing. The set-up functions and the destructor can therefore all call
// this.
void Shape3d::removeBuildTimeProperties()
{
    if (vertexSegmentHandle.is_valid())
        mesh.remove_property(vertexSegmentHandle);
    if (straightPositionHandle.is_valid())
        mesh.remove_property(straightPositionHandle);
}

void Shape3d::updateModel()
{
    if (!model)
        model.reset(new Ovel::Model(&mesh));
    // The entries are refreshed before the tree is built, so that the tree is sorted by the
    // current points.
    model->update();
    model->buildTree();
}

void Shape3d::skinningWeightsChanged()
{
    // Without a cache there is no compact copy that could be out of date.
    if (weightCache_)
        weightCache_->invalidate();
}

SymbolicAnalysis& Shape3d::skinningAnalysis()
{
    if (!skinningAnalysis_)
        skinningAnalysis_.reset(new SymbolicAnalysis);
    return *skinningAnalysis_;
}

TriMesh::VertexHandle Shape3d::addVertex(const OpenMesh::Vec3d& point)
{
    const TriMesh::VertexHandle vh = mesh.add_vertex(point);
    mesh.property(restPositionHandle, vh) = point;
    if (straightPositionHandle.is_valid())
        mesh.property(straightPositionHandle, vh) = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    return vh;
}

double Shape3d::skinningWeight(int vertex, TorSkeletonBone* bone) const
{
    VANDREL_PRECONDITION(vertex >= 0 && static_cast<size_t>(vertex) < mesh.n_vertices());
    const SkinningWeights& weights = mesh.property(skinningWeightsHandle, TriMesh::VertexHandle(vertex));
    // find, unlike the map's index operator, adds no zero entry for a bone that is absent.
    const auto found = weights.find(bone);
    return found == weights.end() ? 0.0 : found->second;
}

int Shape3d::setRestPositions()
{
    for (TriMesh::VertexHandle vh : mesh.all_vertices())
        mesh.property(restPositionHandle, vh) = mesh.point(vh);
    // The count includes vertices marked deleted, which the loop above visits as well.
    return static_cast<int>(mesh.n_vertices());
}

bool Shape3d::stretch(double factor)
{
    // deform computes the points of such a shape from its rest positions, which are not scaled
    // here, so the next pose would undo the stretch.
    if (skinningSetupFinished && isSkinned())
        return false;
    for (TriMesh::VertexHandle vh : mesh.all_vertices()) {
        mesh.point(vh)[2] *= factor;
        // The limb's length runs along y in the straight position but along z in the points, hence
        // the different index.
        if (straightPositionHandle.is_valid())
            mesh.property(straightPositionHandle, vh)[1] *= factor;
    }
    return true;
}

int Shape3d::normalizeSkinningWeights()
{
    for (size_t i = 0; i < mesh.n_vertices(); ++i)
        normalizeVertexSkinningWeights(static_cast<int>(i));
    return static_cast<int>(mesh.n_vertices());
}

void Shape3d::normalizeVertexSkinningWeights(int vertex)
{
    VANDREL_PRECONDITION(vertex >= 0 && static_cast<size_t>(vertex) < mesh.n_vertices());
    const TriMesh::VertexHandle vh(vertex);
    SkinningWeights& weights = mesh.property(skinningWeightsHandle, vh);
    if (weights.empty())
        return;
    // Told before the writes below, which covers each of the three ways out of this function.
    skinningWeightsChanged();
    double sum = 0.0;
    for (const auto& entry : weights)
        sum += entry.second;
    // Weights 2 and 6 become 0.25 and 0.75. A sum that is zero, negative, infinite or not a number
    // goes on to the nearest bone instead.
    if (sum > 0.0 && std::isfinite(sum)) {
        for (auto& entry : weights)
            entry.second /= sum;
        return;
    }
    // Nothing to divide by: the vertex would otherwise collapse to the origin when posed.
    TorSkeletonBone* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    const OpenMesh::Vec3d& rest = mesh.property(restPositionHandle, vh);
    for (TorSkeletonBone* bone : skeleton.bones) {
        const double d = pointSegmentDistance(rest, bone->joint0->restPosition, bone->joint1->restPosition);
        // The first bone is taken whatever its distance, even one that is not a number, so nearest
        // stays null only when the skeleton has no bones. On equal distances the earlier bone
        // wins.
        if (!nearest || d < best) {
            nearest = bone;
            best = d;
        }
    }
    if (!nearest) {
        weights.clear();
        return;
    }
    // The old entries stay in the map with weight 0. For a map of A and B, both 0, with C nearest,
    // the result is A 0, B 0, C 1.
    for (auto& entry : weights)
        entry.second = 0.0;
    weights[nearest] = 1.0;
}

// Current and rest positions are scaled by the same factor about the same centre, so the pose
// keeps its relation to the rest pose.
void Shape3d::scale(double factor, const OpenMesh::Vec3d& centre)
{
    for (TriMesh::VertexHandle vh : mesh.all_vertices())
        mesh.point(vh) = scaledAbout(mesh.point(vh), factor, centre);
    for (TorSkeletonJoint* joint : skeleton.joints) {
        joint->position = scaledAbout(joint->position, factor, centre);
        joint->restPosition = scaledAbout(joint->restPosition, factor, centre);
    }
    for (TriMesh::VertexHandle vh : mesh.all_vertices()) {
        OpenMesh::Vec3d& rest = mesh.property(restPositionHandle, vh);
        rest = scaledAbout(rest, factor, centre);
    }
    // The straight positions are not scaled here; finishSkinningSetup catches them up with this
    // product. Scaling by 2 and then by 3 leaves 6 to apply there.
    sscale *= factor;
}

// The steps depend on their order: straight positions are brought to the shape's scale, the radii
// are taken from them, the rest pose is recorded, and the solve runs before the properties it is
// given are removed.
void Shape3d::finishSkinningSetup()
{
    // The early return also keeps a second call from multiplying the straight positions by sscale
    // again.
    if (skinningSetupFinished || !isSkinned())
        return;
    if (straightPositionHandle.is_valid()) {
        for (TriMesh::VertexHandle vh : mesh.all_vertices())
            mesh.property(straightPositionHandle, vh) *= sscale;
        for (auto it = straightInfo.begin(); it != straightInfo.end(); ++it) {
            const int vertex = it.key();
            // straightInfo is keyed by plain vertex index, so a key outside the mesh is passed
            // over rather than used as a handle.
            if (vertex < 0 || static_cast<size_t>(vertex) >= mesh.n_vertices())
                continue;
            const OpenMesh::Vec3d& straight
                = mesh.property(straightPositionHandle, TriMesh::VertexHandle(vertex));
            // The distance from the z axis, measured after scaling: a straight position of (1.5,
            // 2, z) with sscale 2 is now (3, 4, 2z) and gives radius 5.
            it.value().radius = std::sqrt(straight[0] * straight[0] + straight[1] * straight[1]);
        }
    }
    skeleton.setRestPose();
    setRestPositions();
    // With no bone to bind to, or without both build-time properties, the solve is left out, yet
    // the set-up still counts as finished.
    if (!skeleton.bones.empty() && vertexSegmentHandle.is_valid() && straightPositionHandle.is_valid())
        optimizedSkinning(this, straightInfo, vertexSegmentHandle, straightPositionHandle);
    removeBuildTimeProperties();
    skinningSetupFinished = true;
}

void Shape3d::bindSkin()
{
    skeleton.setRestPose();
    setRestPositions();
    // Ending the set-up here makes a later finishSkinningSetup return at once, so the optimised
    // solve cannot replace the weights found below.
    if (!skinningSetupFinished) {
        removeBuildTimeProperties();
        skinningSetupFinished = true;
    }
    completeSkinning(this);
    mesh.property(isSkinnedHandle) = true;
}

// skinningSetupFinished is left as it is. A shape unbound during its set-up stays unfinished, and
// finishSkinningSetup does nothing while it is not skinned.
void Shape3d::unbindSkin()
{
    if (isSkinned())
        mesh.property(isSkinnedHandle) = false;
}

bool Shape3d::isSkinned() const
{
    return mesh.property(isSkinnedHandle);
}
