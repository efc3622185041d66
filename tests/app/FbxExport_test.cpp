/*
 * Checks the FBX export on three levels: small helpers such as the writer choice and matrix
 * arithmetic, the scene built in memory, and files written to disk and read back through Assimp.
 * LayerScene holds the manager and scene for the in-memory tests, which walk the node tree with
 * layerNodes and compare it with the skeleton or shape it was built from. FbxExportTest holds the
 * temporary directory and the importer, and its exportAndImport carries a shape from exportFBX to
 * an aiScene. The last test drives the same export from the main window with Ctrl+S. Joints are
 * matched to nodes by position, because the numbers in node names say nothing about which joint
 * they belong to.
 */
#include "FbxExport.h"
#include "FbxExporter.h"
#include "FbxScene.h"

#include "AppFixture.h"
#include "FileDialogs.h"
#include "ShapeView.h"
#include "WeightChecks.h"
#include "World.h"
#include "WorldFixtures.h"
#include "WorldView.h"

#include "OutlineFixtures.h"
#include "PartChecks.h"
#include "SettingsFixture.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "SketchedShape.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QDir>
#include <QFile>
#include <QGLViewer/frame.h>
#include <QTemporaryDir>
#include <QTest>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// Output of a failed export must begin with this text, so the test looks for it at index 0 and not
// just anywhere.
const char* const kFailedLines = "Call to KFbxExporter::Initialize() failed.\n";
// The text starts with two newlines of its own, and the failure test puts two more in front, so
// four newlines separate it from the error message above.
const char* const kSceneError = "\n\nAn error occurred while saving the scene...\n";
// Expected in the output of a successful export. The failure test looks for a part of this wording
// and requires it to be absent.
const char* const kVersionLine = "FBX version number for this version of the FBX SDK is 7.5.0\n\n";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A part frame away from the origin and turned about a slanted axis.
qglviewer::Frame placedFrame()
{
    qglviewer::Frame frame;
    frame.setPosition(qglviewer::Vec(250.0, -120.0, 40.0));
    frame.setOrientation(qglviewer::Quaternion(qglviewer::Vec(0.3, 1.0, 0.2), 0.7));
    return frame;
}

// Distance from a to b as a fraction of b's length, with the divisor held at 1 or more so that a
// target near the origin is compared absolutely and a zero b causes no division by zero. With b
// 200 long, a limit of 1e-4 allows an offset of 0.02; with b 0.5 long it allows 0.0001.
double relativeDistance(const aiVector3D& a, const OpenMesh::Vec3d& b)
{
    const OpenMesh::Vec3d d(a.x - b[0], a.y - b[1], a.z - b[2]);
    return d.norm() / std::max(1.0, b.norm());
}

// Multiplies each ancestor's matrix in from the left until the root is reached. Assimp matrices
// act on column vectors, so the outermost transform has to stand leftmost and the translation ends
// up in a4, b4 and c4.
aiMatrix4x4 globalTransform(const aiNode* node)
{
    aiMatrix4x4 global = node->mTransformation;
    for (const aiNode* up = node->mParent; up; up = up->mParent)
        global = up->mTransformation * global;
    return global;
}

// Collects the node itself and then each child's whole subtree, parents before children. The node
// must not be null.
std::vector<const aiNode*> allNodes(const aiNode* node)
{
    std::vector<const aiNode*> nodes = { node };
    for (unsigned c = 0; c < node->mNumChildren; ++c) {
        const std::vector<const aiNode*> below = allNodes(node->mChildren[c]);
        nodes.insert(nodes.end(), below.begin(), below.end());
    }
    return nodes;
}

// The length test has to come first: the sizes are unsigned, so subtracting a longer ending from a
// shorter text would wrap around to a huge start position.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The file holds one mesh with the part's vertices and faces and a bone per bone of its skeleton,
// whose weights sum to 1 at every vertex.
void expectSkinnedMeshOf(const aiScene& scene, const Shape3d& part)
{
    // A fatal failure here leaves only this function. A caller that goes on to index mMeshes must
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(scene.mNumMeshes, 1u);
    const aiMesh* mesh = scene.mMeshes[0];
    EXPECT_EQ(mesh->mNumVertices, part.mesh.n_vertices());
    EXPECT_EQ(mesh->mNumFaces, part.mesh.n_faces());
    EXPECT_EQ(mesh->mNumBones, part.skeleton.bones.size());
    // One running sum per vertex, added up over all bones. The checked at() throws on a vertex id
    // past the mesh instead of writing outside the vector.
    std::vector<double> sums(mesh->mNumVertices, 0.0);
    for (unsigned b = 0; b < mesh->mNumBones; ++b)
        for (unsigned w = 0; w < mesh->mBones[b]->mNumWeights; ++w)
            sums.at(mesh->mBones[b]->mWeights[w].mVertexId) += mesh->mBones[b]->mWeights[w].mWeight;
    // The imported weights are single precision, hence a looser limit than the 1e-12 used on the
    // scene in memory. The first bad vertex ends the loop, so a broken skin doesn't print one
    // failure per vertex.
    for (size_t v = 0; v < sums.size(); ++v)
        ASSERT_NEAR(sums[v], 1.0, 1e-5) << "vertex " << v;
}

