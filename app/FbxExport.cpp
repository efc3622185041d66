/*
 * Builds an FBX scene from a shape's mesh, skeleton and skinning weights and writes it to a file.
 * exportFBX creates the manager, has buildFbxScene fill the scene and saveFbxScene write it, then
 * destroys the manager. The order inside buildFbxScene matters: the mesh yields the control point
 * numbers and the skeleton the bone links that the skin needs, and the skin and bind pose record
 * global transforms, so the nodes must be placed before them.
 */
#include "FbxExport.h"

#include "Shape3d.h"
#include "TorSkeleton.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QFile>
#include <QGLViewer/frame.h>
#include <QList>
#include <QPair>

#include <algorithm>
#include <cstdio>
#include <map>
#include <queue>
#include <string>

// Applied on the shape node alone; mesh points and joint positions below it stay in the part's own
// units. A length of 100 becomes 1.2 in the scene.
const double kFbxSceneScale = 0.012;

namespace
{

// saveFbxScene switches these on by name and recognises the media option by the text "EMBEDDED" in
// it.
const char* const kExportOptions[] = {
    "Export|AdvOptGrp|Fbx|Material",
    "Export|AdvOptGrp|Fbx|Texture",
    "Export|AdvOptGrp|Fbx|EMBEDDED",
    "Export|AdvOptGrp|Fbx|Shape",
    "Export|AdvOptGrp|Fbx|Gobo",
    "Export|AdvOptGrp|Fbx|Animation",
    "Export|AdvOptGrp|Fbx|Global_Settings",
};

void say(const char* line)
{
    // Flushed at once, so that the line is out before whatever the export does next.
    std::fputs(line, stdout);
    std::fflush(stdout);
}

KFbxDouble3 difference(const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b)
{
    const OpenMesh::Vec3d d = a - b;
    return { d[0], d[1], d[2] };
}

// A joint while the skeleton is peeled: the neighbours it still has, the longest way along the
// bones to a leaf peeled into it, and the nodes of its peeled children with their bones.
struct PeeledJoint {
    QHash<TorSkeletonJoint*, TorSkeletonBone*> neighbours;
    double distance = 0.0;
    QList<QPair<TorSkeletonBone*, KFbxNode*>> children;
};

// The leaf with the smallest distance comes first.
struct FartherFirst {
    bool operator()(
        const std::pair<TorSkeletonJoint*, double>& a, const std::pair<TorSkeletonJoint*, double>& b) const
    {
        // std::priority_queue puts the greatest element on top, so the reversed comparison brings
        // the smallest distance there.
        return a.second > b.second;
    }
};

} // namespace

KFbxVector4 fbxVector(const OpenMesh::Vec3d& point)
{
    return { point[0], point[1], point[2], 1.0 };
}

bool createFbxSdkObjects(KFbxSdkManager*& manager, KFbxScene*& scene)
{
    scene = nullptr;
    manager = KFbxSdkManager::create();
    if (!manager) {
        say("Unable to create the FBX SDK manager\n");
        return false;
    }
    manager->setIOSettings(KFbxIOSettings::create(manager, "IOSRoot"));
    scene = KFbxScene::create(manager, "");
    return true;
}

void destroyFbxSdkObjects(KFbxSdkManager* manager)
{
    if (manager)
        manager->destroy();
}

int fbxWriterFormat(const KFbxIOPluginRegistry& registry, int writerFormat)
{
    // Any number outside the registry asks for the search below; exportFBX passes -1 for that
    // purpose.
    if (writerFormat >= 0 && writerFormat < registry.writerFormatCount())
        return writerFormat;
    // The fallback when no description matches. It can itself be -1, which
    // KFbxExporter::initialize refuses.
    int chosen = registry.nativeWriterFormat();
    for (int i = 0; i < registry.writerFormatCount(); ++i) {
        if (registry.writerIsFBX(i)
            && registry.writerFormatDescription(i).find("ascii") != std::string::npos) {
            chosen = i;
            break;
        }
    }
    return chosen;
}

bool saveFbxScene(
    KFbxSdkManager* manager, KFbxScene* scene, const char* fileName, int writerFormat, bool embedMedia)
{
    KFbxExporter* exporter = KFbxExporter::create(manager, "");
    writerFormat = fbxWriterFormat(exporter->writerRegistry(), writerFormat);
    KFbxIOSettings* settings = manager->ioSettings();
    if (settings) {
        // Each option is set to true except the embedding one, which follows embedMedia.
        for (const char* option : kExportOptions)
            settings->setBoolProp(
                option, std::string(option).find("EMBEDDED") == std::string::npos || embedMedia);
    }
    if (!exporter->initialize(fileName, writerFormat, settings)) {
        say("Call to KFbxExporter::Initialize() failed.\n");
        std::printf("Error returned: %s\n\n", exporter->lastErrorString().c_str());
        std::fflush(stdout);
        return false;
    }
    int major = 0, minor = 0, revision = 0;
    fbxFileFormatVersion(major, minor, revision);
    std::printf("FBX version number for this version of the FBX SDK is %d.%d.%d\n\n", major, minor, revision);
    std::fflush(stdout);
    // The result is kept in a variable because the exporter is given up before the return.
    const bool exported = exporter->exportScene(scene);
    exporter->destroy();
    return exported;
}

