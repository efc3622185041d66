/*
 * Writes an FBX scene through Assimp and keeps the list of writers Assimp offers.
 * KFbxExporter::initialize picks the writer and opens the file; exportScene then has
 * AssimpSceneBuilder convert the scene, lets Assimp encode it in memory and commits the bytes.
 * exportScene uses up the open file, so each export needs its own successful initialize.
 */
#include "FbxExporter.h"

#include <QFile>
#include <QSaveFile>

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <exception>
#include <map>

namespace
{

// In double precision, for the bone offsets; aiMatrix4x4(...) rounds it to Assimp's own.
aiMatrix4x4t<double> toAssimp(const KFbxMatrix& matrix)
{
    aiMatrix4x4t<double> result;
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            result[r][c] = matrix.at(int(r), int(c));
    }
    return result;
}

// Builds Assimp's scene from ours. Assimp's scene owns what is handed to it and frees it when it
// goes, also after a failure half-way.
class AssimpSceneBuilder
{
public:
    // The target is only borrowed and has to outlive the builder.
    explicit AssimpSceneBuilder(aiScene& target)
        : target(target)
    {
    }

    // False, with `error` set, for a scene Assimp cannot take.
    bool build(const KFbxScene& scene, std::string& error)
    {
        // Assimp's FBX writer needs a material to give the meshes.
        target.mMaterials = new aiMaterial*[1];
        target.mMaterials[0] = new aiMaterial;
        target.mNumMaterials = 1;
        const aiString materialName(std::string("Material"));
        target.mMaterials[0]->AddProperty(&materialName, AI_MATKEY_NAME);

        // Meshes are numbered before anything else, since the nodes built at the end refer to them
        // by index.
        collectMeshes(scene.rootNode());
        if (!meshes.empty()) {
            // The parentheses set the pointers to null, so the scene can be freed even if creating
            // one of the meshes fails.
            target.mMeshes = new aiMesh*[meshes.size()]();
            target.mNumMeshes = unsigned(meshes.size());
            for (const auto& entry : meshes)
                target.mMeshes[entry.second] = new aiMesh;
        }
        for (const auto& entry : meshes) {
            if (!fillMesh(*entry.first, *target.mMeshes[entry.second], error))
                return false;
        }
        target.mRootNode = node(scene.rootNode(), nullptr);
        return true;
    }

private:
    void collectMeshes(const KFbxNode* from)
    {
        // The first mesh met gets 0, the next 1. emplace leaves an existing entry alone, so a mesh
        // used by two nodes keeps one number and is written once.
        if (auto* mesh = dynamic_cast<const KFbxMesh*>(from->nodeAttribute()))
            meshes.emplace(mesh, unsigned(meshes.size()));
        for (int c = 0; c < from->childCount(); ++c)
            collectMeshes(from->child(c));
    }

    aiNode* node(const KFbxNode* from, aiNode* parent)
    {
        aiNode* made = new aiNode(from->name());
        made->mParent = parent;
        made->mTransformation = aiMatrix4x4(toAssimp(from->localTransform()));
        // The lookup finds each mesh, because collectMeshes has walked the same tree.
        if (auto* mesh = dynamic_cast<const KFbxMesh*>(from->nodeAttribute())) {
            made->mMeshes = new unsigned[1] { meshes.at(mesh) };
            made->mNumMeshes = 1;
        }
        if (from->childCount() > 0) {
            made->mChildren = new aiNode*[size_t(from->childCount())]();
            for (int c = 0; c < from->childCount(); ++c) {
                made->mChildren[c] = node(from->child(c), made);
                // The count grows with the array, so it covers only children that exist.
                made->mNumChildren = unsigned(c + 1);
            }
        }
        return made;
    }

