#pragma once

// The Douglas-Peucker fitter family the 2D sketch view has chosen for fitting branches.
enum class FitterChoice { Simple, SimpleLinear, Linear };

// What the sketch code needs of the 2D sketch view that owns its strokes and outlines. The view
// implements it; strokes and sketched shapes keep a borrowed pointer (null for a cut stroke).
// The settings form itself is read through the process-wide settingsForm.
class SketchViewer
{
public:
    virtual ~SketchViewer() = default;

    // The view's exclusive fitter choice ("Linear", "Simple linear" or "Simple").
    virtual FitterChoice fitterChoice() const = 0;

    // Whether branches are simplified to a given number of pieces rather than to a tolerance.
    virtual bool simplifyToNum() const = 0;
};
