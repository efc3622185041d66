/*
 * Implements the matrix arithmetic, the ownership of objects and the node tree behind the scene
 * model. The create() functions of scene objects hand each new object to the manager's adopt(), so
 * the plain pointers between nodes, clusters and poses own nothing. A node's three local
 * properties become a matrix in fromTransform(), and evaluateGlobalTransform() chains those
 * matrices up the parents.
 */
#include "FbxScene.h"

#include "Precondition.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{

const double kDegree = 3.14159265358979323846 / 180.0;

// The rotation by `degrees` about the x (0), y (1) or z (2) axis.
KFbxMatrix rotationAbout(int axis, double degrees)
{
    // A quaternion holds half the angle: 90 degrees about z gives (0, 0, 0.7071, 0.7071), which
    // fromQuaternion() turns into -1 at m[0][1] and 1 at m[1][0].
    const double half = degrees * kDegree / 2.0;
    double axisPart[3] = { 0.0, 0.0, 0.0 };
    axisPart[axis] = std::sin(half);
    return KFbxMatrix::fromQuaternion(axisPart[0], axisPart[1], axisPart[2], std::cos(half));
}

} // namespace

KFbxMatrix::KFbxMatrix()
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0 : 0.0;
    }
}

KFbxMatrix KFbxMatrix::fromTransform(
    const KFbxDouble3& translation, const KFbxDouble3& rotation, const KFbxDouble3& scaling)
{
    KFbxMatrix result
        = rotationAbout(2, rotation[2]) * rotationAbout(1, rotation[1]) * rotationAbout(0, rotation[0]);
    // Multiplying column c by scaling[c] equals a scaling matrix on the right, so scaling acts
    // along the node's own axes before the rotation. The last row stays 0, 0, 0, 1.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            result.m[r][c] *= scaling[c];
        result.m[r][3] = translation[r];
    }
    return result;
}

// The input is not normalised, so it must have unit length: (0, 0, 1, 0) gives -1 at m[0][0], but
// (0, 0, 2, 0) would give -7.
KFbxMatrix KFbxMatrix::fromQuaternion(double x, double y, double z, double w)
{
    KFbxMatrix result;
    result.m[0][0] = 1.0 - 2.0 * (y * y + z * z);
    result.m[0][1] = 2.0 * (x * y - z * w);
    result.m[0][2] = 2.0 * (x * z + y * w);
    result.m[1][0] = 2.0 * (x * y + z * w);
    result.m[1][1] = 1.0 - 2.0 * (x * x + z * z);
    result.m[1][2] = 2.0 * (y * z - x * w);
    result.m[2][0] = 2.0 * (x * z - y * w);
    result.m[2][1] = 2.0 * (y * z + x * w);
    result.m[2][2] = 1.0 - 2.0 * (x * x + y * y);
    return result;
}

KFbxDouble3 KFbxMatrix::eulerRotation() const
{
    // Rz * Ry * Rx has -sin(y) in row 2, column 0; near +-1 only the sum or difference of the
    // x and z angles is defined, and z is taken as 0.
    const double sinY = std::clamp(-m[2][0], -1.0, 1.0);
    // The clamp above keeps asin() from returning NaN when rounding has pushed the entry just past
    // 1.
    const double y = std::asin(sinY);
    double x;
    double z;
    if (std::fabs(sinY) < 1.0 - 1e-12) {
        x = std::atan2(m[2][1], m[2][2]);
        z = std::atan2(m[1][0], m[0][0]);
    } else {
        // With y at 90 degrees these entries hold the sine and cosine of x - z, so angles (30, 90,
        // 10) come back as (20, 90, 0), which is the same rotation.
        x = std::atan2(-m[1][2], m[1][1]);
        z = 0.0;
    }
    return { x / kDegree, y / kDegree, z / kDegree };
}

KFbxDouble3 KFbxMatrix::translation() const
{
    return { m[0][3], m[1][3], m[2][3] };
}

// The product applies `other` first and this matrix second, so a parent's transform belongs on the
// left.
KFbxMatrix KFbxMatrix::operator*(const KFbxMatrix& other) const
{
    KFbxMatrix result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += m[r][k] * other.m[k][c];
            result.m[r][c] = sum;
        }
    }
    return result;
}

KFbxObject::KFbxObject(KFbxSdkManager* manager, const char* name)
    : owner(manager)
    , objectName(name ? name : "")
{
}

KFbxObject::~KFbxObject() = default;

KFbxSdkManager* KFbxSdkManager::create()
{
    return new (std::nothrow) KFbxSdkManager;
}