// The nodes of a layer scene's tree, depth first.
std::vector<KFbxNode*> layerNodes(KFbxNode* node)
{
    std::vector<KFbxNode*> nodes = { node };
    for (int c = 0; c < node->childCount(); ++c) {
        const std::vector<KFbxNode*> below = layerNodes(node->child(c));
        nodes.insert(nodes.end(), below.begin(), below.end());
    }
    return nodes;
}

// One export's manager and scene, destroyed with the test.
class LayerScene
{
public:
    // Googletest's ASSERT macros return from the function and can't be used in a constructor, so a
    // failed set-up is only recorded here and the test body still runs.
    LayerScene() { EXPECT_TRUE(createFbxSdkObjects(manager, scene)); }
    // Only the manager is passed on for destruction. Scene and node pointers obtained through it
    // must not be used once this object has gone.
    ~LayerScene() { destroyFbxSdkObjects(manager); }
    // A copy would hold the same manager and destroy it a second time.
    LayerScene(const LayerScene&) = delete;
    LayerScene& operator=(const LayerScene&) = delete;

    KFbxSdkManager* manager = nullptr;
    KFbxScene* scene = nullptr;
};

class FbxExportTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test exports into a
    // directory that could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Exports and reads the file back as the importer of another program would, joining the
    // vertices it makes per face corner.
    const aiScene* exportAndImport(
        const Shape3d& shape, const qglviewer::Frame& frame, std::string* printed = nullptr)
    {
        // Every call uses the same file name, so a test that exports several shapes overwrites the
        // previous file.
        const QString path = dir.filePath("part.fbx");
        // The capture must end before the expectations below, so that their own messages reach the
        // console and the exporter's output can be attached to them.
        testing::internal::CaptureStdout();
        const bool written = exportFBX(shape, frame, path);
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed)
            *printed = out;
        // EXPECT and not ASSERT, because the function returns a value. A failed write therefore
        // still goes on to the import and usually reports there too; callers check the returned
        // scene for null.
        EXPECT_TRUE(written) << out;
        const aiScene* scene
            = importer.ReadFile(QFile::encodeName(path).constData(), aiProcess_JoinIdenticalVertices);
        EXPECT_NE(scene, nullptr) << importer.GetErrorString();
        // The scene belongs to the importer member. It stays valid until the next ReadFile or the
        // end of the test, so callers must neither delete it nor keep it across a second call.
        return scene;
    }

    ScopedSettingsForm settings;
    QTemporaryDir dir;
    // Owns the scene of the latest import; reading another file frees the one before.
    Assimp::Importer importer;
};

