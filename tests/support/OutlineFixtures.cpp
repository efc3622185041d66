#include "OutlineFixtures.h"

#include <algorithm>
#include <cmath>

namespace OutlineFixtures
{

namespace
{

const double pi = 3.14159265358979323846;

struct Point2 {
    double x;
    double y;
};

// A tiny offset per point index, the same in every run.
Point2 offset(int i)
{
    const double amplitude = 0.05;
    return { amplitude * std::sin(i * 12.9898 + 0.7), amplitude * std::cos(i * 78.233 + 0.3) };
}

std::vector<qglviewer::Vec> perturbed(const std::vector<Point2>& points)
{
    std::vector<qglviewer::Vec> result;
    result.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const Point2 d = offset(static_cast<int>(i));
        result.emplace_back(points[i].x + d.x, points[i].y + d.y, 0.0);
    }
    return result;
}

// Points `spacing` apart along the closed polyline through `corners`, starting at the first.
std::vector<Point2> resampleClosed(const std::vector<Point2>& corners, double spacing)
{
    std::vector<Point2> result;
    const size_t n = corners.size();
    double total = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Point2& a = corners[i];
        const Point2& b = corners[(i + 1) % n];
        total += std::hypot(b.x - a.x, b.y - a.y);
    }
    const int count = std::max(3, static_cast<int>(std::lround(total / spacing)));
    const double step = total / count;
    double along = 0.0; // distance of corners[i] from the start
    size_t i = 0;
    for (int k = 0; k < count; ++k) {
        const double target = k * step;
        while (true) {
            const Point2& a = corners[i];
            const Point2& b = corners[(i + 1) % n];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            if (target <= along + length || i + 1 == n) {
                const double t = length > 0.0 ? (target - along) / length : 0.0;
                result.push_back({ a.x + t * (b.x - a.x), a.y + t * (b.y - a.y) });
                break;
            }
            along += length;
            ++i;
        }
    }
    return result;
}

void appendArc(std::vector<Point2>& corners, Point2 centre, double radius, double from, double to)
{
    const int segments = 48;
    for (int s = 0; s <= segments; ++s) {
        const double angle = from + (to - from) * s / segments;
        corners.push_back({ centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle) });
    }
}

} // namespace

std::vector<qglviewer::Vec> ellipse(double a, double b, int count, double cx, double cy)
{
    std::vector<Point2> points;
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * pi * i / count;
        points.push_back({ cx + a * std::cos(angle), cy + b * std::sin(angle) });
    }
    return perturbed(points);
}

std::vector<qglviewer::Vec> rectangle(double width, double height, double spacing, double x, double y)
{
    return perturbed(resampleClosed(
        { { x, y }, { x + width, y }, { x + width, y + height }, { x, y + height } }, spacing));
}

std::vector<qglviewer::Vec> armedOutline(
    const std::vector<Arm>& unsortedArms, double spacing, double cx, double cy)
{
    std::vector<Arm> arms = unsortedArms;
    std::sort(arms.begin(), arms.end(), [](const Arm& l, const Arm& r) { return l.angle < r.angle; });
    const size_t n = arms.size();
    // The corner between arm k's left side and arm k + 1's right side.
    auto innerCorner = [&](size_t k) {
        const Arm& left = arms[k];
        const Arm& right = arms[(k + 1) % n];
        const double v1x = -std::sin(left.angle), v1y = std::cos(left.angle);
        const double v2x = -std::sin(right.angle), v2y = std::cos(right.angle);
        const double r1 = left.halfWidth, r2 = -right.halfWidth;
        const double det = v1x * v2y - v1y * v2x;
        return Point2 { cx + (r1 * v2y - r2 * v1y) / det, cy + (v1x * r2 - v2x * r1) / det };
    };
    std::vector<Point2> corners;
    for (size_t k = 0; k < n; ++k) {
        const Arm& arm = arms[k];
        corners.push_back(innerCorner((k + n - 1) % n));
        const Point2 tip { cx + arm.length * std::cos(arm.angle), cy + arm.length * std::sin(arm.angle) };
        appendArc(corners, tip, arm.halfWidth, arm.angle - pi / 2.0, arm.angle + pi / 2.0);
    }
    return perturbed(resampleClosed(corners, spacing));
}

std::vector<qglviewer::Vec> star(double length0, double length1, double length2)
{
    return armedOutline({ { pi / 2.0, length0, 20.0 }, { pi / 2.0 + 2.0 * pi / 3.0, length1, 20.0 },
        { pi / 2.0 + 4.0 * pi / 3.0, length2, 20.0 } });
}

std::vector<qglviewer::Vec> threeArmedStar(double length)
{
    return star(length, length, length);
}

std::vector<qglviewer::Vec> rectangleWithBump(double bumpHeight)
{
    const double x = 250.0, y = 270.0, width = 300.0, height = 60.0;
    std::vector<Point2> corners { { x, y }, { x + width, y }, { x + width, y + height } };
    // The bump, from right to left along the top side.
    const double middle = x + width / 2.0, halfBase = 6.0;
    corners.push_back({ middle + halfBase, y + height });
    for (int s = 1; s < 12; ++s) {
        const double angle = pi * s / 12.0;
        corners.push_back({ middle + halfBase * std::cos(angle), y + height + bumpHeight * std::sin(angle) });
    }
    corners.push_back({ middle - halfBase, y + height });
    corners.push_back({ x, y + height });
    return perturbed(resampleClosed(corners, 3.0));
}

std::vector<qglviewer::Vec> humanoid()
{
    const double degree = pi / 180.0;
    return armedOutline(
        { { 90.0 * degree, 70.0, 28.0 }, { 10.0 * degree, 150.0, 14.0 }, { 170.0 * degree, 150.0, 14.0 },
            { 250.0 * degree, 170.0, 18.0 }, { 290.0 * degree, 170.0, 18.0 } },
        5.0, 400.0, 300.0);
}

std::vector<qglviewer::Vec> reversed(std::vector<qglviewer::Vec> points)
{
    std::reverse(points.begin(), points.end());
    return points;
}

} // namespace OutlineFixtures