bool exportFBX(const Shape3d& shape, const qglviewer::Frame& frame, const QString& fileName)
{
    KFbxSdkManager* manager = nullptr;
    KFbxScene* scene = nullptr;
    if (!createFbxSdkObjects(manager, scene))
        return false;
    buildFbxScene(manager, scene, shape, frame);
    // The encoded name is a temporary that lives until the end of this statement, so its pointer
    // holds for the whole call.
    const bool saved = saveFbxScene(manager, scene, QFile::encodeName(fileName).constData(), -1, false);
    if (!saved)
        say("\n\nAn error occurred while saving the scene...\n");
    // Runs after a failed save too, since the manager holds the scene in either case.
    destroyFbxSdkObjects(manager);
    return saved;
}

void buildFbxScene(
    KFbxSdkManager* manager, KFbxScene* scene, const Shape3d& shape, const qglviewer::Frame& frame)
{
    KFbxDocumentInfo* info = KFbxDocumentInfo::create(manager, "SceneInfo");
    info->setTitle("Morvane scene");
    info->setAuthor("Morvane");
    info->setRevision("rev. 1.0");
    scene->setSceneInfo(info);

    std::vector<int> controlPoints;
    // The node comes back as a child of the scene's root; it is handed to the shape node below, so
    // that it shares the part's placement.
    KFbxNode* meshNode = createFbxMesh(scene, shape, "Mesh", controlPoints);
    FbxBoneLinks links;
    const std::vector<KFbxNode*> roots = createFbxSkeleton(scene, shape.skeleton, "Skeleton", links);

    KFbxNode* shapeNode = KFbxNode::create(manager, "Morvane Shape");
    scene->rootNode()->addChild(shapeNode);
    shapeNode->addChild(meshNode);
    for (KFbxNode* root : roots)
        shapeNode->addChild(root);

    const qglviewer::Vec origin = frame.position();
    // A node's scaling does not act on its own translation, so the origin is scaled here
    // separately: an x of 100 becomes 1.2. The cast rounds the origin to single precision first.
    shapeNode->setLclTranslation({ double(float(origin.x)) * kFbxSceneScale,
        double(float(origin.y)) * kFbxSceneScale, double(float(origin.z)) * kFbxSceneScale });
    shapeNode->setLclScaling({ kFbxSceneScale, kFbxSceneScale, kFbxSceneScale });
    const qglviewer::Quaternion orientation = frame.orientation();
    // The node stores its rotation as Euler angles, so the quaternion goes through a matrix.
    shapeNode->setLclRotation(
        KFbxMatrix::fromQuaternion(orientation[0], orientation[1], orientation[2], orientation[3])
            .eulerRotation());

    // Both calls read global transforms, so they come after the shape node has its children,
    // translation, scaling and rotation.
    createFbxSkin(scene, meshNode, shape, controlPoints, links);
    storeFbxBindPose(scene, meshNode);
}

KFbxNode* createFbxMesh(
    KFbxScene* scene, const Shape3d& shape, const char* name, std::vector<int>& controlPoints)
{
    const TriMesh& mesh = shape.mesh;
    KFbxMesh* fbxMesh = KFbxMesh::create(scene->manager(), name);
    // Sized by n_vertices, which counts deleted vertices too, while the loop visits only the
    // others. Of three vertices with the middle one deleted, the map becomes 0, -1, 1.
    controlPoints.assign(mesh.n_vertices(), -1);
    int count = 0;
    for (TriMesh::VertexHandle vh : mesh.vertices())
        controlPoints[size_t(vh.idx())] = count++;
    fbxMesh->initControlPoints(count);
    for (TriMesh::VertexHandle vh : mesh.vertices())
        fbxMesh->setControlPointAt(fbxVector(mesh.point(vh)), controlPoints[size_t(vh.idx())]);

    // An upper bound, as n_faces includes deleted faces and some faces may be skipped below.
    fbxMesh->reservePolygonCount(int(mesh.n_faces()));
    std::vector<int> corners;
    for (TriMesh::FaceHandle fh : mesh.faces()) {
        corners.clear();
        const TriMesh::HalfedgeHandle first = mesh.halfedge_handle(fh);
        TriMesh::HalfedgeHandle heh = first;
        // Walks round the face, taking the vertex each halfedge points to. The size test ends the
        // walk if damaged links never lead back to the first halfedge.
        do {
            corners.push_back(controlPoints[size_t(mesh.to_vertex_handle(heh).idx())]);
            heh = mesh.next_halfedge_handle(heh);
        } while (heh != first && corners.size() <= mesh.n_halfedges());
        // A face that still names a deleted vertex has no polygon to give.
        if (std::find(corners.begin(), corners.end(), -1) != corners.end())
            continue;
        fbxMesh->beginPolygon();
        for (int corner : corners)
            fbxMesh->addPolygon(corner);
        fbxMesh->endPolygon();
    }

    KFbxNode* node = KFbxNode::create(scene->manager(), name);
    node->setNodeAttribute(fbxMesh);
    scene->rootNode()->addChild(node);
    return node;
}

