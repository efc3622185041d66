#pragma once

#include <QGLViewer/vec.h>
#include <vector>

class SketchViewer;

// Whether two stroke points are the same: squared distance below 1e-10.
bool samePoint(const qglviewer::Vec& a, const qglviewer::Vec& b);

// A polyline drawn with the mouse, in the pixel coordinates of the view that receives the events
// (callers pass z = 0; drawing uses x and y only). Points are kept at the form's step size
// (`sketchStepSizeSpinBox`); while drawing, the older points are smoothed (`fairingSpinBox`),
// moving back along the stroke erases it, and a new segment that crosses an earlier one cuts the
// loop away. Both settings are read at the moment of use through `settingsForm`.
// Owned by whoever creates it; deleted through the virtual destructor.
class BasicStroke
{
public:
    // An empty stroke, not drawing. `viewer` is the 2D sketch view the stroke belongs to, borrowed;
    // null for a cut stroke.
    explicit BasicStroke(SketchViewer* viewer);
    virtual ~BasicStroke();

    // Empties the stroke, starts drawing and adds p (through the virtual addPoint).
    virtual void begin(const qglviewer::Vec& p);
    // Grows the stroke towards p (the mouse position): samples a Hermite piece from the last point
    // to p at the step size. Ignored while not drawing, for a point equal to the last one, and for
    // a point that is not finite. May erase (retracing) or cut away (loop) earlier points.
    virtual void addPoint(const qglviewer::Vec& p);
    // Stops drawing; the points stay.
    virtual void end();
    // Draws the stroke as a translucent red line strip at z = 0 in the current GL context; leaves
    // the GL state as it found it.
    virtual void draw();
    virtual int pointCount() const;
    // pointCount() - 1: -1 for an empty stroke.
    virtual int numSegments() const;
    // A copy of point i, 0 <= i < pointCount().
    virtual qglviewer::Vec point(int i) const;
    // Point i+1 minus point i, 0 <= i < numSegments().
    virtual qglviewer::Vec segment(int i) const;
    // The uniform Catmull-Rom point at parameter t, where point b sits at t = b * step. The stroke
    // must not be empty.
    virtual qglviewer::Vec pointAt(float t) const;
    // Replaces the points by n points: the first point, then pointAt(i / n) for i = 1 .. n-1.
    // An empty stroke stays empty.
    virtual void resample(int n);

    // Stops drawing and empties the stroke.
    void clear();

    // True from begin() until end() or clear(); addPoint() ignores points while it is false.
    bool drawing = false;
    // The points in drawing order.
    std::vector<qglviewer::Vec> points;
    // Parameter length of one segment for pointAt(); closing an outline sets it to 1 / (count + 1).
    float step = 1.0f;
    // The 2D sketch view the stroke belongs to; borrowed, null for a cut stroke.
    SketchViewer* viewer = nullptr;

protected:
    // The line width and colour of draw(), shared with the closing segment of a shape stroke.
    static void beginTranslucentLines(float red, float green, float blue);
    static void endTranslucentLines();

private:
    // Smooths the older points, keeping the three newest (fairingSpinBox).
    void fairOlderPoints();
    // Drops the newest points while q runs straight back along the last segment.
    void retraceTowards(const qglviewer::Vec& q);
    // When the newest segment crosses an earlier one, keeps the stroke up to the earliest crossed
    // segment, then the crossing point and the newest point.
    void cutLoop();
};
