#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The FBX scene object model that the FBX export builds: a manager that owns every object made
// in it, the IO settings, a scene with its information, a node tree whose nodes carry local
// transforms and attributes (skeleton or mesh), a mesh's skin with one cluster per bone, and bind
// poses. KFbxExporter (FbxExporter.h) writes such a scene. Objects are made through their
// create() functions, live until their manager is destroyed, and point at one another without
// owning anything.

class KFbxIOSettings;
class KFbxSdkManager;

// A point (x, y, z, 1) or direction (x, y, z, 0).
typedef std::array<double, 4> KFbxVector4;
// Three doubles: a translation, Euler angles in degrees or scale factors.
typedef std::array<double, 3> KFbxDouble3;

// A 4 by 4 affine transform acting on column vectors (the translation in the last column).
class KFbxMatrix
{
public:
    // The identity.
    KFbxMatrix();

    // Translation * rotation * scaling, the rotation given as Euler angles in degrees applied
    // about x first, then y, then z (rotation = Rz * Ry * Rx).
    static KFbxMatrix fromTransform(
        const KFbxDouble3& translation, const KFbxDouble3& rotation, const KFbxDouble3& scaling);
    // The rotation of the unit quaternion (x, y, z, w).
    static KFbxMatrix fromQuaternion(double x, double y, double z, double w);

    // The Euler angles in degrees (as fromTransform takes them) of a matrix that is a pure
    // rotation in its upper 3 by 3 block.
    KFbxDouble3 eulerRotation() const;
    KFbxDouble3 translation() const;

    double at(int row, int column) const { return m[row][column]; }
    KFbxMatrix operator*(const KFbxMatrix& other) const;

private:
    double m[4][4];
};

// The base of every object of a scene.
class KFbxObject
{
public:
    virtual ~KFbxObject();
    KFbxObject(const KFbxObject&) = delete;
    KFbxObject& operator=(const KFbxObject&) = delete;

    const std::string& name() const { return objectName; }
    KFbxSdkManager* manager() const { return owner; }

protected:
    KFbxObject(KFbxSdkManager* manager, const char* name);

private:
    KFbxSdkManager* owner;
    std::string objectName;
};

// Owns every object made in it; destroying it destroys them all.
class KFbxSdkManager
{
public:
    // A new manager, or null when there is no memory for one.
    static KFbxSdkManager* create();
    // Destroys every object made in the manager, then the manager.
    void destroy();

    void setIOSettings(KFbxIOSettings* settings) { settings_ = settings; }
    KFbxIOSettings* ioSettings() const { return settings_; }

    // Takes ownership of a new object of this manager and returns it.
    template <class T> T* adopt(T* object)
    {
        objects.emplace_back(object);
        return object;
    }
    // Destroys one object of this manager before the manager goes.
    void destroyObject(KFbxObject* object);

private:
    KFbxSdkManager() = default;
    ~KFbxSdkManager();

    std::vector<std::unique_ptr<KFbxObject>> objects;
    KFbxIOSettings* settings_ = nullptr;
};

// Boolean export options by path, such as "Export|AdvOptGrp|Fbx|Material".
class KFbxIOSettings : public KFbxObject
{
public:
    static KFbxIOSettings* create(KFbxSdkManager* manager, const char* name);
    void setBoolProp(const char* path, bool value);
    // The value set at `path`; `fallback` when none was.
    bool getBoolProp(const char* path, bool fallback) const;

private:
    using KFbxObject::KFbxObject;
    std::map<std::string, bool> properties;
};

// Title, author and revision of a scene.
class KFbxDocumentInfo : public KFbxObject
{
public:
    static KFbxDocumentInfo* create(KFbxSdkManager* manager, const char* name);
    void setTitle(const std::string& text) { title_ = text; }
    void setAuthor(const std::string& text) { author_ = text; }
    void setRevision(const std::string& text) { revision_ = text; }
    const std::string& title() const { return title_; }
    const std::string& author() const { return author_; }
    const std::string& revision() const { return revision_; }

private:
    using KFbxObject::KFbxObject;
    std::string title_;
    std::string author_;
    std::string revision_;
};

