#include "Shape3d.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <gtest/gtest.h>

namespace
{

// The named properties other code finds by name (file readers, later tools) and their kinds.
TEST(Shape3dProperties, NewShapeCarriesEveryNamedPropertyAndIsNotSkinned)
{
    Shape3d shape;
    OpenMesh::FPropHandleT<int> segment;
    OpenMesh::VPropHandleT<double> positionWeight;
    OpenMesh::VPropHandleT<SkinningWeights> weights;
    OpenMesh::VPropHandleT<OpenMesh::Vec3d> rest, straight;
    OpenMesh::VPropHandleT<bool> sharp;
    OpenMesh::VPropHandleT<int> vertexSegment;
    OpenMesh::MPropHandleT<bool> skinned;
    EXPECT_TRUE(shape.mesh.get_property_handle(segment, "segmentID"));
    EXPECT_TRUE(shape.mesh.get_property_handle(positionWeight, "weight of the positional constraint"));
    EXPECT_TRUE(shape.mesh.get_property_handle(weights, "skinning weights"));
    EXPECT_TRUE(shape.mesh.get_property_handle(rest, "rest position"));
    EXPECT_TRUE(shape.mesh.get_property_handle(sharp, "sharp"));
    EXPECT_TRUE(shape.mesh.get_property_handle(skinned, "isSkinned"));
    EXPECT_TRUE(shape.mesh.get_property_handle(vertexSegment, "VertexSegment"));
    EXPECT_TRUE(shape.mesh.get_property_handle(straight, "StraightPosition"));
    EXPECT_EQ(segment, shape.segmentIDHandle);
    EXPECT_EQ(rest, shape.restPositionHandle);
    EXPECT_EQ(straight, shape.straightPositionHandle);
    EXPECT_FALSE(shape.partitionIDHandle.is_valid());
    EXPECT_TRUE(shape.mesh.has_vertex_normals());
    EXPECT_TRUE(shape.mesh.has_face_normals());

    EXPECT_FALSE(shape.isSkinned());
    EXPECT_TRUE(shape.skinningSetupFinished);
    EXPECT_EQ(1.0, shape.sscale);
    EXPECT_EQ(0, shape.numSegments);
    EXPECT_EQ(0, shape.numLimbParts);
    EXPECT_EQ(nullptr, shape.model);
    EXPECT_TRUE(shape.skeleton.joints.empty());
    EXPECT_EQ(0u, shape.mesh.n_vertices());
}

TEST(Shape3dProperties, AddedVertexHasEveryValueSet)
{
    Shape3d shape;
    const OpenMesh::Vec3d p(1.5, -2.0, 3.25);
    const auto vh = shape.addVertex(p);
    EXPECT_EQ(p, shape.mesh.point(vh));
    EXPECT_EQ(p, shape.mesh.property(shape.restPositionHandle, vh));
    EXPECT_EQ(OpenMesh::Vec3d(0, 0, 0), shape.mesh.property(shape.straightPositionHandle, vh));
    EXPECT_EQ(0, shape.mesh.property(shape.vertexSegmentHandle, vh));
    EXPECT_EQ(0.0, shape.mesh.property(shape.positionWeightHandle, vh));
    EXPECT_FALSE(shape.mesh.property(shape.sharpHandle, vh));
    EXPECT_TRUE(shape.mesh.property(shape.skinningWeightsHandle, vh).empty());
}

} // namespace