std::vector<KFbxNode*> createFbxSkeleton(
    KFbxScene* scene, const TorSkeleton& skeleton, const char* attributeName, FbxBoneLinks& links)
{
    KFbxSdkManager* manager = scene->manager();
    std::map<TorSkeletonJoint*, PeeledJoint> joints;
    // Gives each joint an entry even when it has no bones; such a joint becomes the root of a tree
    // of its own.
    for (TorSkeletonJoint* joint : skeleton.joints)
        joints[joint].neighbours.reserve(int(joint->bones.size()));
    for (TorSkeletonBone* bone : skeleton.bones) {
        // Entered from both ends, so that either joint can turn out to be the parent.
        joints[bone->joint0].neighbours.insert(bone->joint1, bone);
        joints[bone->joint1].neighbours.insert(bone->joint0, bone);
    }

    std::priority_queue<std::pair<TorSkeletonJoint*, double>,
        std::vector<std::pair<TorSkeletonJoint*, double>>, FartherFirst>
        leaves;
    for (const auto& entry : joints) {
        // One neighbour marks the end of a branch, none a lone joint.
        if (entry.second.neighbours.size() < 2)
            leaves.emplace(entry.first, 0.0);
    }

    std::vector<KFbxNode*> roots;
    int made = 0;
    // Each turn takes one joint off the skeleton and makes its node. In a chain of three joints,
    // A, B and C, taking A leaves B with one neighbour and queues it; taking C leaves B with none,
    // and B then becomes the root.
    while (!leaves.empty()) {
        TorSkeletonJoint* leaf = leaves.top().first;
        leaves.pop();
        PeeledJoint& peeled = joints[leaf];
        KFbxSkeleton* attribute = KFbxSkeleton::create(manager, attributeName);
        KFbxNode* node = KFbxNode::create(manager, ("SkeletonNode" + std::to_string(made)).c_str());

        // All its branches have been peeled into this joint, so it is the root of its tree. Joints
        // still queued belong to other trees.
        if (peeled.neighbours.isEmpty()) {
            attribute->setSkeletonType(KFbxSkeleton::Root);
            roots.push_back(node);
            if (!leaves.empty()) {
                std::fputs(" Root is not the last joint left\n", stderr);
                std::fflush(stderr);
            }
            node->setLclTranslation(difference(leaf->position, OpenMesh::Vec3d(0.0, 0.0, 0.0)));
        } else {
            // A queued joint has at most one neighbour left, so the first entry is the only one
            // and becomes the parent.
            TorSkeletonJoint* parent = peeled.neighbours.begin().key();
            TorSkeletonBone* bone = peeled.neighbours.begin().value();
            attribute->setSkeletonType(KFbxSkeleton::Limb);
            PeeledJoint& above = joints[parent];
            // Keeps the longest way: a leaf at distance 3 on a bone of length 2 offers its parent
            // 5. As the nearest leaf is always taken first, long branches last longest and the
            // root moves towards the middle.
            above.distance
                = std::max(above.distance, peeled.distance + (parent->position - leaf->position).norm());
            above.children.append(qMakePair(bone, node));
            above.neighbours.remove(leaf);
            // Tests for exactly one, so that a joint is queued once. A joint dropping to none was
            // queued earlier, when it had one neighbour or at the start.
            if (above.neighbours.size() == 1)
                leaves.emplace(parent, above.distance);
            // Relative to the parent joint, so the translations from the root down add up to the
            // joint's position.
            node->setLclTranslation(difference(leaf->position, parent->position));
        }
        node->setNodeAttribute(attribute);

        // By now the joint's children are complete, since its one remaining neighbour, if any,
        // became its parent. The type set above survives only with exactly one child; the other
        // two cases replace it with LimbNode.
        if (peeled.children.isEmpty()) {
            attribute->setSkeletonType(KFbxSkeleton::LimbNode);
        } else if (peeled.children.size() == 1) {
            // With a single child this node can drive the bone to it directly.
            links[peeled.children.front().first] = node;
            node->addChild(peeled.children.front().second);
        } else {
            attribute->setSkeletonType(KFbxSkeleton::LimbNode);
            for (const QPair<TorSkeletonBone*, KFbxNode*>& child : peeled.children) {
                KFbxSkeleton* limb = KFbxSkeleton::create(manager, attributeName);
                limb->setSkeletonType(KFbxSkeleton::Limb);
                // Several bones cannot share one driving node here, so each gets a holder. It is
                // given no translation and therefore sits at the joint, which leaves the child's
                // own offset correct.
                KFbxNode* holder = KFbxNode::create(manager, (child.second->name() + " parent").c_str());
                holder->setNodeAttribute(limb);
                links[child.first] = holder;
                holder->addChild(child.second);
                node->addChild(holder);
            }
        }
        peeled.neighbours.clear();
        ++made;
    }
    return roots;
}