enum class KFbxAttributeType { Skeleton, Mesh };

// What a node is: a skeleton joint or a mesh.
class KFbxNodeAttribute : public KFbxObject
{
public:
    virtual KFbxAttributeType attributeType() const = 0;

protected:
    using KFbxObject::KFbxObject;
};

class KFbxNode : public KFbxObject
{
public:
    static KFbxNode* create(KFbxSdkManager* manager, const char* name);

    void setNodeAttribute(KFbxNodeAttribute* attribute) { attribute_ = attribute; }
    KFbxNodeAttribute* nodeAttribute() const { return attribute_; }

    // Makes `child` the last child of this node, taking it from its former parent. Requires a
    // child that is neither this node nor one of its ancestors.
    void addChild(KFbxNode* child);
    KFbxNode* parent() const { return parent_; }
    int childCount() const { return int(children.size()); }
    KFbxNode* child(int index) const { return children.at(size_t(index)); }

    // "Lcl Translation", "Lcl Rotation" (Euler degrees, x then y then z) and "Lcl Scaling".
    void setLclTranslation(const KFbxDouble3& value) { translation = value; }
    void setLclRotation(const KFbxDouble3& value) { rotation = value; }
    void setLclScaling(const KFbxDouble3& value) { scaling = value; }
    const KFbxDouble3& lclTranslation() const { return translation; }
    const KFbxDouble3& lclRotation() const { return rotation; }
    const KFbxDouble3& lclScaling() const { return scaling; }

    // The local transform from the three properties, and the global one through the ancestors.
    KFbxMatrix localTransform() const;
    KFbxMatrix evaluateGlobalTransform() const;

private:
    using KFbxObject::KFbxObject;
    KFbxNodeAttribute* attribute_ = nullptr;
    KFbxNode* parent_ = nullptr;
    std::vector<KFbxNode*> children;
    KFbxDouble3 translation = { 0.0, 0.0, 0.0 };
    KFbxDouble3 rotation = { 0.0, 0.0, 0.0 };
    KFbxDouble3 scaling = { 1.0, 1.0, 1.0 };
};

class KFbxSkeleton : public KFbxNodeAttribute
{
public:
    // Root of a chain, a joint inside one, or a joint with none or several children.
    enum Type { Root = 0, Limb = 1, LimbNode = 2 };

    static KFbxSkeleton* create(KFbxSdkManager* manager, const char* name);
    KFbxAttributeType attributeType() const override { return KFbxAttributeType::Skeleton; }
    void setSkeletonType(Type type) { type_ = type; }
    Type skeletonType() const { return type_; }

private:
    using KFbxNodeAttribute::KFbxNodeAttribute;
    Type type_ = Root;
};

// The influence of one bone: the control points it moves, each with its weight.
class KFbxCluster : public KFbxObject
{
public:
    // How the weights of all clusters combine: 2 means they sum to one.
    enum LinkMode { Normalize = 0, Additive = 1, TotalOne = 2 };

    static KFbxCluster* create(KFbxSdkManager* manager, const char* name);
    void setLink(KFbxNode* node) { link_ = node; }
    KFbxNode* link() const { return link_; }
    void setLinkMode(LinkMode mode) { mode_ = mode; }
    LinkMode linkMode() const { return mode_; }
    void addControlPointIndex(int index, double weight);
    const std::vector<int>& controlPointIndices() const { return indices; }
    const std::vector<double>& controlPointWeights() const { return weights; }
    // The mesh's global transform and the link node's global transform at binding time.
    void setTransformMatrix(const KFbxMatrix& matrix) { transform_ = matrix; }
    void setTransformLinkMatrix(const KFbxMatrix& matrix) { linkTransform_ = matrix; }
    const KFbxMatrix& transformMatrix() const { return transform_; }
    const KFbxMatrix& transformLinkMatrix() const { return linkTransform_; }

private:
    using KFbxObject::KFbxObject;
    KFbxNode* link_ = nullptr;
    LinkMode mode_ = Normalize;
    std::vector<int> indices;
    std::vector<double> weights;
    KFbxMatrix transform_;
    KFbxMatrix linkTransform_;
};

