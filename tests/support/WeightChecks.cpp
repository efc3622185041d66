#include "WeightChecks.h"

#include "Shape3d.h"

#include <cmath>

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