    static bool fillMesh(const KFbxMesh& from, aiMesh& mesh, std::string& error)
    {
        const int pointCount = from.controlPointsCount();
        // Refers to the one material that build creates.
        mesh.mMaterialIndex = 0;
        mesh.mName = aiString(from.name());
        mesh.mVertices = new aiVector3D[size_t(pointCount)];
        mesh.mNumVertices = unsigned(pointCount);
        // Only x, y and z are taken; the fourth component of the control point is dropped.
        for (int i = 0; i < pointCount; ++i) {
            const KFbxVector4& p = from.controlPoints()[size_t(i)];
            mesh.mVertices[i] = aiVector3D(ai_real(p[0]), ai_real(p[1]), ai_real(p[2]));
        }
        mesh.mFaces = new aiFace[size_t(from.polygonCount())];
        mesh.mNumFaces = unsigned(from.polygonCount());
        for (int f = 0; f < from.polygonCount(); ++f) {
            const std::vector<int>& corners = from.polygon(f);
            if (corners.empty()) {
                error = "a polygon without corners";
                return false;
            }
            aiFace& face = mesh.mFaces[f];
            face.mIndices = new unsigned[corners.size()];
            face.mNumIndices = unsigned(corners.size());
            for (size_t k = 0; k < corners.size(); ++k) {
                // Indices from outside the mesh would make Assimp read past its vertices. With 3
                // control points only 0 to 2 pass.
                if (corners[k] < 0 || corners[k] >= pointCount) {
                    error = "a polygon corner that is no control point";
                    return false;
                }
                face.mIndices[k] = unsigned(corners[k]);
            }
            // The flags add up over the faces: a mesh of triangles and quads is marked as both
            // triangle and polygon.
            mesh.mPrimitiveTypes |= corners.size() == 1 ? aiPrimitiveType_POINT
                : corners.size() == 2                   ? aiPrimitiveType_LINE
                : corners.size() == 3                   ? aiPrimitiveType_TRIANGLE
                                                        : aiPrimitiveType_POLYGON;
        }
        return fillBones(from, mesh, error);
    }

    // One bone per linked cluster, named after its link node, with the transform from the mesh
    // into the bone's space at binding time.
    static bool fillBones(const KFbxMesh& from, aiMesh& mesh, std::string& error)
    {
        // Gathered first, so that the bone array gets its exact size. Clusters without a link are
        // passed over, as a bone takes its name from the link node.
        std::vector<const KFbxCluster*> clusters;
        for (int s = 0; s < from.deformerCount(); ++s) {
            for (int c = 0; c < from.deformer(s)->clusterCount(); ++c) {
                const KFbxCluster* cluster = from.deformer(s)->cluster(c);
                if (cluster->link())
                    clusters.push_back(cluster);
            }
        }
        if (clusters.empty())
            return true;
        mesh.mBones = new aiBone*[clusters.size()]();
        for (size_t b = 0; b < clusters.size(); ++b) {
            const KFbxCluster& cluster = *clusters[b];
            aiBone* bone = new aiBone;
            mesh.mBones[b] = bone;
            // Raised bone by bone, so that after a failure the scene frees just the bones made so
            // far.
            mesh.mNumBones = unsigned(b + 1);
            // Assimp ties a bone to its node by name, so this has to equal the name that node()
            // gives the link's node.
            bone->mName = aiString(cluster.link()->name());
            // The product takes a mesh point to world space and from there into the bone's space.
            // With the mesh at the origin and an unrotated, unscaled bone at x = 5, a point at x =
            // 7 lands at x = 2. Rounding waits until the product is done.
            aiMatrix4x4t<double> offset = toAssimp(cluster.transformLinkMatrix());
            offset.Inverse();
            offset *= toAssimp(cluster.transformMatrix());
            bone->mOffsetMatrix = aiMatrix4x4(offset);
            const std::vector<int>& indices = cluster.controlPointIndices();
            bone->mWeights = new aiVertexWeight[indices.size()];
            bone->mNumWeights = unsigned(indices.size());
            for (size_t w = 0; w < indices.size(); ++w) {
                // The same range rule as for polygon corners, applied to the vertices a weight
                // names.
                if (indices[w] < 0 || indices[w] >= from.controlPointsCount()) {
                    error = "a cluster index that is no control point";
                    return false;
                }
                bone->mWeights[w]
                    = aiVertexWeight(unsigned(indices[w]), ai_real(cluster.controlPointWeights()[w]));
            }
        }
        return true;
    }

    aiScene& target;
    std::map<const KFbxMesh*, unsigned> meshes;
};

std::vector<KFbxIOPluginRegistry::Writer> assimpWriterList()
{
    std::vector<KFbxIOPluginRegistry::Writer> writers;
    Assimp::Exporter exporter;
    // The position in this list is the format number that the registry's methods take.
    for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i) {
        const aiExportFormatDesc* format = exporter.GetExportFormatDescription(i);
        // The texts are copied, so the list does not depend on the local exporter.
        writers.push_back({ format->id, format->description, format->fileExtension });
    }
    return writers;
}

} // namespace

