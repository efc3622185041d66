#pragma once

// The settings form's part-generation values, read once when a part build starts, so that the
// whole build (limb rings, junction strips, caps and the sphere) sees one set of values even if
// the form changes meanwhile.
struct PartBuildSettings {
    // "Spacing between rings": target distance between rings and between ring vertices (> 0).
    double ringSpacing = 15.0;
    // "Distance for tangent c": reach of the tangent estimate of the tangent cross sections.
    double distForTan = 10.0;
    // "a/b": in-plane over out-of-plane semi-axis of a ring. Never 0 here: the form allows 0, which
    // would make the rings infinitely thick, so it is raised to kMinAperb.
    double aperb = 1.0;
    // "Use chords for cross sections": ring cross sections from the branch's chords (else from
    // local tangents).
    bool chordSections = true;
    // "GridMesh ends": free limb ends are closed by grid patches instead of a tip vertex.
    bool gridMeshEnd = false;
    // "Automatic skinning": the part keeps its skinning set-up for the first skinning solve.
    bool autoSkin = true;

    // The smallest a/b a build uses (the form's smallest step above 0).
    static constexpr double kMinAperb = 0.01;

    // The current values of the process-wide settings form (which must exist).
    static PartBuildSettings fromForm();
};
