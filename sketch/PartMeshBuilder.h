#pragma once

#include "PartBuildSettings.h"
#include "PartRing.h"
#include "PartSurface.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <map>
#include <set>
#include <utility>
#include <vector>

class Shape3d;
class SketchBranch;
class SketchedShape;
class TorSkeletonBone;
class TorSkeletonJoint;
class TriMesh;

// What a limb ring vertex needs for the first skinning solve: the vertex, the segment of its ring
// and its distance from the ring centre. The distance is negative for a ring on the boundary
// between segmentId and segmentId + 1, whose vertices belong to both segments' bones.
struct RadialSkinEntry {
    int vertexIndex;
    int segmentId;
    double signedDistance;
};

// Builds a new part from an analysed outline (triangulated, pruned, branches extracted and
// fitted) and returns it; the caller owns it. The pseudo-random generator is reseeded with 0
// first, so the same outline always gives the same part. A single-junction outline becomes a
// sphere part. Prints the counts of the new mesh. When nothing can be built (no limb and no
// junction makes a face) one line says so and the result is null.
Shape3d* generatePartMesh(SketchedShape* sketch);

// One part build: a closed mesh of rings round every limb's axis, stitched into strips and closed
// by tips or caps at free ends and by junction patches where limbs meet; a skeleton with a joint
// at every junction centre, the joints and bones of every limb and the bones of connector
// branches; the positional weights of the smoothing and the build-time data of the skinning
// set-up. Lives for one call of generatePartMesh.
//
// Segment ids: limb segments take 0 .. numLimbParts - 1 in branch order (a segment is opened only
// where a ring opens it, so entry s of segmentBoneTable() is always the bone of segment s), then each
// junction group takes the next id. "VertexSegment" of a limb vertex is its segment id + 100.
//
// Ring geometry: a ring round centre c with cross-section vector r (in the sketch plane) is an
// ellipse with in-plane semi-axis a = |r| along dir = (u.y, -u.x, 0), u = r / a, and out-of-plane
// semi-axis b = a / (a/b setting); its vertex at angle t is c + cos t a dir + (0, 0, -sin t b).
// The chord and tangent cross sections point along the walk, so rings turn counter-clockwise
// about the walking direction and stitched faces face outwards.
class PartMeshBuilder
{
public:
    // Creates the new shape and reads the settings form once; the sketch is borrowed.
    explicit PartMeshBuilder(SketchedShape* sketch);
    // As above with the given settings instead of the form's.
    PartMeshBuilder(SketchedShape* sketch, const PartBuildSettings& settings);
    // Frees the builder's tables only: the joints and bones belong to the skeleton and the shape
    // to whoever takes it from shape().
    ~PartMeshBuilder();

    PartMeshBuilder(const PartMeshBuilder&) = delete;
    PartMeshBuilder& operator=(const PartMeshBuilder&) = delete;

    // The pipeline: junction joints, limbs, junction patches, least-squares smoothing, normals,
    // the finished skeleton and the skinning set-up (or, without automatic skinning, the removal
    // of the build-time properties). False, with the rest skipped, when the mesh got no face or
    // the smoothing left it enclosing no volume.
    bool build();

    // The shape being built (never null; not owned by the builder once built: take it).
    Shape3d* shape() const { return builtShape; }
    // Per segment id, the bone of that limb segment; null for a segment that got none.
    const std::vector<TorSkeletonBone*>& segmentBoneTable() const { return segmentBones; }
    // The bone of segment s, null when there is none (s out of range included).
    TorSkeletonBone* segmentBone(int s) const;
    const std::vector<RadialSkinEntry>& radialSkinEntries() const { return radialEntries; }
    // Triangles the mesh refused during the build (a normal build refuses none).
    int refusedFaces() const { return surface.refusedFaces(); }
    const PartBuildSettings& buildSettings() const { return settings; }

    // --- Ring primitives ---