// Checks the node tree that createFbxSkeleton made for a skeleton: one "SkeletonNode<n>" node per
// joint at the joint's position, each bone's child joint below its parent joint (directly, or
// through a " parent" node when the parent has several children), types by child count, and a
// link for every bone to the node right above its child.
void expectSkeletonTree(
    const TorSkeleton& skeleton, const std::vector<KFbxNode*>& roots, const FbxBoneLinks& links)
{
    // Filled in the first pass from node positions and used by the later passes to get from a
    // bone's joints to their nodes. Holder nodes are counted but stay out of it.
    std::map<TorSkeletonJoint*, KFbxNode*> nodeOf;
    std::set<std::string> names;
    int holders = 0;
    for (KFbxNode* root : roots) {
        EXPECT_EQ(root->parent(), nullptr);
        for (KFbxNode* node : layerNodes(root)) {
            // Names have to be unique over all the roots together, not just within one tree.
            EXPECT_TRUE(names.insert(node->name()).second) << node->name();
            auto* attribute = dynamic_cast<KFbxSkeleton*>(node->nodeAttribute());
            ASSERT_NE(attribute, nullptr) << node->name();
            EXPECT_EQ(attribute->name(), "Skeleton");
            if (endsWith(node->name(), " parent")) {
                ++holders;
                // A holder carries exactly one child and has no offset of its own. It is skipped
                // before the position search, since it would be found at the same place as its
                // parent joint and break the one-node-per-joint check.
                ASSERT_EQ(node->childCount(), 1);
                EXPECT_EQ(node->name(), node->child(0)->name() + " parent");
                EXPECT_EQ(attribute->skeletonType(), KFbxSkeleton::Limb);
                EXPECT_EQ(node->lclTranslation(), (KFbxDouble3 { 0.0, 0.0, 0.0 }));
                continue;
            }
            EXPECT_EQ(node->name().rfind("SkeletonNode", 0), 0u) << node->name();
            // The roots have no parent yet, so the global transform is still in the skeleton's own
            // coordinates and can be compared with the joint positions directly.
            const KFbxDouble3 at = node->evaluateGlobalTransform().translation();
            TorSkeletonJoint* found = nullptr;
            for (TorSkeletonJoint* joint : skeleton.joints) {
                if ((joint->position - OpenMesh::Vec3d(at[0], at[1], at[2])).norm() < 1e-9)
                    found = joint;
            }
            ASSERT_NE(found, nullptr) << node->name() << " is at no joint";
            // The insertion fails if two nodes sit at the same joint. Together with the size check
            // below this makes the match one to one, provided the skeleton's joints lie apart from
            // each other.
            EXPECT_TRUE(nodeOf.emplace(found, node).second);
        }
    }
    EXPECT_EQ(nodeOf.size(), skeleton.joints.size());
    // Each joint gives one name and each holder one more: a centre joint with three children has 4
    // joints and 3 holders, so 7 names.
    EXPECT_EQ(names.size(), skeleton.joints.size() + size_t(holders));
    EXPECT_EQ(links.size(), int(skeleton.bones.size()));

    // The joint above each joint in the export tree.
    auto jointAbove = [&](KFbxNode* node) -> KFbxNode* {
        // Steps over a holder to reach the joint's node above it. The result is null for a root.
        KFbxNode* up = node->parent();
        if (up && endsWith(up->name(), " parent"))
            up = up->parent();
        return up;
    };
    for (TorSkeletonBone* bone : skeleton.bones) {
        // The index operator adds a null entry for a joint that got no node, which the assertion
        // two lines below then catches.
        KFbxNode* a = nodeOf[bone->joint0];
        KFbxNode* b = nodeOf[bone->joint1];
        ASSERT_TRUE(a && b);
        // A bone's joint0 and joint1 don't tell which end is nearer the root, since peeling
        // decides that. Both directions are accepted, and the lower node is taken as the child.
        const bool aAbove = jointAbove(b) == a;
        EXPECT_TRUE(aAbove || jointAbove(a) == b) << "bone " << a->name() << " - " << b->name();
        KFbxNode* child = aAbove ? b : a;
        // The direct parent is compared, not jointAbove: below a branching joint the link is the
        // child's own holder, which lets every bone there have a node to itself.
        EXPECT_EQ(links.value(bone), child->parent());
    }
    for (const auto& entry : nodeOf) {
        KFbxNode* node = entry.second;
        const int children = node->childCount();
        const auto type = static_cast<KFbxSkeleton*>(node->nodeAttribute())->skeletonType();
        const bool isRoot = node->parent() == nullptr;
        // The child count is tested before the root, so a lone joint and a branching root are
        // LimbNode, and Root is left for a root with exactly one child. In a two-joint chain the
        // root is Root and the leaf LimbNode; in a three-joint chain rooted at its middle all
        // three are LimbNode.
        const KFbxSkeleton::Type expected = children == 0 ? KFbxSkeleton::LimbNode
            : children >= 2                               ? KFbxSkeleton::LimbNode
            : isRoot                                      ? KFbxSkeleton::Root
                                                          : KFbxSkeleton::Limb;
        EXPECT_EQ(type, expected) << node->name();
        // Holders are all or nothing: with two or more children every child sits below a holder,
        // with a single child none does.
        for (int c = 0; c < children; ++c)
            EXPECT_EQ(endsWith(node->child(c)->name(), " parent"), children >= 2) << node->name();
    }
}

// One skeleton to build and what its export must give. A null lastRoot means that the row leaves
// open which joint becomes the root, as with two joints, where either may remain.
struct SkeletonRow {
    const char* name;
    std::function<void(TorSkeleton&)> build;
    size_t roots;
    // The position of the joint that must end as the last root, when one must.
    const OpenMesh::Vec3d* lastRoot;
};

// The rows keep pointers to these points, so they are named constants that outlive the table and
// not temporaries.
const OpenMesh::Vec3d kOrigin(0.0, 0.0, 0.0);
const OpenMesh::Vec3d kChainMiddle(1.0, 0.0, 0.0);
const OpenMesh::Vec3d kBranchRoot(2.0, 0.0, 0.0);

// Adds a row of joints with a bone between neighbours. The new objects aren't returned; callers
// find them again through the skeleton's own lists. Bone numbers continue from the bones already
// there, so a second call on the same skeleton doesn't repeat them, and an empty list of points
// adds nothing.
void chain(TorSkeleton& skeleton, const std::vector<OpenMesh::Vec3d>& points)
{
    TorSkeletonJoint* previous = nullptr;
    for (const OpenMesh::Vec3d& p : points) {
        auto* joint = new TorSkeletonJoint(&skeleton, p, previous ? 1 : 0, -1);
        if (previous)
            new TorSkeletonBone(&skeleton, previous, joint, int(skeleton.bones.size()));
        previous = joint;
    }
}

} // namespace

