#pragma once

#include "FbxExporter.h"
#include "FbxScene.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QHash>
#include <QString>
#include <vector>

class Shape3d;
class TorSkeleton;
class TorSkeletonBone;
namespace qglviewer
{
class Frame;
}

// The FBX export of one placed part: its mesh under a mesh node, its skeleton as a tree of
// skeleton nodes, one skin cluster per bone with every weight, and a bind pose, all under one
// shape node "Morvane Shape" that carries the part's frame scaled by 0.012. The part is read,
// never changed. Messages go to standard output, " Root is not the last joint left" to standard
// error.

// The node that drives each bone: the node of the bone's parent-side joint when that joint has
// one child in the export tree, else the " parent" node made for the bone's child.
typedef QHash<TorSkeletonBone*, KFbxNode*> FbxBoneLinks;

// The scale of the exported scene: a part's units (sketch pixels) to the file's.
extern const double kFbxSceneScale;

// Writes the part to `fileName` as an ASCII FBX scene: its shape (mesh points and joint positions
// in the shape's own coordinates) placed by `frame` (origin and orientation in the world). On
// failure the lines of the step that failed are printed, then "\n\nAn error occurred while
// saving the scene...\n"; no file is left behind and an older file under the name stays whole.
// Returns whether the file was written.
bool exportFBX(const Shape3d& shape, const qglviewer::Frame& frame, const QString& fileName);

// A manager with its IO settings "IOSRoot", and an empty scene "" in it. When no manager can be
// made: "Unable to create the FBX SDK manager\n", false, both null.
bool createFbxSdkObjects(KFbxSdkManager*& manager, KFbxScene*& scene);
// Destroys the manager, and with it every object of the export; nothing for null.
void destroyFbxSdkObjects(KFbxSdkManager* manager);
// Writes the scene: the given writer, or for a format outside the registry the first FBX writer
// whose description holds "ascii" (the native writer when there is none); the seven export
// options set. Prints the version line before writing, and "Call to KFbxExporter::Initialize()
// failed.\n" with "Error returned: <why>\n\n" when the file cannot be opened. Returns whether the
// scene was written.
bool saveFbxScene(
    KFbxSdkManager* manager, KFbxScene* scene, const char* fileName, int writerFormat, bool embedMedia);
// The writer saveFbxScene uses for `writerFormat`.
int fbxWriterFormat(const KFbxIOPluginRegistry& registry, int writerFormat);

// The scene of the part: information, mesh, skeleton, the shape node with the frame, skin and
// bind pose.
void buildFbxScene(
    KFbxSdkManager* manager, KFbxScene* scene, const Shape3d& shape, const qglviewer::Frame& frame);
// The mesh node `name` with a mesh of that name, a child of the scene's root: one control point
// per vertex not deleted, in index order (numbered densely: `controlPoints` maps each vertex index
// to its control point, -1 for a deleted vertex), and one polygon per face not deleted, its
// corners in halfedge order.
KFbxNode* createFbxMesh(
    KFbxScene* scene, const Shape3d& shape, const char* name, std::vector<int>& controlPoints);
// The skeleton as a node tree, peeled from the leaves inwards so that the root is the joint left
// when every branch has gone (near the middle of the skeleton along its bones). Nodes are named
// "SkeletonNode" and the number of joints made before; a joint with several children hangs each
// under its own "<child's name> parent" node at its own position. Each node's "Lcl Translation"
// is its joint's position less its parent joint's. Returns the roots, one per tree of the
// skeleton, in the order made (" Root is not the last joint left\n" on standard error for each
// but the last); none for a skeleton without joints. Fills `links` for every bone of the trees.
std::vector<KFbxNode*> createFbxSkeleton(
    KFbxScene* scene, const TorSkeleton& skeleton, const char* attributeName, FbxBoneLinks& links);
// One cluster per linked bone, holding every weight of the bone's vertices (zeros too), with the
// mesh node's and the link node's global transforms; a dual-quaternion skin of them all added to
// the mesh. Weights of a bone without a cluster are skipped, with one line saying so.
void createFbxSkin(KFbxScene* scene, KFbxNode* meshNode, const Shape3d& shape,
    const std::vector<int>& controlPoints, const FbxBoneLinks& links);
// A bind pose "bind pose" of every cluster's link node with its ancestors and the mesh node, each
// with its global transform; none when the mesh has no cluster.
void storeFbxBindPose(KFbxScene* scene, KFbxNode* meshNode);
// Appends the node's ancestors from the top down and then the node, each unless already in
// `nodes`; nothing for null.
void addFbxNodeWithParents(std::vector<KFbxNode*>& nodes, KFbxNode* node);
// The point as (x, y, z, 1).
KFbxVector4 fbxVector(const OpenMesh::Vec3d& point);
