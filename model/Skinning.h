#pragma once

#include "Shape3d.h"

#include <QHash>
#include <QSet>
#include <list>
#include <vector>

// Skinning weights by heat diffusion: each vertex is pulled towards the nearest bones it can see,
// with a strength of 1 / distance², and smoothed against its one-ring neighbours with cotangent
// weights; one sparse least-squares system, one right-hand side per bone. Every solve writes, for
// each vertex it solves, an entry for every bone of the solve (zeros included), clamps negative
// weights to 0 and scales the vertex's whole map to sum 1 (a vertex left with nothing takes its
// nearest bone alone).
//
// The settings form (which must exist) is read at the moment of use: skinSmoothSpinBox (factor
// of the neighbour weights), skinUniformCheckBox (optimised skinning on the straightened limbs)
// and compareSkinningCheckBox (print the largest change of any weight, then untick the box).
//
// A solve that cannot be made (a group of vertices that sees no bone and has nothing else to fix
// it, a smoothing factor of 0 with a vertex that sees no bone, no memory) prints
// "Skinning failed: " and the reason, and keeps every weight as it was.

// One skinning solve over a shape, made on the stack for one operation.
class SkinningSolver
{
public:
    // Time spent in the steps of the last solve(), in milliseconds.
    struct Timings {
        double assembly = 0.0;
        double factorisation = 0.0;
        double solve = 0.0;
        double writing = 0.0;
        // Whether the factorisation reused the shape's kept symbolic analysis.
        bool reusedAnalysis = false;
        // Whether the square system was solved as a symmetric one (else through the normal
        // equations).
        bool symmetric = false;
    };

    // A solver with empty tables over `shape` (not owned); rebuilds the shape's KD model, which the
    // visibility tests of findNearestBones use.
    explicit SkinningSolver(Shape3d* shape);
    // The same, with `vertices` starting as a copy of `presets` (records whose radius and bones are
    // used as they are).
    SkinningSolver(Shape3d* shape, const QHash<int, StraightVertexInfo>& presets);
    ~SkinningSolver();
    SkinningSolver(const SkinningSolver&) = delete;
    SkinningSolver& operator=(const SkinningSolver&) = delete;

    // record.radius := the distance from the vertex's current point to the nearest bone segment
    // (1e37 without bones); record.bones := the bones within 1.0001 times that distance that the
    // vertex sees: a bone through the point itself, or one whose closest point is reached from a
    // point 0.001 towards it without crossing the surface.
    void findNearestBones(int vertex, StraightVertexInfo& record);
    // The vertex's cotangent neighbour weights, one per outgoing halfedge in circulation order (the
    // order of oneRingCotangentWeights, which gives the result for a vertex off the limbs): a ring
    // triangle whose three corners lie on the same limb segment ("VertexSegment" of 100 or more) is
    // measured on their "StraightPosition"s. Needs both handles. Returns the number of weights.
    int straightenedNeighbourWeights(int vertex, std::vector<double>& weights);
    // Solves the weights of every vertex in `vertices` for every bone in `bones`, the records of
    // `borderVertices` adding the equations of vertices whose weights stay fixed, and writes them.
    // Prints "Vertices involved in skinning<N>" and "Bones involved in skinning<B>". Returns false
    // (with one line, weights untouched) when the system cannot be solved.
    bool solve();

    const Timings& lastTimings() const { return timings_; }

    // Local reskinning (see LocalReskinning.h).
    //
    // Makes and fills the record of `vertex` in `vertices` (findNearestBones) and answers whether
    // its current weights disagree with its nearest bones: with n the number of its weights above
    // 0.01 and rest = 1 - the sum of the others, the dominant bones are those weighing at least
    // rest / n (1 when n is 0). When every nearest bone is dominant, the dominant bones join
    // `bones` and the answer is false; otherwise the nearest bones join `bones` and it is true.
    bool prepareVertex(int vertex);
    // Grows the region to re-solve from `seeds` and solves it: first through neighbours whose
    // weights disagree with their nearest bones, then by distance, each vertex taken up within a
    // budget of its record's radius times the form's reskinningRegSpinBox; the ring around the
    // region adds border rows with its weights fixed. Writes the markers 500 (seeds), 300 (grown),
    // 200 (grown with a budget below 15) and 400 (reached by distance) into "weight of the
    // positional constraint", prints three timing lines and sets the shape's highlightedBones to
    // the bones solved. Seeds that are deleted or out of range are skipped; an empty region or one
    // without a bone to solve changes no weight.
    void growLocalRegion(const std::list<int>& seeds);

    // Not owned.
    Shape3d* shape;
    // The solved vertices by vertex index; solve() writes each record's index (its row).
    QHash<int, StraightVertexInfo> vertices;
    // Vertices whose weights stay fixed but whose equations join the system (index -1).
    QHash<int, StraightVertexInfo> borderVertices;
    // The bones solved for, one right-hand side each.
    QSet<TorSkeletonBone*> bones;
    // Neighbour weights on the straightened limbs (needs both handles below).
    bool straightened = false;
    OpenMesh::VPropHandleT<int> vertexSegmentHandle;
    OpenMesh::VPropHandleT<OpenMesh::Vec3d> straightPositionHandle;
    // Solve the square systems through the normal equations too, as the rectangular ones are (the
    // symmetric solve gives the same weights faster; kept for comparison).
    bool normalEquationsOnly = false;

private:
    struct Rows;

    // The raw cotangent sums of the vertex's ring edges (circulation order, `ring` their far ends)
    // and their denominator: the neighbour weights are sums / denominator. `straight`: ring
    // triangles on one limb segment are measured on their straight positions.
    double cotangentSums(int vertex, bool straight, std::vector<int>& ring, std::vector<double>& sums) const;
    // The rows of the solved vertices, then those of the border vertices (for the normal
    // equations), in the form rows.symmetric asks for.
    void assemble(Rows& rows);
    // Solves the assembled rows: the symmetric ones, or the normal equations (also when the
    // symmetric factorisation is refused). Prints the failure line and returns false when neither
    // can be solved.
    bool solveRows(Rows& rows, std::vector<double>& solution);
    void writeWeights(const Rows& rows, const std::vector<double>& solution);

    Timings timings_;
};

// Weights for every vertex and every bone of `shape`, from its current points and joint
// positions; runs after the rest pose and rest positions are recorded. Prints "Complete skinning
// done in : <ms> ms". A shape without bones is left alone.
void completeSkinning(Shape3d* shape);

// As completeSkinning, but the vertices with a record in `presets` (the shape's straightInfo)
// keep its radius and bones instead of searching for their nearest bones, and with
// skinUniformCheckBox ticked ("skinning in straightened pose") the neighbour weights are measured
// on the straightened limbs through the two build-time properties. Prints "Optimized skinning done
// in : <ms> ms". A shape without bones is left alone.
void optimizedSkinning(Shape3d* shape, const QHash<int, StraightVertexInfo>& presets,
    OpenMesh::VPropHandleT<int> vertexSegmentHandle,
    OpenMesh::VPropHandleT<OpenMesh::Vec3d> straightPositionHandle);