    // Appends a ring of max(n, 3) vertices round `centre` with cross-section vector r to `ring`
    // (see Ring geometry). Each vertex gets positional weight min(weight, 5), "VertexSegment"
    // segment + 100 and "StraightPosition" (cos t a, sin t b, straight). flag 0: start angle 0;
    // otherwise a random start angle and one RadialSkinEntry per vertex, with a negative distance
    // when flag < 0 (a segment boundary ring).
    void makeRing(int n, PartRing& ring, const OpenMesh::Vec3d& centre, const OpenMesh::Vec3d& r, int segment,
        double weight, double straight, int flag);
    // A ring at the branch's axis sample axisIndex: ceil(2 pi |r| / spacing) vertices with flag != 0,
    // a multiple of four (at least 4, so that the quarter points exist for the junction walk) with
    // flag 0. Weight: the sample's junction distance / 50. Records the rib in the sketch's drawing
    // lists. False, making nothing, when the count is below minCount.
    bool addRing(SketchBranch& branch, PartRing& ring, int axisIndex, const OpenMesh::Vec3d& r, int segment,
        double straight, int flag, int minCount);
    // stitchRings, or, when apexCone is set and one ring is a single vertex next to a ring of 11
    // or more, a cone of intermediate rings (weight 5) between the apex and the ring. An apex
    // (almost) in the ring's plane gets the plain fan.
    void stitchRingPair(RingPair& rings, int& current, int segment, bool apexCone);
    // Flips `current`, then fills that strip with `from`, k - 1 new vertices evenly between (weight
    // 0) and `to`; k <= 1 gives just the two ends.
    void makeStrip(StripPair& strips, int& current, int from, int to, int k);
    // makeStrip from a[i] to b[i] with one inner vertex per ring spacing of their distance.
    void makeStripBetween(
        StripPair& strips, int& current, const std::vector<int>& a, const std::vector<int>& b, int i);
    // Joins strips[current] to the previous strip with quads split on their shorter diagonal.
    void stitchStrips(StripPair& strips, int current, int segment);
    // The quad (a, b, c, d) as up to two triangles (a, b, x) and (c, d, y), split on the shorter
    // diagonal (a-c only when strictly shorter); a side that collapses to one vertex gives one.
    void addSplitQuad(int a, int b, int c, int d, int segment);
    // Builds the strip patches between consecutive limb ends round one junction group. `pairs`
    // lists the ends counter-clockwise, each (branch index, end: 0 first, 1 last), and every listed
    // end must have its flag-0 end ring in endVertexLists. Appends the outer strips to the
    // boundary's loops.
    void walkJunction(const std::vector<std::pair<int, int>>& pairs, JunctionBoundary& boundary, int segment);

    // --- Limb walks and junction fill ---

    // One limb from the chord cross sections of the branch (which must have one per sample), or
    // from local tangents. Each advances the segment counter past the limb.
    void buildLimbFromChords(SketchBranch& branch);
    void buildLimbFromTangents(SketchBranch& branch);
    // Closes both loops of one junction group: by one grid patch when the loops have the same
    // length of at least 7 and the patch fits, otherwise by a fan round a new centre vertex each.
    void fillJunction(JunctionBoundary& boundary, int segment);
    // The tangent cross section at interior axis sample a: along the local tangent, as long as the
    // distance from the axis to the side point across it.
    OpenMesh::Vec3d tangentCrossSection(const SketchBranch& branch, int a) const;
    // Whether at least one end of the rib c +- perp(u) lies more than a ring spacing from the
    // matching end of the rib q +- perp(v), and the other end has moved on too: by a quarter ring
    // spacing, or the rib has turned by half a radian from the other (ribs fanning round one end).
    bool ribEndsApart(const OpenMesh::Vec3d& c, const OpenMesh::Vec3d& u, const OpenMesh::Vec3d& q,
        const OpenMesh::Vec3d& v) const;
    // Whether the two ribs intersect; parallel ribs never do.
    bool ribsCross(const OpenMesh::Vec3d& c, const OpenMesh::Vec3d& u, const OpenMesh::Vec3d& q,
        const OpenMesh::Vec3d& v) const;

private:
    void makeJunctionJoints();
    void buildLimbs();
    void buildJunctions();
    void finishSkeleton();
    void setupAutoSkinning();

    // The shared limb walk of both variants.
    void buildLimb(SketchBranch& branch, bool chords);
    // Closes a free limb end whose grid cap failed with a tip vertex at `tip`, as a build without
    // grid ends would: `atStart` tells which side of the ring the tip lies on.
    void closeEndWithTip(
        const PartRing& ring, const OpenMesh::Vec3d& tip, double straight, bool atStart, int segment);
    // Fans every end ring at a junction that no junction walk used, so that the part stays closed.
    void closeUnwalkedEnds();
    // The joint of the junction whose face is `face`, null when the face is no junction of the graph.
    TorSkeletonJoint* junctionJointOfFace(int face) const;
    // Records `bone` as the bone of segment s.
    void setSegmentBone(int s, TorSkeletonBone* bone);
    // Adds a ring or tip vertex with its build-time properties.
    int addLimbVertex(const OpenMesh::Vec3d& p, double weight, int segment, const OpenMesh::Vec3d& straight);

    Shape3d* builtShape;
    TriMesh* builtMesh;
    // The shape's numSegments: the running segment id of the build.
    int* segmentCounter;
    // 2.5 x the tangent distance: how far the end cross sections of the tangent variant look.
    double tangentReach;
    double ringSpacing;
    std::vector<TorSkeletonBone*> segmentBones;
    SketchedShape* sourceSketch;
    // Per junction of the branch graph, its joint.
    std::vector<TorSkeletonJoint*> junctionJoints;
    std::vector<RadialSkinEntry> radialEntries;

    PartBuildSettings settings;
    PartSurface surface;
    // The (branch, end) pairs whose end rings a junction walk used.
    std::set<std::pair<int, int>> walkedEnds;
    // Per tip joint, the vertices of its limb's ring nearest the tip.
    std::map<const TorSkeletonJoint*, std::vector<int>> tipRings;
};
