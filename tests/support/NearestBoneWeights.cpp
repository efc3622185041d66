/*
 * Fills empty skinning weight maps from the distance between each vertex and the bones' segments,
 * ranking the bones anew for every vertex and normalising the result.
 */
#include "NearestBoneWeights.h"

#include "GeometryHelpers.h"
#include "Shape3d.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <map>

void weighNearestBones(Shape3d& shape)
{
    if (shape.skeleton.bones.empty())
        return;
    for (TriMesh::VertexHandle vh : shape.mesh.vertices()) {
        SkinningWeights& weights = shape.mesh.property(shape.skinningWeightsHandle, vh);
        if (!weights.empty())
            continue;
        // Bones at equal distance all stay in a multimap; a map would drop all but one.
        std::multimap<double, TorSkeletonBone*> byDistance;
        for (TorSkeletonBone* bone : shape.skeleton.bones) {
            byDistance.emplace(
                pointSegmentDistance(shape.mesh.point(vh), bone->joint0->position, bone->joint1->position),
                bone);
        }
        double total = 0.0;
        int rank = 0;
        for (const auto& entry : byDistance) {
            // The added 1 keeps the weight finite for a vertex on a bone: distances 0 and 1 give 1
            // and 0.5, normalised to 2/3 and 1/3.
            const double weight = rank++ < 2 ? 1.0 / (entry.first + 1.0) : 0.0;
            weights[entry.second] = weight;
            total += weight;
        }
        for (auto& entry : weights)
            entry.second /= total;
    }
}
