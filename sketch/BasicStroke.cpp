#include "BasicStroke.h"

#include "GeometryHelpers.h"
#include "Precondition.h"
#include "SettingsForm.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>

using qglviewer::Vec;

namespace
{

// A sample that runs back along the last segment within this angle (0.1 degree) erases it.
constexpr float kRetraceAngle = 0.0017453292519943296f;

float floatNorm(const Vec& v)
{
    const float x = float(v.x), y = float(v.y), z = float(v.z);
    return std::sqrt(x * x + y * y + z * z);
}

bool isFinite(const Vec& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

bool samePoint(const Vec& a, const Vec& b)
{
    return (a - b).squaredNorm() < 1e-10;
}

BasicStroke::BasicStroke(SketchViewer* viewer)
    : viewer(viewer)
{
}

BasicStroke::~BasicStroke() = default;

void BasicStroke::begin(const Vec& p)
{
    points.clear();
    drawing = true;
    addPoint(p);
}

void BasicStroke::addPoint(const Vec& p)
{
    if (!drawing || !isFinite(p))
        return;
    if (pointCount() > 0 && samePoint(p, points.back()))
        return;
    if (pointCount() == 0) {
        points.push_back(p);
        return;
    }

    // The new piece is the cubic Hermite curve from the last point P0 to p, leaving P0 along the
    // last segment so that the stroke stays smooth where mouse moves meet.
    const Vec p0 = points.back();
    const Vec d = p - p0;
    const double length = d.norm();
    if (!std::isfinite(length))
        return;
    const Vec m1 = d / 3.0;
    Vec m0 = d / 3.0;
    if (numSegments() >= 1) {
        const Vec last = segment(numSegments() - 1);
        // Two equal last points give no direction: leave P0 towards p instead.
        if (!samePoint(last, Vec(0.0, 0.0, 0.0)))
            m0 = last * (length / 3.0 / last.norm());
    }
    const Vec a = 3.0 * d - 2.0 * m0 - m1;
    const Vec b = m0 + m1 - 2.0 * d;
    auto curve = [&](double t) { return p0 + t * (m0 + t * (a + t * b)); };
    auto derivative = [&](double t) { return m0 + t * (2.0 * a + 3.0 * t * b); };

    const double spacing = settingsForm->sketchStepSizeSpinBox->value();
    // Parameters in single precision; the first sample lies about half a spacing from P0, so a
    // move shorter than 1.5 spacings adds nothing and the next move is measured from P0 again.
    float t = float(0.5 * spacing / floatNorm(m0));
    while (t <= 1.0f) {
        const Vec q = curve(t);
        const float dt = float(0.5 * spacing / floatNorm(derivative(t)));
        bool append = true;
        if (numSegments() >= 1) {
            fairOlderPoints();
            retraceTowards(q);
            append = floatNorm(q - points.back()) >= spacing;
        }
        if (append) {
            points.push_back(q);
            cutLoop();
        }
        // Huge coordinates can make the step vanish below float resolution: stop rather than spin.
        if (!(t + dt > t))
            break;
        t += dt;
    }
}

void BasicStroke::fairOlderPoints()
{
    const int fairing = settingsForm->fairingSpinBox->value();
    const int n = pointCount();
    if (n - 1 <= fairing + 2)
        return;
    // In place and in order: each point uses the already smoothed one before it.
    for (int i = n - 3 - fairing; i <= n - 4; ++i)
        points[i] = (points[i - 1] + 2.0 * points[i] + points[i + 1]) / 4.0;
}

void BasicStroke::retraceTowards(const Vec& q)
{
    while (pointCount() >= 2) {
        const Vec v = segment(numSegments() - 1);
        const Vec w = q - points.back();
        const float backwards = std::atan2(float(-v.y), float(-v.x));
        const float towards = std::atan2(float(w.y), float(w.x));
        // No wrapping at 180 degrees: only a sample straight back erases.
        if (!(std::fabs(towards - backwards) < kRetraceAngle))
            return;
        points.pop_back();
    }
}

void BasicStroke::cutLoop()
{
    const int count = pointCount();
    if (count < 4)
        return;
    const Vec a = points[count - 2];
    const Vec b = points[count - 1];
    // Downwards, so that the earliest crossed segment is the last to cut and wins.
    for (int i = count - 3; i >= 1; --i) {
        Vec crossing;
        if (!segmentIntersection2d(a, b, points[i - 1], points[i], &crossing))
            continue;
        points.resize(i + 2);
        points[i] = crossing;
        points[i + 1] = b;
        // A crossing on an existing point would leave two equal neighbours, a segment without
        // direction for the next piece's tangent.
        if (samePoint(points[i], points[i - 1]) || samePoint(points[i], points[i + 1]))
            points.erase(points.begin() + i);
        if (samePoint(points[points.size() - 1], points[points.size() - 2]))
            points.pop_back();
    }
}

void BasicStroke::end()
{
    drawing = false;
}

void BasicStroke::clear()
{
    drawing = false;
    points.clear();
}

void BasicStroke::beginTranslucentLines(float red, float green, float blue)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(5.0f);
    glColor4f(red, green, blue, 0.7f);
}

void BasicStroke::endTranslucentLines()
{
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
    glPopAttrib();
}

void BasicStroke::draw()
{
    beginTranslucentLines(0.8f, 0.0f, 0.0f);
    glBegin(GL_LINE_STRIP);
    for (const Vec& p : points)
        glVertex2d(p.x, p.y);
    glEnd();
    endTranslucentLines();
}

int BasicStroke::pointCount() const
{
    return int(points.size());
}

int BasicStroke::numSegments() const
{
    return pointCount() - 1;
}

Vec BasicStroke::point(int i) const
{
    VANDREL_PRECONDITION(i >= 0 && i < pointCount());
    return points[i];
}

Vec BasicStroke::segment(int i) const
{
    VANDREL_PRECONDITION(i >= 0 && i < numSegments());
    return points[i + 1] - points[i];
}

Vec BasicStroke::pointAt(float t) const
{
    VANDREL_PRECONDITION(!points.empty() && step > 0.0f);
    const int count = pointCount();
    // Far outside the stroke every index falls back to 0 anyway; the clamp keeps the conversion
    // to int defined.
    const int b = int(std::max(-2.0f, std::min(t / step, float(count + 2))));
    auto index = [count](int i) { return (i < 0 || i > count - 1) ? 0 : i; };
    const float local = (t - float(b) * step) / step;
    return catmullRom(
        local, points[index(b - 1)], points[index(b)], points[index(b + 1)], points[index(b + 2)]);
}

void BasicStroke::resample(int n)
{
    if (points.empty())
        return;
    std::vector<Vec> resampled { points.front() };
    for (int i = 1; i < n; ++i)
        resampled.push_back(pointAt(float(i) / float(n)));
    points = std::move(resampled);
}
