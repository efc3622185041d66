#pragma once

#include "FbxScene.h"

#include <memory>
#include <string>
#include <vector>

class QSaveFile;

// The file writers an exporter can use, by format number: Assimp's, in Assimp's order.
class KFbxIOPluginRegistry
{
public:
    struct Writer {
        std::string id;
        std::string description;
        std::string extension;
    };

    explicit KFbxIOPluginRegistry(std::vector<Writer> writers);
    // Every writer of the Assimp library this program runs with.
    static const KFbxIOPluginRegistry& assimpWriters();

    int writerFormatCount() const { return int(writers.size()); }
    // The binary FBX writer; -1 when there is none.
    int nativeWriterFormat() const;
    // Whether the writer writes FBX files. Requires a format in range.
    bool writerIsFBX(int format) const;
    // Requires a format in range.
    const std::string& writerFormatDescription(int format) const;
    const std::string& writerId(int format) const;

private:
    std::vector<Writer> writers;
};

// Writes a scene to a file through Assimp. Assimp cannot take everything the scene holds; what
// it writes of it:
// - the node tree with each node's local transform; a node with a mesh becomes a mesh model, a
//   node that some cluster links to a "LimbNode", every other node a "Null" (skeleton types are
//   not written);
// - each mesh's control points and polygons, with one default material;
// - per skin, one cluster per linked cluster with its control points and weights (zeros too);
//   the skinning type written is Assimp's own, and link modes are not written;
// - no scene information, no poses and none of the IO settings' options.
// The file is written to a temporary file beside the target and renamed over it only when the
// whole export succeeded, so a failure leaves no partial file and an older file whole.
class KFbxExporter : public KFbxObject
{
public:
    static KFbxExporter* create(KFbxSdkManager* manager, const char* name);
    ~KFbxExporter() override;

    const KFbxIOPluginRegistry& writerRegistry() const { return registry; }

    // Chooses the writer and opens the file (8-bit name, as QFile::encodeName gives it) for
    // writing. False, with lastErrorString() saying why, when the format is not in the registry
    // or the file cannot be written.
    bool initialize(const char* fileName, int writerFormat, const KFbxIOSettings* settings);
    // Why the last initialize() or exportScene() failed.
    const std::string& lastErrorString() const { return error; }
    // Writes the scene to the initialised file. False, with the reason in lastErrorString() and
    // no file written, when Assimp refuses the scene (for example a cluster linked to a node
    // outside the scene's tree) or the file cannot be finished.
    bool exportScene(const KFbxScene* scene);
    // Destroys the exporter now rather than with its manager.
    void destroy();

private:
    KFbxExporter(KFbxSdkManager* manager, const char* name);

    const KFbxIOPluginRegistry& registry;
    std::unique_ptr<QSaveFile> file;
    std::string writerId;
    std::string error;
};

// The version of the FBX files the writers write: 7.5.0.
void fbxFileFormatVersion(int& major, int& minor, int& revision);
