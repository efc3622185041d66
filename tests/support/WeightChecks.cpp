/*
 * Checks skinning weight maps vertex by vertex and stops at the first failure, whose message is
 * passed up unchanged. Both public checks share checkMap for the content of a single map; they
 * differ in which vertices they visit and in whether an empty map is acceptable.
 */
#include "WeightChecks.h"

#include <cmath>

namespace
{

// The checks of one vertex's map: bones of the shape's own skeleton, weights of at least 0 and
// finite, a sum of 1 within `tolerance` (an empty map passes).
::testing::AssertionResult checkMap(const Shape3d& shape, TriMesh::VertexHandle vh, double tolerance)
{
    const SkinningWeights& weights = shape.mesh.property(shape.skinningWeightsHandle, vh);
    // Whether a vertex may be empty is left to the caller: hasValidWeights rejects it earlier if
    // the skeleton has bones, weightsAreConsistent accepts it.
    if (weights.empty())
        return ::testing::AssertionSuccess();
    double sum = 0.0;
    for (const auto& entry : weights) {
        if (!shape.skeleton.bones.count(entry.first))
            return ::testing::AssertionFailure()
                << "vertex " << vh.idx() << " names a bone that is not its shape's";
        // Written as a negated >= so that NaN, which fails every comparison, is rejected as well;
        // isfinite then catches positive infinity.
        if (!(entry.second >= 0.0) || !std::isfinite(entry.second))
            return ::testing::AssertionFailure() << "vertex " << vh.idx() << " has weight " << entry.second;
        sum += entry.second;
    }
    if (!(std::fabs(sum - 1.0) <= tolerance))
        return ::testing::AssertionFailure() << "the weights of vertex " << vh.idx() << " sum to " << sum;
    return ::testing::AssertionSuccess();
}

} // namespace

::testing::AssertionResult hasValidWeights(const Shape3d& shape, bool everyBone, double tolerance)
{
    const size_t bones = shape.skeleton.bones.size();
    for (TriMesh::VertexHandle vh : shape.mesh.vertices()) {
        const SkinningWeights& weights = shape.mesh.property(shape.skinningWeightsHandle, vh);
        // Comparing sizes is enough for `everyBone`, because checkMap then confirms that the
        // entries name bones of this skeleton: with 2 bones, a map of 1 entry fails here even if
        // its weight is 1.
        if (everyBone ? weights.size() != bones : (weights.empty() && bones > 0))
            return ::testing::AssertionFailure()
                << "vertex " << vh.idx() << " has " << weights.size() << " weights for " << bones << " bones";
        const ::testing::AssertionResult map = checkMap(shape, vh, tolerance);
        if (!map)
            return map;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult weightsAreConsistent(const Shape3d& shape)
{
    // all_vertices() also visits vertices marked deleted, which vertices() in hasValidWeights
    // skips.
    for (TriMesh::VertexHandle vh : shape.mesh.all_vertices()) {
        const ::testing::AssertionResult map = checkMap(shape, vh, 1e-12);
        if (!map)
            return map;
    }
    return ::testing::AssertionSuccess();
}

// Returns copies, so a result taken before an operation can be compared with one taken after it;
// entry i belongs to vertex index i, since deleted vertices keep their place.
std::vector<SkinningWeights> allWeights(const Shape3d& shape)
{
    std::vector<SkinningWeights> all;
    for (TriMesh::VertexHandle vh : shape.mesh.all_vertices())
        all.push_back(shape.mesh.property(shape.skinningWeightsHandle, vh));
    return all;
}
