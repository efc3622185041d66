#include "SketchedShape.h"

#include <utility>

SketchedShape::SketchedShape(SketchViewer* viewer) : viewer(viewer) {}

SketchedShape::SketchedShape(SketchViewer* viewer, std::vector<qglviewer::Vec> points)
    : polygon(std::move(points)), viewer(viewer)
{
}

SketchedShape::~SketchedShape()
{
    delete mesh;
}