// The skin deformer of a mesh: its clusters and the kind of skinning.
class KFbxSkin : public KFbxObject
{
public:
    enum SkinningType { Rigid = 0, Linear = 1, DualQuaternion = 2, Blend = 3 };

    static KFbxSkin* create(KFbxSdkManager* manager, const char* name);
    void addCluster(KFbxCluster* cluster) { clusters.push_back(cluster); }
    int clusterCount() const { return int(clusters.size()); }
    KFbxCluster* cluster(int index) const { return clusters.at(size_t(index)); }
    void setSkinningType(SkinningType type) { type_ = type; }
    SkinningType skinningType() const { return type_; }

private:
    using KFbxObject::KFbxObject;
    std::vector<KFbxCluster*> clusters;
    SkinningType type_ = Rigid;
};

// An attribute with a shape that deformers can bend.
class KFbxGeometry : public KFbxNodeAttribute
{
public:
    void addDeformer(KFbxSkin* skin) { skins.push_back(skin); }
    int deformerCount() const { return int(skins.size()); }
    KFbxSkin* deformer(int index) const { return skins.at(size_t(index)); }

protected:
    using KFbxNodeAttribute::KFbxNodeAttribute;

private:
    std::vector<KFbxSkin*> skins;
};

// Control points and polygons that index them.
class KFbxMesh : public KFbxGeometry
{
public:
    static KFbxMesh* create(KFbxSdkManager* manager, const char* name);
    KFbxAttributeType attributeType() const override { return KFbxAttributeType::Mesh; }

    // Makes `count` control points at the origin.
    void initControlPoints(int count);
    // Requires 0 <= index < controlPointsCount().
    void setControlPointAt(const KFbxVector4& point, int index);
    int controlPointsCount() const { return int(points.size()); }
    const std::vector<KFbxVector4>& controlPoints() const { return points; }

    void reservePolygonCount(int count) { polygons.reserve(size_t(count)); }
    // A polygon is begun, given its corners' control-point indices in order, and ended.
    void beginPolygon() { polygons.emplace_back(); }
    // Requires a begun polygon.
    void addPolygon(int controlPointIndex);
    void endPolygon() { }
    int polygonCount() const { return int(polygons.size()); }
    const std::vector<int>& polygon(int index) const { return polygons.at(size_t(index)); }

private:
    using KFbxGeometry::KFbxGeometry;
    std::vector<KFbxVector4> points;
    std::vector<std::vector<int>> polygons;
};

// Nodes with their global transforms, marked as the pose the skin was bound in.
class KFbxPose : public KFbxObject
{
public:
    static KFbxPose* create(KFbxSdkManager* manager, const char* name);
    void setIsBindPose(bool bind) { bindPose = bind; }
    bool isBindPose() const { return bindPose; }
    void add(KFbxNode* node, const KFbxMatrix& matrix) { entries.emplace_back(node, matrix); }
    int count() const { return int(entries.size()); }
    KFbxNode* node(int index) const { return entries.at(size_t(index)).first; }
    const KFbxMatrix& matrix(int index) const { return entries.at(size_t(index)).second; }

private:
    using KFbxObject::KFbxObject;
    bool bindPose = false;
    std::vector<std::pair<KFbxNode*, KFbxMatrix>> entries;
};

// A scene: the root of its node tree, its information and its poses.
class KFbxScene : public KFbxObject
{
public:
    static KFbxScene* create(KFbxSdkManager* manager, const char* name);
    KFbxNode* rootNode() const { return root; }
    void setSceneInfo(KFbxDocumentInfo* info) { info_ = info; }
    KFbxDocumentInfo* sceneInfo() const { return info_; }
    void addPose(KFbxPose* pose) { poses.push_back(pose); }
    int poseCount() const { return int(poses.size()); }
    KFbxPose* pose(int index) const { return poses.at(size_t(index)); }

private:
    KFbxScene(KFbxSdkManager* manager, const char* name);
    KFbxNode* root;
    KFbxDocumentInfo* info_ = nullptr;
    std::vector<KFbxPose*> poses;
};