KFbxIOPluginRegistry::KFbxIOPluginRegistry(std::vector<Writer> writers)
    : writers(std::move(writers))
{
}

const KFbxIOPluginRegistry& KFbxIOPluginRegistry::assimpWriters()
{
    // Built at the first call and shared from then on, so a format number keeps its meaning while
    // the program runs.
    static const KFbxIOPluginRegistry registry(assimpWriterList());
    return registry;
}

int KFbxIOPluginRegistry::nativeWriterFormat() const
{
    for (size_t i = 0; i < writers.size(); ++i) {
        // Matches the id exactly, whereas writerIsFBX goes by the extension and so also accepts
        // FBX writers with another id.
        if (writers[i].id == "fbx")
            return int(i);
    }
    return -1;
}

bool KFbxIOPluginRegistry::writerIsFBX(int format) const
{
    // at throws std::out_of_range for a bad number; a negative one turns into a huge index and is
    // caught as well.
    return writers.at(size_t(format)).extension == "fbx";
}

const std::string& KFbxIOPluginRegistry::writerFormatDescription(int format) const
{
    return writers.at(size_t(format)).description;
}

const std::string& KFbxIOPluginRegistry::writerId(int format) const
{
    return writers.at(size_t(format)).id;
}

KFbxExporter::KFbxExporter(KFbxSdkManager* manager, const char* name)
    : KFbxObject(manager, name)
    , registry(KFbxIOPluginRegistry::assimpWriters())
{
}

KFbxExporter::~KFbxExporter() = default;

KFbxExporter* KFbxExporter::create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(new KFbxExporter(manager, name));
}

bool KFbxExporter::initialize(const char* fileName, int writerFormat, const KFbxIOSettings*)
{
    // Dropped first, so that after a failed initialize exportScene finds no file instead of an
    // earlier one.
    file.reset();
    if (writerFormat < 0 || writerFormat >= registry.writerFormatCount()) {
        error = "No writer for this file format";
        return false;
    }
    writerId = registry.writerId(writerFormat);
    // decodeName undoes the encodeName in exportFBX. QSaveFile writes to a temporary file and
    // replaces the named one only on commit.
    auto opened = std::make_unique<QSaveFile>(QFile::decodeName(fileName));
    if (!opened->open(QIODevice::WriteOnly)) {
        error = opened->errorString().toStdString();
        return false;
    }
    file = std::move(opened);
    return true;
}

bool KFbxExporter::exportScene(const KFbxScene* scene)
{
    if (!file) {
        error = "The exporter has no file to write";
        return false;
    }
    // Moved into a local, so that each way out closes the file; without a commit the temporary
    // data is discarded and an older file stays as it was.
    std::unique_ptr<QSaveFile> target = std::move(file);
    try {
        aiScene assimpScene;
        if (!AssimpSceneBuilder(assimpScene).build(*scene, error))
            return false;
        Assimp::Exporter exporter;
        // The blob belongs to the exporter, which therefore has to live until the bytes are
        // written. Null means that Assimp refused the scene.
        const aiExportDataBlob* blob = exporter.ExportToBlob(&assimpScene, writerId, 0u);
        if (!blob) {
            error = exporter.GetErrorString();
            return false;
        }
        // A short write counts as a failure, and commit is reached only after a full one.
        if (target->write(static_cast<const char*>(blob->data), qint64(blob->size)) != qint64(blob->size)
            || !target->commit()) {
            error = target->errorString().toStdString();
            return false;
        }
    } catch (const std::exception& failure) {
        // Assimp reports some refusals and a lack of memory by exceptions.
        error = failure.what();
        return false;
    }
    return true;
}

void KFbxExporter::destroy()
{
    // Kept as the last statement, because the object may be gone once the manager has dealt with
    // it.
    manager()->destroyObject(this);
}

void fbxFileFormatVersion(int& major, int& minor, int& revision)
{
    // Fixed numbers, not asked of Assimp; saveFbxScene prints them before it writes.
    major = 7;
    minor = 5;
    revision = 0;
}
