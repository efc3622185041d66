// The ".shape" file reader: the "ShapeView" root with its "Shape3d" element and the two frames
// (ShapeView::initFromDOMElement, as a load reads a file into a new shape view).

#include "FrameElement.h"
#include "FuzzTarget.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "ShapeReaderCheck.h"
#include "ShapeView.h"

#include <QDomDocument>
#include <QGLViewer/manipulatedFrame.h>
#include <cmath>
#include <memory>

namespace
{

using qglviewer::Quaternion;
using qglviewer::Vec;

// Builds a complete file in memory so that seeds and target need no files on disk. The `centre`
// argument is stored negated, as the translation of the final frame with no rotation: a centre of
// (0, 0, 1.5) becomes a translation of -1.5 along z.
QByteArray shapeFile(const Shape3d& shape, const Vec& position, const Quaternion& orientation, const Vec& centre)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("ShapeView"));
    root.appendChild(shape.domElement(document));
    qglviewer::ManipulatedFrame frame;
    frame.setTranslationAndRotation(position, orientation);
    root.appendChild(manipulatedFrameDomElement(QStringLiteral("frame"), frame, document));
    root.appendChild(frameDomElement(QStringLiteral("final_frame"), -centre, Quaternion(), document));
    document.appendChild(root);
    return document.toByteArray(1);
}

// Everything a shape view holds from a file, as its save writes it.
QByteArray written(const ShapeView& view)
{
    QDomDocument document;
    document.appendChild(view.domElement(document));
    return document.toByteArray(1);
}

bool finite(const Vec& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A NaN or infinite component fails here too, because the comparison with 1e-9 is then false, so
// no separate finiteness test is needed for rotations.
bool unit(const Quaternion& q)
{
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return std::fabs(norm - 1.0) < 1e-9;
}

// The view a file is read over: another shape and placement than the seeds'.
std::unique_ptr<ShapeView> freshTarget()
{
    TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, 3, 4, 2.0, 0.25);
    QDomDocument document;
    document.setContent(shapeFile(*tube.shape, Vec(3.0, -2.0, 7.0), Quaternion(Vec(0.0, 1.0, 0.0), 0.3), Vec(1.0, 0.0, 0.0)));
    bool read = false;
    std::unique_ptr<ShapeView> view(new ShapeView(nullptr, document.documentElement(), &read));
    // Checked at once, because with a target that failed to load, the before and after comparisons
    // would mean nothing.
    fuzzCheck(read, "the fuzz target's own shape file is refused");
    return view;
}

} // namespace

// Three files that differ in skin state, skeleton and placement: a half turn about x, a default
// placement, and a turn about a slanted axis.
std::vector<QByteArray> fuzzSeeds()
{
    std::vector<QByteArray> seeds;
    seeds.push_back(shapeFile(*makeCappedTube(SkinState::SkinnedFinished, 2, 3).shape, Vec(120.0, -40.0, 600.0),
        Quaternion(Vec(1.0, 0.0, 0.0), M_PI), Vec(0.5, 0.0, 0.0)));
    seeds.push_back(shapeFile(*makeCappedTube(SkinState::NotSkinned, 2, 3).shape, Vec(), Quaternion(), Vec()));
    std::unique_ptr<Shape3d> star = makeSpherePart();
    buildStarSkeleton(star->skeleton);
    seeds.push_back(shapeFile(*star, Vec(-5.0, 5.0, 0.0), Quaternion(Vec(0.3, 0.4, 0.5), 1.0), Vec(0.0, 0.0, 1.5)));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Kept between calls to save rebuilding it for each input. That is sound only because a
    // refused file must leave it unchanged and an accepted one has it replaced below.
    static std::unique_ptr<ShapeView> target = freshTarget();
    QDomDocument document;
    if (!document.setContent(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)))) {
        noteFuzzOutcome(false);
        return 0;
    }
    const QDomElement element = document.documentElement();
    // Taken before the read, since the reader works on the target in place and nothing else
    // records its earlier state.
    const QByteArray before = written(*target);
    const bool accepted = target->initFromDOMElement(element);
    noteFuzzOutcome(accepted);
    if (!accepted) {
        fuzzCheck(written(*target) == before, "a refused shape file changed the shape view");
        return 0;
    }
    // Only the shape child goes to the shared check; the two frames are checked here.
    checkReadShape(*target->shape, element.firstChildElement(QStringLiteral("Shape3d")));
    fuzzCheck(finite(target->frame.position()) && unit(target->frame.orientation()), "a read frame is not a placement");
    fuzzCheck(finite(target->final_frame.translation()) && unit(target->final_frame.rotation()),
        "a read final frame is not a placement");
    // Compares addresses, so a final frame attached to an equal frame of another view would still
    // fail.
    fuzzCheck(target->final_frame.referenceFrame() == &target->frame, "the final frame left its shape view's frame");
    // A fresh target keeps an accepted input from influencing the next one, so a saved failing
    // input can be replayed alone.
    target = freshTarget();
    return 0;
}