TEST(FbxWriterFormat, TakesTheFirstAsciiFbxWriterElseTheNativeOne)
{
    typedef KFbxIOPluginRegistry::Writer W;
    // Both the FBX extension and the word ascii must match: entry 0 is ascii but OBJ, entry 1 is
    // FBX but binary, entry 2 is the first with both, and entry 3 shows that the first match wins.
    const KFbxIOPluginRegistry withAscii(
        { W { "obj", "Wavefront OBJ (ascii)", "obj" }, W { "fbx", "Autodesk FBX (binary)", "fbx" },
            W { "fbxa", "Autodesk FBX (ascii)", "fbx" }, W { "fbxb", "Another FBX (ascii)", "fbx" } });
    const KFbxIOPluginRegistry withoutAscii(
        { W { "stl", "Stereolithography", "stl" }, W { "fbx", "Autodesk FBX (binary)", "fbx" } });
    // An ascii writer of another type must not be taken as a substitute; the answer is -1.
    const KFbxIOPluginRegistry withoutFbx({ W { "stl", "Stereolithography (ascii)", "stl" } });
    struct Row {
        const char* name;
        const KFbxIOPluginRegistry& registry;
        int requested;
        int chosen;
    };
    // The valid formats of the first registry are 0 to 3, so 4 is the first one past the end and
    // is treated like -1. A valid request is kept even when, like 0, it isn't an FBX writer.
    const Row rows[] = {
        { "no format asked: the first FBX writer in ascii", withAscii, -1, 2 },
        { "a format past the registry", withAscii, 4, 2 },
        { "a format of the registry is kept", withAscii, 0, 0 },
        { "no ascii FBX writer: the native one", withoutAscii, -1, 1 },
        { "no FBX writer at all", withoutFbx, -1, -1 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(fbxWriterFormat(row.registry, row.requested), row.chosen) << row.name;

    // The same rule on Assimp's real list of writers. The id is compared and not the index,
    // because the index depends on how Assimp orders its exporters.
    const KFbxIOPluginRegistry& assimp = KFbxIOPluginRegistry::assimpWriters();
    const int chosen = fbxWriterFormat(assimp, -1);
    ASSERT_GE(chosen, 0);
    EXPECT_EQ(assimp.writerId(chosen), "fbxa");
}

TEST(KFbxMatrix, EulerAnglesRoundTripAndNodesComposeTheirTransforms)
{
    // Angles are in degrees. The last entry turns y by 90, where x and z rotate about the same
    // axis and many angle triples give one rotation.
    const KFbxDouble3 angles[] = { { 0, 0, 0 }, { 30, 0, 0 }, { 0, -45, 0 }, { 0, 0, 170 }, { 20, 35, -60 },
        { -120, 10, 80 }, { 15, 90, 0 } };
    for (const KFbxDouble3& angle : angles) {
        const KFbxMatrix rotation = KFbxMatrix::fromTransform({ 0, 0, 0 }, angle, { 1, 1, 1 });
        // The matrices are compared and not the angles, since the recovered triple may differ from
        // the one put in and still describe the same rotation.
        const KFbxMatrix again
            = KFbxMatrix::fromTransform({ 0, 0, 0 }, rotation.eulerRotation(), { 1, 1, 1 });
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(again.at(r, c), rotation.at(r, c), 1e-9)
                    << angle[0] << " " << angle[1] << " " << angle[2];
        }
    }
    // About x first, then y: the x axis turned about y by 90 degrees points along -z.
    const KFbxMatrix xThenY = KFbxMatrix::fromTransform({ 0, 0, 0 }, { 90, 90, 0 }, { 1, 1, 1 });
    // Column c is the image of axis c. The y axis goes to z by the turn about x and from there to
    // x by the turn about y, which gives the 1 in row 0, column 1; the reverse order would give
    // other values.
    EXPECT_NEAR(xThenY.at(2, 0), -1.0, 1e-12);
    EXPECT_NEAR(xThenY.at(0, 1), 1.0, 1e-12);

    LayerScene layer;
    KFbxNode* a = KFbxNode::create(layer.manager, "a");
    KFbxNode* b = KFbxNode::create(layer.manager, "b");
    KFbxNode* c = KFbxNode::create(layer.manager, "c");
    a->setLclTranslation({ 1, 2, 3 });
    a->setLclScaling({ 2, 2, 2 });
    b->setLclRotation({ 0, 0, 90 });
    b->setLclTranslation({ 1, 0, 0 });
    c->setLclTranslation({ 1, 0, 0 });
    // The node c is added to a first and then to b, so the second call has to take it away from a.
    // That leaves b as the only child of a.
    a->addChild(c);
    b->addChild(c);
    a->addChild(b);
    EXPECT_EQ(a->childCount(), 1);
    EXPECT_EQ(c->parent(), b);
    // c is one unit along b's turned x, in b two units along a's x, all scaled by 2 from a.
    const KFbxDouble3 at = c->evaluateGlobalTransform().translation();
    // From the inside out: (1, 0, 0) turned by 90 degrees about z is (0, 1, 0), moved by b it is
    // (1, 1, 0), scaled by 2 it is (2, 2, 0), and moved by (1, 2, 3) it is (3, 4, 3).
    const KFbxDouble3 expected = { 3, 4, 3 };
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(at[k], expected[k], 1e-12);
}

TEST_F(FbxExportTest, TheSkeletonIsPeeledFromItsLeavesIntoOneTreePerPiece)
{
    const SkeletonRow rows[] = {
        { "two joints",
            [](TorSkeleton& s) {
                chain(s, { kOrigin, { 1, 0, 0 } });
            },
            1, nullptr },
        { "three joints in a chain",
            [](TorSkeleton& s) {
                chain(s, { kOrigin, kChainMiddle, { 3, 0, 0 } });
            },
            1, &kChainMiddle },
        { "three bones at the root",
            [](TorSkeleton& s) {
                auto* centre = new TorSkeletonJoint(&s, kOrigin, 3, 0);
                for (const OpenMesh::Vec3d& p :
                    { OpenMesh::Vec3d(1, 0, 0), OpenMesh::Vec3d(0, 1, 0), OpenMesh::Vec3d(0, 0, 1) })
                    new TorSkeletonBone(&s, centre, new TorSkeletonJoint(&s, p, 0, -1), 0);
            },
            1, &kOrigin },
        { "a branch below the root",
            [](TorSkeleton& s) {
                // Peeling first takes the leaves at x = 0, x = 4 and (3, 1, 0), then the joints at
                // x = 1 and x = 3, which leaves x = 2 as the root. Both the root and the fork have
                // two children, so holders occur at two depths.
                chain(s, { kOrigin, { 1, 0, 0 }, kBranchRoot, { 3, 0, 0 }, { 4, 0, 0 } });
                TorSkeletonJoint* fork = nullptr;
                // The joint is looked up by position because chain returns nothing. Exact
                // comparison works here, as both points come from the same whole numbers.
                for (TorSkeletonJoint* joint : s.joints) {
                    if (joint->position == OpenMesh::Vec3d(3, 0, 0))
                        fork = joint;
                }
                new TorSkeletonBone(&s, fork, new TorSkeletonJoint(&s, OpenMesh::Vec3d(3, 1, 0), 0, -1), 9);
            },
            1, &kBranchRoot },
        { "one joint", [](TorSkeleton& s) { new TorSkeletonJoint(&s, OpenMesh::Vec3d(5, 6, 7), 0, 0); }, 1,
            nullptr },
        { "two trees",
            [](TorSkeleton& s) {
                chain(s, { kOrigin, { 1, 0, 0 } });
                chain(s, { { 0, 5, 0 }, { 1, 5, 0 }, { 2, 5, 0 } });
            },
            2, nullptr },
        { "no joint", [](TorSkeleton&) {}, 0, nullptr },
    };
    for (const SkeletonRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row and declared before the layer and the links, so it outlives
        // both; the links are keyed by pointers to its bones.
        TorSkeleton skeleton;
        row.build(skeleton);
        LayerScene layer;
        FbxBoneLinks links;
        testing::internal::CaptureStderr();
        const std::vector<KFbxNode*> roots = createFbxSkeleton(layer.scene, skeleton, "Skeleton", links);
        const std::string warned = testing::internal::GetCapturedStderr();
        ASSERT_EQ(roots.size(), row.roots);
        // More than one root brings a single warning on stderr, and a connected or empty skeleton
        // must bring none.
        EXPECT_EQ(warned, row.roots > 1 ? " Root is not the last joint left\n" : "");
        expectSkeletonTree(skeleton, roots, links);
        if (row.lastRoot) {
            const KFbxDouble3 at = roots.back()->lclTranslation();
            // Compared without a tolerance: a root has no parent to be relative to, so its
            // translation has to be the joint's position unchanged.
            EXPECT_EQ(OpenMesh::Vec3d(at[0], at[1], at[2]), *row.lastRoot);
        }
    }
}

TEST_F(FbxExportTest, ABuiltSkinnedPartReadsBackWithItsMeshSkeletonAndWeights)
{
    std::unique_ptr<SketchedShape> sketch = analysedOutline(OutlineFixtures::threeArmedStar());
    std::unique_ptr<Shape3d> part(sketch->buildShape3d());
    ASSERT_NE(part, nullptr);
    // The skin's set-up is finished before the export, so the weights compared below are the final
    // ones.
    part->finishSkinningSetup();
    ASSERT_TRUE(isWellFormedPart(*part));
    ASSERT_GE(part->skeleton.bones.size(), 4u);
    const qglviewer::Frame frame = placedFrame();

    std::string printed;
    const aiScene* scene = exportAndImport(*part, frame, &printed);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(contains(printed, kVersionLine)) << printed;

    ASSERT_NO_FATAL_FAILURE(expectSkinnedMeshOf(*scene, *part));
    const aiMesh* mesh = scene->mMeshes[0];
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        // A bone takes the name of the node its cluster links to, which is a holder below a
        // branching joint and a joint's node elsewhere.
        const std::string name = mesh->mBones[b]->mName.C_Str();
        EXPECT_TRUE(endsWith(name, " parent") || name.rfind("SkeletonNode", 0) == 0) << name;
    }

    // The tree: root, the shape node, the mesh node and the skeleton's root below it.
    const aiNode* root = scene->mRootNode;
    ASSERT_EQ(root->mNumChildren, 1u);
    const aiNode* shapeNode = root->mChildren[0];
    EXPECT_STREQ(shapeNode->mName.C_Str(), "Morvane Shape");
    ASSERT_EQ(shapeNode->mNumChildren, 2u);
    EXPECT_STREQ(shapeNode->mChildren[0]->mName.C_Str(), "Mesh");
    EXPECT_EQ(shapeNode->mChildren[0]->mNumMeshes, 1u);
    EXPECT_EQ(std::string(shapeNode->mChildren[1]->mName.C_Str()).rfind("SkeletonNode", 0), 0u);

    aiVector3D scaling, position;
    aiQuaternion rotation;
    shapeNode->mTransformation.Decompose(scaling, rotation, position);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(scaling[k], 0.012, 1e-7);
    // The shape node's position is scaled along with the part: (250, -120, 40) times 0.012 is (3,
    // -1.44, 0.48).
    EXPECT_LT(relativeDistance(position, 0.012 * OpenMesh::Vec3d(250.0, -120.0, 40.0)), 1e-5);
    // The orientations are compared by what they do to a sample vector, because a quaternion and
    // its negative are the same rotation and comparing components could fail for equal ones.
    const qglviewer::Vec turned = frame.orientation().rotate(qglviewer::Vec(0.2, 0.5, -0.8));
    const aiVector3D turnedBack = rotation.Rotate(aiVector3D(0.2f, 0.5f, -0.8f));
    EXPECT_LT(relativeDistance(turnedBack, OpenMesh::Vec3d(turned.x, turned.y, turned.z)), 1e-5);

    // Every joint has a node below the shape node at its position; branching joints hold their
    // children under " parent" nodes.
    aiMatrix4x4 intoShape = globalTransform(shapeNode);
    // Inverted so that it takes scene coordinates back into the shape node's, which removes the
    // part's frame and scaling and makes node positions comparable with joint positions.
    intoShape.Inverse();
    std::set<TorSkeletonJoint*> found;
    int holders = 0;
    for (const aiNode* node : allNodes(shapeNode->mChildren[1])) {
        const std::string name = node->mName.C_Str();
        if (endsWith(name, " parent")) {
            ++holders;
            EXPECT_GE(node->mParent->mNumChildren, 2u) << name;
            ASSERT_EQ(node->mNumChildren, 1u);
            EXPECT_EQ(name, std::string(node->mChildren[0]->mName.C_Str()) + " parent");
            continue;
        }
        const aiMatrix4x4 local = intoShape * globalTransform(node);
        const aiVector3D at(local.a4, local.b4, local.c4);
        for (TorSkeletonJoint* joint : part->skeleton.joints) {
            // A node that lies at no joint isn't reported here, but the size check after the loop
            // fails if any joint was left without a node.
            if (relativeDistance(at, joint->position) < 1e-4)
                found.insert(joint);
        }
    }
    EXPECT_EQ(found.size(), part->skeleton.joints.size());
    EXPECT_GT(holders, 0);

    // The mesh's points are the part's, in the shape node's coordinates.
    std::set<std::tuple<long, long, long>> points;
    for (TriMesh::VertexHandle vh : part->mesh.vertices()) {
        const OpenMesh::Vec3d p = part->mesh.point(vh);
        // Coordinates are rounded to hundredths to make a key that can be looked up. The importer
        // may order vertices differently, so they can't be compared index by index.
        points.emplace(std::lround(p[0] * 100), std::lround(p[1] * 100), std::lround(p[2] * 100));
    }
    int matched = 0;
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
        const aiVector3D& p = mesh->mVertices[v];
        matched += points.count(std::make_tuple(
                       std::lround(p.x * 100), std::lround(p.y * 100), std::lround(p.z * 100)))
            ? 1
            : 0;
    }
    // A coordinate close to a rounding boundary can fall on the other side after the trip through
    // single precision, so a few misses are allowed: of 200 vertices at least 191 must match.
    EXPECT_GT(matched, int(mesh->mNumVertices) * 95 / 100);
}

