/*
 * Runs the humanoid outline through the sketch steps, from triangulation to the 3D build, with the
 * shared form's ring spacing changed for the duration.
 */
#include "HumanoidParts.h"

#include "OutlineFixtures.h"
#include "SettingsForm.h"
#include "Shape3d.h"
#include "SketchedShape.h"

#include <QDoubleSpinBox>

// 2001, 4991, 10296 and 19861 vertices, 10 bones each.
const double humanoidRingSpacings[4] = { 5.86, 3.54, 2.61, 1.65 };

std::unique_ptr<Shape3d> humanoidPart(double ringSpacing)
{
    QDoubleSpinBox* spacing = settingsForm->ringSpacingSpinBox;
    const double previous = spacing->value();
    // A spin box clamps to its range and rounds to its decimals, so the effective spacing can
    // differ from the argument.
    spacing->setValue(ringSpacing);
    std::unique_ptr<Shape3d> part;
    SketchedShape sketch(nullptr, OutlineFixtures::humanoid());
    // On a failed step or a single junction `part` stays null, and the spacing is still restored
    // below.
    if (sketch.triangulatePolygon() && sketch.pruneTriangulation() && !sketch.singleJunction) {
        sketch.extractBranches();
        sketch.fitCylinders(0);
        part.reset(sketch.buildShape3d());
    }
    spacing->setValue(previous);
    return part;
}
