#pragma once

#include "TorSkeleton.h"
#include "TriMesh.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QSet>
#include <list>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <utility>

class SkinningWeightCache;
class SymbolicAnalysis;
class TorSkeletonBone;
class TorSkeletonJoint;
struct LeastSquaresMethod;

namespace Ovel
{
class Model;
}

// The value of a vertex's "skinning weights": bone to weight, ordered by the bone pointer. A bone
// that is absent has weight 0; an empty map binds the vertex to no bone. The bones are always
// bones of the shape's own skeleton.
typedef std::map<TorSkeletonBone*, double> SkinningWeights;

// What the part generator records about a vertex it made on a limb ring, for the first
// skinning solve.
struct StraightVertexInfo {
    // Distance of the vertex's straight position from the z axis once the skinning set-up is
    // finished; the part generator's own value before that.
    double radius = 0.0;
    // The vertex's row in a skinning solve, written by the solver.
    int index = -1;
    // The one or two bones of the limb segment the vertex was made on.
    QSet<TorSkeletonBone*> bones;
};

// One part or merged shape: mesh, skeleton, the named mesh properties that tie them together,
// the accumulated scale and the skin state. Owned by exactly one shape view or undo record.
//
// Skin state, the pair ("isSkinned", skinningSetupFinished):
//   not skinned, finished   no weights in use; posing leaves the mesh alone;
//   skinned, unfinished     a new part waiting for its first (optimised) skinning solve: the
//                           weight maps are empty and straightInfo, "VertexSegment" and
//                           "StraightPosition" hold what that solve needs;
//   skinned, finished       weights final, rest pose recorded, build-time properties gone.
class Shape3d
{
public:
    // An empty shape, not skinned, set-up finished, with every named property added.
    Shape3d();
    // A deep copy: the copy's skeleton is its own and its weight maps name only its own bones
    // (empty unless the source is skinned with its set-up finished). The build-time properties
    // are kept only while the source's set-up is unfinished. highlightedBones, straightInfo and
    // the KD model are not copied.
    Shape3d(const Shape3d& other);
    ~Shape3d();
    Shape3d& operator=(const Shape3d&) = delete;

    // Creates the KD model over the mesh when there is none, then refreshes its entries from the
    // current points and rebuilds its tree.
    void updateModel();

    // Adds a vertex at `point` with every property value set: rest position := point,
    // "StraightPosition" := zero (when present), 0 or false or empty for the rest. Use this
    // rather than mesh.add_vertex, which leaves point-valued properties indeterminate.
    TriMesh::VertexHandle addVertex(const OpenMesh::Vec3d& point);

    // The weight of `bone` in the map of vertex index `vertex`; 0 when the bone is absent.
    double skinningWeight(int vertex, TorSkeletonBone* bone) const;
    // "rest position" := the current point, for every vertex. Returns the vertex count.
    int setRestPositions();
    // Scales the points' z (and, while "StraightPosition" exists, its y) by `factor`. Refused,
    // returning false and changing nothing, when the shape is skinned with its set-up finished.
    bool stretch(double factor);
    // Scales each vertex's map to sum 1. A map with no positive finite sum is given to the bone
    // nearest the vertex's rest position (weight 1, its other entries 0), or emptied when the
    // skeleton has no bone; an empty map stays empty. Returns the vertex count.
    int normalizeSkinningWeights();
    // The same for the map of vertex index `vertex` alone.
    void normalizeVertexSkinningWeights(int vertex);
    // Scales points, joint positions and rest positions, and vertex rest positions about
    // `centre`; multiplies sscale by `factor`. Bone orientations, "StraightPosition", normals,
    // the bounding box and the KD model are not touched.
    void scale(double factor, const OpenMesh::Vec3d& centre);
    // Finishes the skinning set-up of a new skinned part: records the rest pose, runs the
    // optimised skinning solve (when there is a bone) and drops the build-time properties. Does
    // nothing when the set-up is finished or the shape is not skinned.
    void finishSkinningSetup();
    // Skins the shape in its current pose: records the rest pose, drops the build-time properties
    // of an unfinished set-up (without the optimised solve), runs the complete skinning solve and
    // marks the shape skinned.
    void bindSkin();
    // Marks a skinned shape not skinned; the points and the weights stay.
    void unbindSkin();
    // Fairs the whole surface by least squares: every vertex is pulled towards the mean of its
    // one-ring neighbours and towards its current point with the strength of its "weight of the
    // positional constraint" (which enters squared). Replaces every point; normals, rest
    // positions, the bounding box and the KD model are left to the caller. When the system
    // cannot be solved (for example every weight 0 on a closed mesh) one line says so and the
    // points stay as they were.
    void leastSquaresSmooth();
    // The same with a factorisation method other than the default (for comparisons).
    void leastSquaresSmooth(const LeastSquaresMethod& method);
    // The value of "isSkinned".
    bool isSkinned() const;

    // Poses the mesh by skinning: every vertex point is recomputed from its rest position, its
    // weights and the current bone frames, by linear-blend skinning (type 1) or dual-quaternion
    // skinning (type 2); then the face and vertex normals are updated. Does nothing unless the
    // shape is skinned with its set-up finished. A vertex whose map is empty or whose weights do
    // not sum to a positive number goes to its rest position. Rest positions, weights, the
    // skeleton, the bounding box and the KD model are not touched. Each bone's transform is
    // computed once per call, and the weights are read from a compact copy of the maps.
    void deform(int type);
    // Tells the shape that "skinning weights" maps were written: the next deform reads them
    // again. Every writer of the maps calls it.
    void skinningWeightsChanged();
    // The symbolic analysis kept for this shape's skinning solves (made on first use; not copied).
    SymbolicAnalysis& skinningAnalysis();

