#include "ShapeStroke.h"

#include "GeometryHelpers.h"
#include "SettingsForm.h"
#include "SketchedShape.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>

using qglviewer::Vec;

namespace
{

float floatNorm(const Vec& v)
{
    const float x = float(v.x), y = float(v.y), z = float(v.z);
    return std::sqrt(x * x + y * y + z * z);
}

} // namespace

ShapeStroke::ShapeStroke(SketchViewer* viewer)
    : BasicStroke(viewer)
{
}

void ShapeStroke::addPoint(const Vec& p)
{
    BasicStroke::addPoint(p);
    segmentCrosses(pointCount() - 1, 0);
}

void ShapeStroke::draw()
{
    BasicStroke::draw();
    if (closingCrosses || pointCount() < 1)
        return;
    beginTranslucentLines(0.8f, 0.4f, 0.4f);
    glBegin(GL_LINES);
    glVertex2d(points.back().x, points.back().y);
    glVertex2d(points.front().x, points.front().y);
    glEnd();
    endTranslucentLines();
}

bool ShapeStroke::segmentCrosses(int i, int j)
{
    closingCrosses = true;
    const int count = pointCount();
    if (count >= 2) {
        for (int k = 0; k <= count - 2; ++k) {
            if (k == i || k == j || k + 1 == i || k + 1 == j)
                continue;
            Vec crossing;
            if (segmentIntersection2d(points[i], points[j], points[k], points[k + 1], &crossing))
                return true;
        }
    }
    closingCrosses = false;
    return false;
}

bool ShapeStroke::closeOutline()
{
    const int fairing = settingsForm->fairingSpinBox->value();
    if (pointCount() <= fairing || pointCount() < 1)
        return false;
    if (segmentCrosses(pointCount() - 1, 0))
        return false;

    // Fill the gap back to the first point with points at about the mean spacing.
    int filled = 0;
    const Vec first = points.front();
    const Vec last = points.back();
    const float gap = floatNorm(last - first);
    if (gap > 0.2f) {
        float total = 0.0f;
        for (int i = 0; i + 1 < pointCount(); ++i)
            total += floatNorm(points[i] - points[i + 1]);
        const float meanSpacing = total / float(pointCount());
        // The stroke runs from first to last, so total >= gap and filled < count.
        filled = std::max(0, int(gap / meanSpacing - 1.0f));
        if (filled >= 1) {
            const Vec direction = (first - last) / (first - last).norm();
            const float spacing = gap / float(filled);
            for (int k = 1; k <= filled; ++k)
                points.push_back(last + direction * (float(k) * spacing));
        }
    }
    smoothSeam(filled);
    step = 1.0f / float(pointCount() + 1);
    return true;
}

void ShapeStroke::smoothSeam(int filled)
{
    const int n = pointCount();
    const int passes = std::min(filled + 3, 8);
    for (int r = 1; r <= passes; ++r) {
        // Pass r covers the filled points, 2 + (r - 1) points before them and r points after the
        // seam. On an outline too short for that window both ends are taken round the outline,
        // so a pass stays within it, visits a point at most once and ends.
        const int start = (((n - filled - 2 - (r - 1)) % n) + n) % n;
        const int stop = r % n;
        for (int i = start; i != stop; i = (i + 1) % n) {
            const Vec& previous = points[(i + n - 1) % n];
            const Vec& next = points[(i + 1) % n];
            points[i] = (previous + 2.0 * points[i] + next) / 4.0;
        }
    }
}

SketchedShape* ShapeStroke::createSketchedShape() const
{
    return new SketchedShape(viewer, points);
}
