/*
 * Holds a shape that was just read to the rules the rest of the program relies on, then proves
 * that its written form can be read again. The mesh is checked first, then the skeleton, and last
 * comes a round trip through writtenShape into a new shape. Each rule goes through fuzzCheck, so
 * the first broken one ends the process.
 */
#include "ShapeReaderCheck.h"

#include "FuzzTarget.h"
#include "Shape3d.h"
#include "TorSkeletonBone.h"

#include <QDomDocument>
#include <cmath>

namespace
{

bool finite(const OpenMesh::Vec3d& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

} // namespace

QByteArray writtenShape(const Shape3d& shape)
{
    QDomDocument document;
    document.appendChild(shape.domElement(document));
    return document.toByteArray(1);
}

void checkReadShape(const Shape3d& shape, const QDomElement& element)
{
    const TriMesh& mesh = shape.mesh;
    for (TriMesh::VertexHandle vh : mesh.vertices()) {
        fuzzCheck(finite(mesh.point(vh)) && finite(mesh.property(shape.restPositionHandle, vh)),
            "a read point is not finite");
        const double positionWeight = mesh.property(shape.positionWeightHandle, vh);
        fuzzCheck(std::isfinite(positionWeight) && positionWeight >= 0.0, "a read positional weight is bad");
        for (const auto& entry : mesh.property(shape.skinningWeightsHandle, vh)) {
            // Bones are matched by pointer, so a weight left over from another skeleton is caught
            // even if its bone looks the same.
            fuzzCheck(shape.skeleton.bones.count(entry.first) == 1, "a read weight names a foreign bone");
            fuzzCheck(std::isfinite(entry.second) && entry.second >= 0.0, "a read skinning weight is bad");
        }
    }
    // Counted from the XML rather than the mesh, so a face the mesh refused to add shows up as a
    // difference.
    const int faces = element.firstChildElement("Mesh").elementsByTagName("Face").size();
    fuzzCheck(static_cast<int>(mesh.n_faces()) == faces, "a face of the file was left out");
    for (const TorSkeletonBone* bone : shape.skeleton.bones)
        fuzzCheck(
            shape.skeleton.joints.count(bone->joint0) == 1 && shape.skeleton.joints.count(bone->joint1) == 1,
            "a read bone ends outside the skeleton");
    // A tree of 3 joints has 2 bones, so 3 bones on 3 joints fail. The second test lets a skeleton
    // without bones or joints pass, as 0 < 0 is false.
    fuzzCheck(shape.skeleton.bones.size() < shape.skeleton.joints.size() || shape.skeleton.bones.empty(),
        "the read bones close a cycle");
    // Written again, the shape reads back with the same counts.
    const QByteArray after = writtenShape(shape);
    QDomDocument again;
    fuzzCheck(again.setContent(after), "a read shape writes unparsable XML");
    Shape3d copy;
    fuzzCheck(copy.initFromDOMElement(again.documentElement()), "a read shape is refused once written");
    fuzzCheck(copy.mesh.n_vertices() == shape.mesh.n_vertices()
            && copy.mesh.n_faces() == shape.mesh.n_faces()
            && copy.skeleton.bones.size() == shape.skeleton.bones.size(),
        "a read shape changes when written and read again");
}
