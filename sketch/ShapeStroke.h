#pragma once

#include "BasicStroke.h"

class SketchedShape;

// A stroke meant to become a closed outline. It keeps track of whether its closing segment (last
// point back to the first) crosses it, draws that segment while it does not, and closes itself
// into an outline for the sketched-shape code.
class ShapeStroke : public BasicStroke
{
public:
    // An empty stroke whose closing segment counts as crossing until the first test.
    explicit ShapeStroke(SketchViewer* viewer);

    // BasicStroke::addPoint, then the closing test (also when nothing was added).
    void addPoint(const qglviewer::Vec& p) override;
    // The stroke, and while the closing segment is clear of it, that segment in a lighter red.
    void draw() override;

    // Whether the segment from point i to point j crosses a stroke segment that touches neither i
    // nor j (2D test, ends count). Updates closingCrosses to the result; a stroke of fewer than
    // two points crosses nothing.
    bool segmentCrosses(int i, int j);

    // Turns the stroke into a closed outline: fills the gap between the last and the first point
    // at about the mean spacing, smooths the seam, and sets step to 1 / (count + 1). Refuses
    // (false, nothing changed, no message) a stroke of no more points than the form's fairing
    // count and one whose closing segment crosses it.
    bool closeOutline();

    // A new shape of this stroke's view and a copy of its points; the caller owns it.
    SketchedShape* createSketchedShape() const;

    // True while the closing segment crosses the stroke, as last tested; true after construction
    // and left alone by clear().
    bool closingCrosses = true;

private:
    // Averages each point with its neighbours around the seam of a closed outline; `filled` is
    // the number of points just appended to close the gap.
    void smoothSeam(int filled);
};
