// The shape element reader (Shape3d::initFromDOMElement, with the skeleton element inside it).
//
// The whole ".shape" file (the "ShapeView" root with its frames around this element) gets a
// target of its own beside this one, ShapeFile_fuzz.cpp, once its reader is in the program: seeds
// from saved shape views, and the same checks on the shape view it reads into.

#include "FuzzTarget.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "TorSkeletonBone.h"

#include <QDomDocument>
#include <cmath>
#include <memory>

namespace
{

QByteArray written(const Shape3d& shape)
{
    QDomDocument document;
    document.appendChild(shape.domElement(document));
    return document.toByteArray(1);
}

bool finite(const OpenMesh::Vec3d& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// What every shape the reader takes must be: finite points, weights that are finite, at least 0
// and name bones of its own skeleton, every face of the file in the mesh, bones between its joints.
void checkReadShape(const Shape3d& shape, const QDomElement& element)
{
    const TriMesh& mesh = shape.mesh;
    for (TriMesh::VertexHandle vh : mesh.vertices()) {
        fuzzCheck(finite(mesh.point(vh)) && finite(mesh.property(shape.restPositionHandle, vh)),
            "a read point is not finite");
        const double positionWeight = mesh.property(shape.positionWeightHandle, vh);
        fuzzCheck(std::isfinite(positionWeight) && positionWeight >= 0.0, "a read positional weight is bad");
        for (const auto& entry : mesh.property(shape.skinningWeightsHandle, vh)) {
            fuzzCheck(shape.skeleton.bones.count(entry.first) == 1, "a read weight names a foreign bone");
            fuzzCheck(std::isfinite(entry.second) && entry.second >= 0.0, "a read skinning weight is bad");
        }
    }
    const int faces = element.firstChildElement("Mesh").elementsByTagName("Face").size();
    fuzzCheck(static_cast<int>(mesh.n_faces()) == faces, "a face of the file was left out");
    for (const TorSkeletonBone* bone : shape.skeleton.bones)
        fuzzCheck(
            shape.skeleton.joints.count(bone->joint0) == 1 && shape.skeleton.joints.count(bone->joint1) == 1,
            "a read bone ends outside the skeleton");
    fuzzCheck(shape.skeleton.bones.size() < shape.skeleton.joints.size() || shape.skeleton.bones.empty(),
        "the read bones close a cycle");
}

std::unique_ptr<Shape3d> freshTarget()
{
    // The shape the file is read over: posed-looking numbers, skinned, of another size than the seeds.
    TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, 3, 4, 2.0, 0.25);
    tube.shape->sscale = 1.0 / 3.0;
    return std::move(tube.shape);
}

} // namespace

std::vector<QByteArray> fuzzSeeds()
{
    std::vector<QByteArray> seeds;
    for (SkinState state : { SkinState::SkinnedFinished, SkinState::NotSkinned })
        seeds.push_back(written(*makeCappedTube(state, 2, 3).shape));
    seeds.push_back(written(*makeSpherePart(1.5)));
    std::unique_ptr<Shape3d> star = makeSpherePart();
    buildStarSkeleton(star->skeleton);
    seeds.push_back(written(*star));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<Shape3d> target = freshTarget();
    QDomDocument document;
    if (!document.setContent(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)))) {
        noteFuzzOutcome(false);
        return 0;
    }
    const QDomElement element = document.documentElement();
    const QByteArray before = written(*target);
    const bool accepted = target->initFromDOMElement(element);
    noteFuzzOutcome(accepted);
    if (!accepted) {
        fuzzCheck(written(*target) == before, "a refused shape element changed the shape");
        return 0;
    }
    checkReadShape(*target, element);
    // Written again, the shape reads back with the same counts.
    const QByteArray after = written(*target);
    QDomDocument again;
    fuzzCheck(again.setContent(after), "a read shape writes unparsable XML");
    Shape3d copy;
    fuzzCheck(copy.initFromDOMElement(again.documentElement()), "a read shape is refused once written");
    fuzzCheck(copy.mesh.n_vertices() == target->mesh.n_vertices()
            && copy.mesh.n_faces() == target->mesh.n_faces()
            && copy.skeleton.bones.size() == target->skeleton.bones.size(),
        "a read shape changes when written and read again");
    target = freshTarget();
    return 0;
}