    // Bone edits that keep the skin consistent. The caller finishes the skinning set-up first.
    // No weight map, highlightedBones entry or chain end keeps a bone or joint they delete.
    //
    // Whether splitBone would split `bone` at `point`: false for a bone of no (or no finite)
    // length and for a point within a millionth of its length from either end.
    static bool canSplitBone(const TorSkeletonBone* bone, const OpenMesh::Vec3d& point);
    // Splits `bone` at `point` (on it, in the shape's coordinates): the bone now ends at a new
    // joint there, whose id is the larger of the two old ids, and a new bone with the old segment
    // id runs on to the old joint1. Returns (new joint, new bone), or (null, null) with nothing
    // changed when canSplitBone refuses. On a skinned shape the vertices beyond the seam of the
    // plane through `point` across the bone hand the bone's weight to the new bone, the current
    // pose becomes the rest pose and the seam is reskinned locally.
    std::pair<TorSkeletonJoint*, TorSkeletonBone*> splitBone(
        TorSkeletonBone* bone, const OpenMesh::Vec3d& point);
    // Collapses `bone` so that its two joints become one (TorSkeletonBone::collapse) and returns
    // the surviving joint. The bone's weights are dropped and every map renormalised; on a skinned
    // shape the current pose becomes the rest pose and the region between the seams at the far
    // ends of every bone meeting either end is reskinned locally.
    TorSkeletonJoint* collapseBone(TorSkeletonBone* bone);
    // Removes the dangling branches of the skeleton after a merge: leaf joints, one at a time from
    // the leaves inwards, whose bone is the largest weight of no vertex; `keep` (may be null) and
    // both ends of every such dominant bone stay, and so does every joint of degree 0. The weights
    // of removed bones are dropped and every map renormalised. A shape whose maps are all empty is
    // left alone (it would lose its whole skeleton).
    void pruneSkeleton(TorSkeletonJoint* keep);
    // The same, keeping every joint of `keep`.
    void pruneSkeleton(const std::set<TorSkeletonJoint*>& keep);
    // Marks in "Partition ID" (which must exist) the seam of the plane through `point` with unit
    // normal `normal` around the limb of `bone`: the ring of faces crossed by the plane, starting
    // at the crossing edge where `bone` weighs most. Each crossed edge's end behind the plane gets
    // -1 (unless already marked), its end in front 1. The walk ends back at its start, at the
    // mesh's border or after as many steps as the mesh has halfedges. No crossing edge: nothing.
    void markSeam(TorSkeletonBone* bone, const OpenMesh::Vec3d& normal, const OpenMesh::Vec3d& point);
    // Appends, in index order, every vertex whose "Partition ID" is not 0 to `marked` and every
    // vertex whose "Partition ID" is 1 to `front`.
    void collectPartition(std::queue<int>& front, std::list<int>& marked) const;

    // The "Shape3d" element of the shape (unattached); prints its timings.
    QDomElement domElement(QDomDocument& document) const;
    // Replaces the mesh, skeleton, counts, scale and skin flag by those of a "Shape3d" element.
    // The element is checked whole before anything changes; on any fault one line names it,
    // false is returned and the shape is left as it was. On success the shape is as a new shape
    // read from the file: set-up finished, build-time properties present, straightInfo and
    // highlightedBones empty.
    bool initFromDOMElement(const QDomElement& element);

    TriMesh mesh;
    TorSkeleton skeleton;
    // Product of every factor the shape was scaled by since it was built.
    double sscale = 1.0;
    // Bones the shape view draws highlighted; not copied.
    QSet<TorSkeletonBone*> highlightedBones;
    // Face "segmentID": the segment of the limb or junction a face belongs to.
    OpenMesh::FPropHandleT<int> segmentIDHandle;
    // Vertex "weight of the positional constraint" of least-squares smoothing (also markers).
    OpenMesh::VPropHandleT<double> positionWeightHandle;
    // Vertex "skinning weights".
    OpenMesh::VPropHandleT<SkinningWeights> skinningWeightsHandle;
    // Vertex "rest position": where the vertex is in the rest pose.
    OpenMesh::VPropHandleT<OpenMesh::Vec3d> restPositionHandle;
    // Vertex "sharp".
    OpenMesh::VPropHandleT<bool> sharpHandle;
    // Mesh "isSkinned" (one value).
    OpenMesh::MPropHandleT<bool> isSkinnedHandle;
    int numSegments = 0;
    int numLimbParts = 0;
    // Per limb vertex made by the part generator (key: vertex index), for the first skinning solve.
    QHash<int, StraightVertexInfo> straightInfo;
    // False only while a new automatically skinned part waits for its optimised skinning solve.
    bool skinningSetupFinished = true;
    // The KD model over the mesh; null until updateModel first runs.
    std::unique_ptr<Ovel::Model> model;
    // Build-time vertex "VertexSegment" (limb segment index + 100 on limb vertices) and
    // "StraightPosition" (position in the unbent limb); invalid once removed.
    OpenMesh::VPropHandleT<int> vertexSegmentHandle;
    OpenMesh::VPropHandleT<OpenMesh::Vec3d> straightPositionHandle;
    // Vertex "Partition ID", valid only during a bone split or collapse.
    OpenMesh::VPropHandleT<int> partitionIDHandle;

private:
    // Adds whichever of "VertexSegment" and "StraightPosition" is missing, zero on every vertex.
    void addBuildTimeProperties();
    void removeBuildTimeProperties();

    std::unique_ptr<SkinningWeightCache> weightCache_;
    std::unique_ptr<SymbolicAnalysis> skinningAnalysis_;
};