void createFbxSkin(KFbxScene* scene, KFbxNode* meshNode, const Shape3d& shape,
    const std::vector<int>& controlPoints, const FbxBoneLinks& links)
{
    KFbxSdkManager* manager = scene->manager();
    std::map<TorSkeletonBone*, KFbxCluster*> clusters;
    for (auto link = links.begin(); link != links.end(); ++link) {
        KFbxCluster* cluster = KFbxCluster::create(manager, "");
        cluster->setLink(link.value());
        cluster->setLinkMode(KFbxCluster::TotalOne);
        clusters[link.key()] = cluster;
    }

    const TriMesh& mesh = shape.mesh;
    bool skipped = false;
    for (TriMesh::VertexHandle vh : mesh.vertices()) {
        const SkinningWeights& weights = mesh.property(shape.skinningWeightsHandle, vh);
        for (const auto& weight : weights) {
            const auto cluster = clusters.find(weight.first);
            // Bones missing from links have no node to follow. The flag makes for one message
            // however many weights are dropped.
            if (cluster == clusters.end()) {
                skipped = true;
                continue;
            }
            // The control point is never -1 here if the map comes from createFbxMesh, as both
            // loops visit the same undeleted vertices.
            cluster->second->addControlPointIndex(controlPoints[size_t(vh.idx())], weight.second);
        }
    }
    if (skipped)
        say(" Skinning weights of bones outside the exported skeleton are skipped\n");

    const KFbxMatrix meshTransform = meshNode->evaluateGlobalTransform();
    KFbxSkin* skin = KFbxSkin::create(manager, "");
    for (const auto& entry : clusters) {
        // The pair of transforms fixes the binding position; the exporter derives each bone's
        // offset from it.
        entry.second->setTransformMatrix(meshTransform);
        entry.second->setTransformLinkMatrix(entry.second->link()->evaluateGlobalTransform());
        skin->addCluster(entry.second);
    }
    skin->setSkinningType(KFbxSkin::DualQuaternion);
    // The cast is unchecked, so meshNode must carry a geometry, as the node from createFbxMesh
    // does.
    static_cast<KFbxGeometry*>(meshNode->nodeAttribute())->addDeformer(skin);
}

void storeFbxBindPose(KFbxScene* scene, KFbxNode* meshNode)
{
    // Null for a node without an attribute as well as for one of another kind.
    const auto* geometry = dynamic_cast<const KFbxGeometry*>(meshNode->nodeAttribute());
    if (!geometry)
        return;
    int clusterCount = 0;
    for (int s = 0; s < geometry->deformerCount(); ++s)
        clusterCount += geometry->deformer(s)->clusterCount();
    if (clusterCount == 0)
        return;

    std::vector<KFbxNode*> nodes;
    for (int s = 0; s < geometry->deformerCount(); ++s) {
        const KFbxSkin* skin = geometry->deformer(s);
        // Links share ancestors, such as the shape node; the helper lists each of them once.
        for (int c = 0; c < skin->clusterCount(); ++c)
            addFbxNodeWithParents(nodes, skin->cluster(c)->link());
    }
    nodes.push_back(meshNode);

    KFbxPose* pose = KFbxPose::create(scene->manager(), "bind pose");
    pose->setIsBindPose(true);
    for (KFbxNode* node : nodes)
        pose->add(node, node->evaluateGlobalTransform());
    scene->addPose(pose);
}

void addFbxNodeWithParents(std::vector<KFbxNode*>& nodes, KFbxNode* node)
{
    if (!node)
        return;
    // The parent goes first, so ancestors precede descendants in the list; the recursion ends at
    // the null parent above the top node. A second joint under the same parent adds only itself.
    addFbxNodeWithParents(nodes, node->parent());
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end())
        nodes.push_back(node);
}
