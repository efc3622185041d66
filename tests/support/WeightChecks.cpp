#include "WeightChecks.h"

#include "Shape3d.h"

#include <cmath>

::testing::AssertionResult hasValidWeights(const Shape3d& shape, bool everyBone, double tolerance)
{
    const size_t bones = shape.skeleton.bones.size();
    for (TriMesh::VertexHandle vh : shape.mesh.vertices()) {
        const SkinningWeights& weights = shape.mesh.property(shape.skinningWeightsHandle, vh);
        if (everyBone ? weights.size() != bones : (weights.empty() && bones > 0))
            return ::testing::AssertionFailure()
                << "vertex " << vh.idx() << " has " << weights.size() << " weights for " << bones << " bones";
        if (weights.empty())
            continue;
        double sum = 0.0;
        for (const auto& entry : weights) {
            if (!shape.skeleton.bones.count(entry.first))
                return ::testing::AssertionFailure() << "vertex " << vh.idx() << " names a foreign bone";
            if (!(entry.second >= 0.0) || !std::isfinite(entry.second))
                return ::testing::AssertionFailure() << "vertex " << vh.idx() << " has weight " << entry.second;
            sum += entry.second;
        }
        if (!(std::fabs(sum - 1.0) <= tolerance))
            return ::testing::AssertionFailure() << "weights of vertex " << vh.idx() << " sum to " << sum;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult weightsAreConsistent(const Shape3d& shape)
{
    const TriMesh& mesh = shape.mesh;
    for (TriMesh::VertexHandle vh : mesh.all_vertices()) {
        const SkinningWeights& weights = mesh.property(shape.skinningWeightsHandle, vh);
        if (weights.empty())
            continue;
        double sum = 0.0;
        for (const auto& entry : weights) {
            if (!shape.skeleton.bones.count(entry.first))
                return ::testing::AssertionFailure() << "vertex " << vh.idx() << " names a bone that is gone";
            if (!(entry.second >= 0.0))
                return ::testing::AssertionFailure()
                    << "vertex " << vh.idx() << " has weight " << entry.second;
            sum += entry.second;
        }
        if (!(std::fabs(sum - 1.0) <= 1e-12))
            return ::testing::AssertionFailure() << "the weights of vertex " << vh.idx() << " sum to " << sum;
    }
    return ::testing::AssertionSuccess();
}
