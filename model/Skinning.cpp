#include "Skinning.h"

// The least-squares weight solve is not built yet. Until it is, both entry points leave every
// weight as it was and report nothing: no solve ran.

void completeSkinning(Shape3d*) { }

void optimizedSkinning(Shape3d*, const QHash<int, StraightVertexInfo>&, OpenMesh::VPropHandleT<int>,
    OpenMesh::VPropHandleT<OpenMesh::Vec3d>)
{
}
