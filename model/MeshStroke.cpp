/*
 * Sums the token positions and divides by their count, skipping the division for none.
 */
#include "MeshStroke.h"

OpenMesh::Vec3d MeshStroke::computeCentroid()
{
    OpenMesh::Vec3d sum(0.0, 0.0, 0.0);
    for (const MeshStrokeToken& token : tokens)
        sum += token.position;
    centroid = tokens.isEmpty() ? sum : sum / static_cast<double>(tokens.size());
    return centroid;
}