TEST_F(FbxExportTest, EveryBoneHasOneClusterWithEveryWeightAndTheSceneItsPoseAndInfo)
{
    TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, 5, 6);
    // A deleted vertex takes its faces with it: control points are numbered past it densely.
    Shape3d& shape = *tube.shape;
    // The last two vertices are the cap centres, the bottom one first. Removing the last but one
    // leaves a gap in the numbering that the top centre has to move across.
    const TriMesh::VertexHandle bottom(int(shape.mesh.n_vertices()) - 2);
    // OpenMesh only marks the vertex and its faces as deleted until garbage collection, so
    // n_vertices and n_faces still count them. This is why 1 and 6 are subtracted below.
    shape.mesh.delete_vertex(bottom, false);
    // Copied after the deletion, so the comparison below shows that building the scene leaves the
    // part as it is, with its deleted elements still uncollected.
    const Shape3d before(shape);

    LayerScene layer;
    buildFbxScene(layer.manager, layer.scene, shape, placedFrame());
    expectSameShape(before, shape);

    KFbxNode* shapeNode = layer.scene->rootNode()->child(0);
    ASSERT_EQ(layer.scene->rootNode()->childCount(), 1);
    EXPECT_EQ(shapeNode->name(), "Morvane Shape");
    EXPECT_EQ(shapeNode->lclScaling(), (KFbxDouble3 { 0.012, 0.012, 0.012 }));
    KFbxNode* meshNode = shapeNode->child(0);
    auto* mesh = dynamic_cast<KFbxMesh*>(meshNode->nodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name(), "Mesh");
    const int vertices = int(shape.mesh.n_vertices()) - 1;
    EXPECT_EQ(mesh->controlPointsCount(), vertices);
    EXPECT_EQ(mesh->polygonCount(), int(shape.mesh.n_faces()) - 6);
    // The top cap centre, the last vertex, is the last control point.
    EXPECT_EQ(mesh->controlPoints().back(), (KFbxVector4 { 0.0, 0.0, 4.0, 1.0 }));
    for (int f = 0; f < mesh->polygonCount(); ++f) {
        // With 32 vertices, for example, 31 control points remain and the top centre moves from
        // index 31 to 30. A face that kept the old index 31 would fail this check.
        for (int corner : mesh->polygon(f))
            EXPECT_TRUE(corner >= 0 && corner < vertices);
    }

    ASSERT_EQ(mesh->deformerCount(), 1);
    const KFbxSkin* skin = mesh->deformer(0);
    EXPECT_EQ(skin->skinningType(), KFbxSkin::DualQuaternion);
    ASSERT_EQ(skin->clusterCount(), 2);
    std::vector<double> sums(size_t(vertices), 0.0);
    for (int c = 0; c < skin->clusterCount(); ++c) {
        const KFbxCluster* cluster = skin->cluster(c);
        EXPECT_EQ(cluster->linkMode(), KFbxCluster::TotalOne);
        // The ramp weights are 0 at one end: every vertex is in both clusters.
        EXPECT_EQ(cluster->controlPointIndices().size(), size_t(vertices));
        for (size_t i = 0; i < cluster->controlPointIndices().size(); ++i)
            sums.at(size_t(cluster->controlPointIndices()[i])) += cluster->controlPointWeights()[i];
        // Both matrices must hold the global transforms of the scene as built. They are compared
        // exactly, as they should be stored values and not recomputed ones.
        const KFbxMatrix link = cluster->link()->evaluateGlobalTransform();
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(cluster->transformMatrix().at(r, k), meshNode->evaluateGlobalTransform().at(r, k));
                EXPECT_EQ(cluster->transformLinkMatrix().at(r, k), link.at(r, k));
            }
        }
    }
    for (double sum : sums)
        EXPECT_NEAR(sum, 1.0, 1e-12);

    ASSERT_EQ(layer.scene->poseCount(), 1);
    const KFbxPose* pose = layer.scene->pose(0);
    EXPECT_EQ(pose->name(), "bind pose");
    EXPECT_TRUE(pose->isBindPose());
    // The pose lists the root first, then the shape node, with the skeleton's nodes before the
    // mesh node at the end.
    EXPECT_EQ(pose->node(0), layer.scene->rootNode());
    EXPECT_EQ(pose->node(1), shapeNode);
    EXPECT_EQ(pose->node(pose->count() - 1), meshNode);

    ASSERT_NE(layer.scene->sceneInfo(), nullptr);
    EXPECT_EQ(layer.scene->sceneInfo()->name(), "SceneInfo");
    EXPECT_EQ(layer.scene->sceneInfo()->title(), "Morvane scene");
    EXPECT_EQ(layer.scene->sceneInfo()->author(), "Morvane");
    EXPECT_EQ(layer.scene->sceneInfo()->revision(), "rev. 1.0");
}

