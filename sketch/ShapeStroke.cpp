#include "ShapeStroke.h"

#include "SettingsForm.h"
#include "SketchedShape.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>

using qglviewer::Vec;

namespace
{

// 2D crossing of the segments p0-p1 and q0-q1 in single precision; ends count as hits, parallel
// segments never cross. On a hit, *out is the crossing on p0-p1.
bool segmentIntersection2d(Vec p0, Vec p1, Vec q0, Vec q1, Vec* out)
{
    const float dpx = float(p1.x) - float(p0.x), dpy = float(p1.y) - float(p0.y);
    const float dqx = float(q1.x) - float(q0.x), dqy = float(q1.y) - float(q0.y);
    const float den = dqy * dpx - dqx * dpy;
    if (std::fabs(den) <= 1e-9f)
        return false;
    const float ox = float(q0.x) - float(p0.x), oy = float(q0.y) - float(p0.y);
    const float s = (dqy * ox - dqx * oy) / den;
    const float u = (dpy * ox - dpx * oy) / den;
    if (s < 0.0f || s > 1.0f || u < 0.0f || u > 1.0f)
        return false;
    *out = Vec(float(p0.x) + s * dpx, float(p0.y) + s * dpy, float(p0.z) + s * (float(p1.z) - float(p0.z)));
    return true;
}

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
