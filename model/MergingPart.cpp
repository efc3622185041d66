/*
 * Probes the map between two frames at four points to fill a matrix and an offset, which then
 * transform points without consulting the frames again.
 */
#include "MergingPart.h"

namespace
{

OpenMesh::Vec3d mapped(const qglviewer::Frame& from, const qglviewer::Frame& to, double x, double y, double z)
{
    // Out of `from` into world coordinates, then into `to`.
    const qglviewer::Vec p = to.coordinatesOf(from.inverseCoordinatesOf(qglviewer::Vec(x, y, z)));
    return OpenMesh::Vec3d(p.x, p.y, p.z);
}

} // namespace

PartTransform::PartTransform(const qglviewer::Frame& from, const qglviewer::Frame& to)
{
    // Frames are rigid: the images of the origin and of the unit axes give the whole map.
    translation_ = mapped(from, to, 0.0, 0.0, 0.0);
    for (int axis = 0; axis < 3; ++axis) {
        // The comparisons convert to 1.0 or 0.0, so axis 1 probes (0, 1, 0); subtracting the
        // offset leaves column `axis` of the rotation.
        const OpenMesh::Vec3d image = mapped(from, to, axis == 0, axis == 1, axis == 2) - translation_;
        for (int row = 0; row < 3; ++row)
            rotation_[row][axis] = image[row];
    }
}

OpenMesh::Vec3d PartTransform::operator()(const OpenMesh::Vec3d& p) const
{
    OpenMesh::Vec3d result = translation_;
    for (int row = 0; row < 3; ++row)
        result[row] += rotation_[row][0] * p[0] + rotation_[row][1] * p[1] + rotation_[row][2] * p[2];
    return result;
}