TEST_F(FbxExportTest, AShapeWithoutASkeletonTreeExportsItsMeshAlone)
{
    // An empty printed text means only that no message about skipped weights may appear; other
    // output, such as the version line, is allowed.
    struct Row {
        const char* name;
        std::function<std::unique_ptr<Shape3d>()> build;
        const char* printed;
    };
    const Row rows[] = {
        { "a sphere part of one joint", [] { return makeSpherePart(2.0); }, "" },
        { "no skeleton",
            [] {
                std::unique_ptr<Shape3d> shape = makeSpherePart(2.0);
                delete *shape->skeleton.joints.begin();
                return shape;
            },
            "" },
        { "weights on bones of a cycle, which has no tree",
            [] {
                // The tube's joints are already joined in a chain, so a bone from the first to the
                // last closes a ring. No joint is then a leaf, peeling can't start, and the
                // weights have no exported bone to go to.
                TubeFixture tube = makeCappedTube();
                new TorSkeletonBone(&tube.shape->skeleton, tube.joints[0], tube.joints[2], 2);
                // The explicit move is needed because the pointer is a member of a local object,
                // which a return statement doesn't move by itself.
                return std::move(tube.shape);
            },
            " Skinning weights of bones outside the exported skeleton are skipped\n" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<Shape3d> shape = row.build();
        std::string printed;
        const aiScene* scene = exportAndImport(*shape, qglviewer::Frame(), &printed);
        ASSERT_NE(scene, nullptr);
        // Checks both directions: the message must appear for the ring and must be absent for the
        // other rows.
        EXPECT_EQ(std::string(printed).find("skipped") != std::string::npos, std::string(row.printed) != "");
        if (*row.printed) {
            EXPECT_TRUE(contains(printed, row.printed)) << printed;
        }
        ASSERT_EQ(scene->mNumMeshes, 1u);
        EXPECT_EQ(scene->mMeshes[0]->mNumVertices, shape->mesh.n_vertices());
        EXPECT_EQ(scene->mMeshes[0]->mNumBones, 0u);
    }
}

TEST_F(FbxExportTest, AnUnwritablePathSaysSoAndLeavesNoFile)
{
    TubeFixture tube = makeCappedTube();
    // The folder "missing" is never created, so the file can't be opened for writing.
    const QString path = dir.filePath("missing/part.fbx");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(exportFBX(*tube.shape, qglviewer::Frame(), path));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind(kFailedLines, 0), 0u) << printed;
    EXPECT_TRUE(contains(printed, "Error returned: ")) << printed;
    EXPECT_TRUE(endsWith(printed, std::string("\n\n") + kSceneError)) << printed;
    EXPECT_FALSE(contains(printed, "FBX version number")) << printed;
    EXPECT_FALSE(QFile::exists(path));

    // The program goes on: the next export to a good path works.
    EXPECT_NE(exportAndImport(*tube.shape, qglviewer::Frame()), nullptr);
}