void KFbxSdkManager::destroy()
{
    delete this;
}

// The loop is explicit because the standard does not fix the order in which a vector destroys its
// elements.
KFbxSdkManager::~KFbxSdkManager()
{
    // Newest first, so nothing outlives what it was made after.
    while (!objects.empty())
        objects.pop_back();
}

void KFbxSdkManager::destroyObject(KFbxObject* object)
{
    // Cleared so that ioSettings() returns null instead of a dangling pointer. Other links to the
    // object, such as a parent's child list, are not touched here, so the caller must undo them
    // first.
    if (object == settings_)
        settings_ = nullptr;
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                      [object](const std::unique_ptr<KFbxObject>& owned) { return owned.get() == object; }),
        objects.end());
}

KFbxIOSettings* KFbxIOSettings::create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(new KFbxIOSettings(manager, name));
}

void KFbxIOSettings::setBoolProp(const char* path, bool value)
{
    properties[path] = value;
}

bool KFbxIOSettings::getBoolProp(const char* path, bool fallback) const
{
    // A lookup with find() adds no entry, so an unset path keeps yielding the caller's fallback
    // rather than a stored false.
    const auto found = properties.find(path);
    return found == properties.end() ? fallback : found->second;
}

KFbxDocumentInfo* KFbxDocumentInfo::create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(new KFbxDocumentInfo(manager, name));
}

KFbxNode* KFbxNode::create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(new KFbxNode(manager, name));
}

void KFbxNode::addChild(KFbxNode* child)
{
    // The walk starts at this node, so it covers the node itself as well as its ancestors. A cycle
    // would make the parent loop in evaluateGlobalTransform() run forever.
    for (const KFbxNode* node = this; node; node = node->parent_)
        VANDREL_PRECONDITION(node != child);
    // Leaving the old list first keeps a node from being listed twice. Adding A again to a parent
    // holding A, B, C reorders them to B, C, A.
    if (child->parent_) {
        std::vector<KFbxNode*>& siblings = child->parent_->children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), child));
    }
    children.push_back(child);
    child->parent_ = this;
}

KFbxMatrix KFbxNode::localTransform() const
{
    return KFbxMatrix::fromTransform(translation, rotation, scaling);
}

// Nothing is cached, so a changed property or parent shows at the next call. A child at (1, 0, 0)
// under a parent turned 90 degrees about z ends up at (0, 1, 0).
KFbxMatrix KFbxNode::evaluateGlobalTransform() const
{
    KFbxMatrix global = localTransform();
    for (const KFbxNode* node = parent_; node; node = node->parent_)
        global = node->localTransform() * global;
    return global;
}

KFbxSkeleton* KFbxSkeleton::create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(new KFbxSkeleton(manager, name));
}

KFbxCluster* KFbxCluster::create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(new KFbxCluster(manager, name));
}

// Both lists grow together, so entry i of one belongs to entry i of the other. A repeated index is
// kept as a separate entry.
void KFbxCluster::addControlPointIndex(int index, double weight)
{
    indices.push_back(index);
    weights.push_back(weight);
}

KFbxSkin* KFbxSkin::create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(new KFbxSkin(manager, name));
}

KFbxMesh* KFbxMesh::create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(new KFbxMesh(manager, name));
}

void KFbxMesh::initControlPoints(int count)
{
    VANDREL_PRECONDITION(count >= 0);
    // Earlier points are discarded, while existing polygons keep their indices.
    points.assign(size_t(count), KFbxVector4 { 0.0, 0.0, 0.0, 1.0 });
}

void KFbxMesh::setControlPointAt(const KFbxVector4& point, int index)
{
    VANDREL_PRECONDITION(index >= 0 && index < controlPointsCount());
    points[size_t(index)] = point;
}

// Corners join the polygon begun last. The index is not checked against the control points, so
// polygons may be added before the points exist.
void KFbxMesh::addPolygon(int controlPointIndex)
{
    VANDREL_PRECONDITION(!polygons.empty());
    polygons.back().push_back(controlPointIndex);
}

KFbxPose* KFbxPose::create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(new KFbxPose(manager, name));
}

// The root is adopted during construction, before the scene itself, so the manager's newest-first
// teardown destroys the scene before its root.
KFbxScene::KFbxScene(KFbxSdkManager* manager, const char* name)
    : KFbxObject(manager, name)
    , root(KFbxNode::create(manager, "RootNode"))
{
}

KFbxScene* KFbxScene::create(KFbxSdkManager* manager, const char* name)
{
    return manager->adopt(new KFbxScene(manager, name));
}
