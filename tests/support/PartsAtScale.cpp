/*
 * Makes benchmark outlines at a chosen scale, analyses them and builds parts from them. An
 * outline's points go through analysed(), and the sketch it returns goes on to the mesh build. The
 * ring spacing is passed through the process-wide settings form, not as an argument, so part() and
 * ringSpacingFor() set the spin box, build, and put the earlier value back before they return.
 */
#include "PartsAtScale.h"

#include "OutlineFixtures.h"
#include "PartMeshBuilder.h"
#include "SettingsForm.h"
#include "Shape3d.h"
#include "SketchedShape.h"

#include <QDoubleSpinBox>

#include <cmath>
#include <map>
#include <tuple>

namespace PartsAtScale
{

namespace
{

const double pi = 3.14159265358979323846;

std::vector<qglviewer::Vec> ellipse(double s)
{
    const double a = 150.0 * s;
    const double b = 40.0 * s;
    // Ramanujan's perimeter, for points about 5 apart.
    const double perimeter = pi * (3.0 * (a + b) - std::sqrt((3.0 * a + b) * (a + 3.0 * b)));
    // At scale 1 the perimeter is about 648, which gives 130 points.
    return OutlineFixtures::ellipse(a, b, static_cast<int>(std::lround(perimeter / 5.0)));
}

std::vector<qglviewer::Vec> star(int arms, double s)
{
    std::vector<OutlineFixtures::Arm> list;
    // The arms are spread evenly from 90 degrees on: three arms stand at 90, 210 and 330.
    for (int k = 0; k < arms; ++k)
        list.push_back({ pi / 2.0 + k * 2.0 * pi / arms, 140.0 * s, 20.0 * s });
    return OutlineFixtures::armedOutline(list, 5.0);
}

// Leaves the form at the given spacing, so the caller has to restore it. A refused build counts as
// 0 vertices.
size_t partVertices(SketchedShape* sketch, double spacing)
{
    settingsForm->ringSpacingSpinBox->setValue(spacing);
    std::unique_ptr<Shape3d> part(generatePartMesh(sketch));
    return part ? part->mesh.n_vertices() : 0;
}

} // namespace

const char* outlineName(Outline kind)
{
    switch (kind) {
    case Ellipse:
        return "ellipse";
    case ThreeArmedStar:
        return "three-armed star";
    case FiveArmedStar:
        return "five-armed star";
    case Humanoid:
        break;
    }
    return "humanoid";
}

std::vector<qglviewer::Vec> outline(Outline kind, double scale)
{
    switch (kind) {
    case Ellipse:
        return ellipse(scale);
    case ThreeArmedStar:
        return star(3, scale);
    case FiveArmedStar:
        return star(5, scale);
    case Humanoid:
        break;
    }
    return OutlineFixtures::humanoid(scale);
}

std::unique_ptr<SketchedShape> analysed(const std::vector<qglviewer::Vec>& points, bool fit)
{
    std::unique_ptr<SketchedShape> sketch(new SketchedShape(nullptr, points));
    // Each step runs only if the one before succeeded. The sketch is returned even after a
    // refusal, so a non-null result does not mean the analysis worked.
    if (sketch->triangulatePolygon() && sketch->pruneTriangulation() && !sketch->singleJunction) {
        sketch->extractBranches();
        if (fit)
            sketch->fitCylinders(0);
    }
    return sketch;
}

std::unique_ptr<Shape3d> part(Outline kind, double scale, double ringSpacing)
{
    QDoubleSpinBox* spacing = settingsForm->ringSpacingSpinBox;
    const double previous = spacing->value();
    spacing->setValue(ringSpacing);
    std::unique_ptr<SketchedShape> sketch = analysed(outline(kind, scale), true);
    std::unique_ptr<Shape3d> built;
    if (sketch->valid && !sketch->singleJunction)
        built.reset(sketch->buildShape3d());
    spacing->setValue(previous);
    return built;
}

const double humanoidRingSpacings[4] = { 5.86, 3.54, 2.61, 1.65 };

double ringSpacingFor(Outline kind, double scale, int vertices)
{
    static std::map<std::tuple<int, double, int>, double> found;
    const auto key = std::make_tuple(static_cast<int>(kind), scale, vertices);
    const auto known = found.find(key);
    if (known != found.end())
        return known->second;
    // One analysed sketch serves all rounds; only the spacing changes between builds.
    std::unique_ptr<SketchedShape> sketch = analysed(outline(kind, scale), true);
    const double defaultSpacing = settingsForm->ringSpacingSpinBox->value();
    double spacing = defaultSpacing;
    for (int round = 0; round < 4; ++round) {
        const size_t made = partVertices(sketch.get(), spacing);
        // Without a count there is no ratio to correct by, so the last spacing is kept and cached.
        if (made == 0)
            break;
        // 8000 vertices at spacing 3 against a wanted 2000 give 3 * sqrt(4) = 6.
        spacing = std::round(100.0 * spacing * std::sqrt(static_cast<double>(made) / vertices)) / 100.0;
    }
    settingsForm->ringSpacingSpinBox->setValue(defaultSpacing);
    found[key] = spacing;
    return spacing;
}

} // namespace PartsAtScale