TEST_F(FbxExportTest, AFailedExportKeepsTheOlderFileWhole)
{
    const QString path = dir.filePath("old.fbx");
    {
        // The inner scope closes the file, which flushes its text to disk before the export tries
        // to replace it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older scene");
    }
    // A cluster linked to a node outside the scene's tree is refused by the writer.
    LayerScene layer;
    TubeFixture tube = makeCappedTube();
    buildFbxScene(layer.manager, layer.scene, *tube.shape, qglviewer::Frame());
    // Created with the manager but never added below the root node, which is what makes the writer
    // refuse the scene.
    KFbxNode* stray = KFbxNode::create(layer.manager, "stray");
    // The first child of the root is the shape node and its first child the mesh node, so the
    // unchecked cast relies on that order in buildFbxScene.
    auto* mesh = static_cast<KFbxMesh*>(layer.scene->rootNode()->child(0)->child(0)->nodeAttribute());
    mesh->deformer(0)->cluster(0)->setLink(stray);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(saveFbxScene(layer.manager, layer.scene, QFile::encodeName(path).constData(), -1, false));
    testing::internal::GetCapturedStdout();
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an older scene"));
    // Hidden files are listed too, so a temporary file left behind by the failed write would also
    // fail the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "old.fbx" });
}

// Ctrl+S on a sketched part, answered with an ".FBX" name, writes a scene that another program
// reads back with the part's mesh and its skin.
class FbxSaveTest : public AppFixture
{
};

TEST_F(FbxSaveTest, CtrlSWithAnFbxNameExportsTheSketchedPartWithItsSkin)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ShapeView* part = sketchPart(mainView(), OutlineFixtures::threeArmedStar());
    ASSERT_NE(part, nullptr);
    clickPart(mainView(), part);
    ASSERT_TRUE(hasCurrentShape());

    const QString path = dir.filePath("x.FBX");
    {
        // The answer has to be in place before the key press, because the file dialog opens and is
        // answered while keyClick runs.
        FileDialogAnswer answer(path);
        QTest::keyClick(mainView(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(answer.title(), "Save File");
    }
    ASSERT_TRUE(QFile::exists(path));
    // The upper-case extension must be recognised as FBX, and the part must not be saved as an OFF
    // file beside it.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.off")));
    // The test never finishes the skinning set-up itself, so saving has to do it before the
    // weights are written.
    EXPECT_TRUE(part->shape->skinningSetupFinished);
    EXPECT_TRUE(hasValidWeights(*part->shape, true, 1e-9));

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(QFile::encodeName(path).constData(), aiProcess_JoinIdenticalVertices);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    expectSkinnedMeshOf(*scene, *part->shape);
}
