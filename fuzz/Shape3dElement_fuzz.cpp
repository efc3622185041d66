// The shape element reader (Shape3d::initFromDOMElement, with the skeleton element inside it).
//
// The whole ".shape" file, the "ShapeView" root with its frames around this element, has a target
// of its own beside this one (ShapeFile_fuzz.cpp).

#include "FuzzTarget.h"
#include "ShapeReaderCheck.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"

#include <QDomDocument>
#include <memory>

namespace
{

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
        seeds.push_back(writtenShape(*makeCappedTube(state, 2, 3).shape));
    seeds.push_back(writtenShape(*makeSpherePart(1.5)));
    std::unique_ptr<Shape3d> star = makeSpherePart();
    buildStarSkeleton(star->skeleton);
    seeds.push_back(writtenShape(*star));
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
    const QByteArray before = writtenShape(*target);
    const bool accepted = target->initFromDOMElement(element);
    noteFuzzOutcome(accepted);
    if (!accepted) {
        fuzzCheck(writtenShape(*target) == before, "a refused shape element changed the shape");
        return 0;
    }
    checkReadShape(*target, element);
    target = freshTarget();
    return 0;
}
