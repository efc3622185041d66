#include "Shape3d.h"

#include "DualQuat.h"
#include "SkinningWeightCache.h"
#include "TorSkeletonBone.h"

#include <QGLViewer/frame.h>
#include <cmath>
#include <vector>

namespace
{

// A bone's skinning transform as plain numbers, once per pose.
struct BoneMotion {
    // Linear blend: the rotation matrix, row by row, then the translation.
    double matrix[12];
    // Dual quaternion: real x, y, z, w, then dual x, y, z, w.
    double dualQuat[8];
};

// The rotation matrix of a unit quaternion, as qglviewer::Quaternion::rotate uses it.
void rotationMatrix(const double q[4], double m[9])
{
    const double q00 = 2.0 * q[0] * q[0];
    const double q11 = 2.0 * q[1] * q[1];
    const double q22 = 2.0 * q[2] * q[2];
    const double q01 = 2.0 * q[0] * q[1];
    const double q02 = 2.0 * q[0] * q[2];
    const double q03 = 2.0 * q[0] * q[3];
    const double q12 = 2.0 * q[1] * q[2];
    const double q13 = 2.0 * q[1] * q[3];
    const double q23 = 2.0 * q[2] * q[3];
    m[0] = 1.0 - q11 - q22;
    m[1] = q01 - q23;
    m[2] = q02 + q13;
    m[3] = q01 + q23;
    m[4] = 1.0 - q22 - q00;
    m[5] = q12 - q03;
    m[6] = q02 - q13;
    m[7] = q12 + q03;
    m[8] = 1.0 - q11 - q00;
}

BoneMotion motionOf(const TorSkeletonBone* bone)
{
    const qglviewer::Frame frame = bone->frame();
    const qglviewer::Quaternion q = frame.orientation();
    const qglviewer::Vec t = frame.position();
    BoneMotion motion;
    const double r[4] = { q[0], q[1], q[2], q[3] };
    rotationMatrix(r, motion.matrix);
    motion.matrix[9] = t.x;
    motion.matrix[10] = t.y;
    motion.matrix[11] = t.z;
    const DualQuat dq(q, t);
    for (int i = 0; i < 4; ++i) {
        motion.dualQuat[i] = dq.real[i];
        motion.dualQuat[4 + i] = dq.dual[i];
    }
    return motion;
}

// m r + t for the row-major 3 × 3 matrix m.
OpenMesh::Vec3d affine(const double m[9], const OpenMesh::Vec3d& r, double tx, double ty, double tz)
{
    return OpenMesh::Vec3d(m[0] * r[0] + m[1] * r[1] + m[2] * r[2] + tx,
        m[3] * r[0] + m[4] * r[1] + m[5] * r[2] + ty, m[6] * r[0] + m[7] * r[1] + m[8] * r[2] + tz);
}

// points[v] := blend(first, end, rest[v]) for every vertex v with cached weights [first, end);
// a vertex without weights goes to its rest position.
template <typename Blend>
void poseVertices(
    const SkinningWeightCache& cache, const OpenMesh::Vec3d* rest, OpenMesh::Vec3d* points, Blend blend)
{
    const int n = cache.vertexCount();
    for (int v = 0; v < n; ++v) {
        const int first = cache.first(v);
        const int end = cache.first(v + 1);
        points[v] = first == end ? rest[v] : blend(v, first, end, rest[v]);
    }
}

void linearBlend(const SkinningWeightCache& cache, const std::vector<BoneMotion>& motions,
    const OpenMesh::Vec3d* rest, OpenMesh::Vec3d* points)
{
    const int* bones = cache.boneIndices();
    const double* weights = cache.weights();
    poseVertices(cache, rest, points, [&](int, int first, int end, const OpenMesh::Vec3d& r) {
        // Written out so that the sums stay in registers.
        double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0, m4 = 0.0, m5 = 0.0;
        double m6 = 0.0, m7 = 0.0, m8 = 0.0, m9 = 0.0, m10 = 0.0, m11 = 0.0;
        for (int e = first; e < end; ++e) {
            const double w = weights[e];
            const double* bone = motions[static_cast<size_t>(bones[e])].matrix;
            m0 += w * bone[0];
            m1 += w * bone[1];
            m2 += w * bone[2];
            m3 += w * bone[3];
            m4 += w * bone[4];
            m5 += w * bone[5];
            m6 += w * bone[6];
            m7 += w * bone[7];
            m8 += w * bone[8];
            m9 += w * bone[9];
            m10 += w * bone[10];
            m11 += w * bone[11];
        }
        const double m[9] = { m0, m1, m2, m3, m4, m5, m6, m7, m8 };
        return affine(m, r, m9, m10, m11);
    });
}

void dualQuaternionBlend(const SkinningWeightCache& cache, const std::vector<BoneMotion>& motions,
    const OpenMesh::Vec3d* rest, OpenMesh::Vec3d* points)
{
    // For each possible pivot p, every bone's dual quaternion turned to p's hemisphere (negated
    // when its rotation points away from p's), so that q and -q blend alike and the blend is a
    // plain weighted sum: signed[(p × b + j) × 8 + c].
    const size_t b = motions.size();
    std::vector<double> signedDualQuats(b * b * 8);
    for (size_t p = 0; p < b; ++p) {
        const double* qp = motions[p].dualQuat;
        for (size_t j = 0; j < b; ++j) {
            const double* qj = motions[j].dualQuat;
            const double dot = qj[0] * qp[0] + qj[1] * qp[1] + qj[2] * qp[2] + qj[3] * qp[3];
            const double sign = dot < 0.0 ? -1.0 : 1.0;
            double* out = &signedDualQuats[(p * b + j) * 8];
            for (int c = 0; c < 8; ++c)
                out[c] = sign * qj[c];
        }
    }
    const int* bones = cache.boneIndices();
    const double* weights = cache.weights();
    poseVertices(cache, rest, points, [&](int v, int first, int end, const OpenMesh::Vec3d& r) {
        const double* table = &signedDualQuats[static_cast<size_t>(cache.pivot(v)) * b * 8];
        // Written out so that the sums stay in registers.
        double q0 = 0.0, q1 = 0.0, q2 = 0.0, q3 = 0.0, q4 = 0.0, q5 = 0.0, q6 = 0.0, q7 = 0.0;
        for (int e = first; e < end; ++e) {
            const double w = weights[e];
            const double* bone = table + static_cast<size_t>(bones[e]) * 8;
            q0 += w * bone[0];
            q1 += w * bone[1];
            q2 += w * bone[2];
            q3 += w * bone[3];
            q4 += w * bone[4];
            q5 += w * bone[5];
            q6 += w * bone[6];
            q7 += w * bone[7];
        }
        double q[8] = { q0, q1, q2, q3, q4, q5, q6, q7 };
        const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        // Weights that cancel out leave no rotation: the identity.
        if (!(norm >= 1e-12))
            return r;
        const double s = 1.0 / norm;
        for (int c = 0; c < 8; ++c)
            q[c] *= s;
        const double along = q[0] * q[4] + q[1] * q[5] + q[2] * q[6] + q[3] * q[7];
        for (int c = 0; c < 4; ++c)
            q[4 + c] -= q[c] * along;
        // Translation: 2 × the vector part of dual × conj(real).
        const double tx = 2.0 * (-q[7] * q[0] + q[4] * q[3] - q[5] * q[2] + q[6] * q[1]);
        const double ty = 2.0 * (-q[7] * q[1] + q[5] * q[3] - q[6] * q[0] + q[4] * q[2]);
        const double tz = 2.0 * (-q[7] * q[2] + q[6] * q[3] - q[4] * q[1] + q[5] * q[0]);
        double m[9];
        rotationMatrix(q, m);
        return affine(m, r, tx, ty, tz);
    });
}

} // namespace

void Shape3d::deform(int type)
{
    // An unfinished set-up has no weights yet: posing would send every vertex to its rest place
    // at best, or nowhere.
    if (!isSkinned() || !skinningSetupFinished || mesh.n_vertices() == 0)
        return;
    if (!weightCache_)
        weightCache_.reset(new SkinningWeightCache);
    if (!weightCache_->fits(*this))
        weightCache_->rebuild(*this);

    std::vector<BoneMotion> motions;
    motions.reserve(weightCache_->bones().size());
    for (const TorSkeletonBone* bone : weightCache_->bones())
        motions.push_back(motionOf(bone));

    const OpenMesh::Vec3d* rest = &mesh.property(restPositionHandle, TriMesh::VertexHandle(0));
    OpenMesh::Vec3d* points = &mesh.point(TriMesh::VertexHandle(0));
    if (type == 2)
        dualQuaternionBlend(*weightCache_, motions, rest, points);
    else
        linearBlend(*weightCache_, motions, rest, points);

    if (mesh.has_face_normals())
        mesh.update_face_normals();
    if (mesh.has_vertex_normals())
        mesh.update_vertex_normals();
}
