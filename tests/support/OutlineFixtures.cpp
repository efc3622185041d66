/*
 * Generates closed 2D outlines that are the same in every run. Most shapes start as a corner
 * polygon, or as limbs whose union is traced on a grid, and are then walked at even spacing by
 * resampleClosed; the ellipse steps evenly in angle instead. Each generator ends in perturbed,
 * which shifts the points slightly and turns them into vectors with z = 0. The functions jittered,
 * rotated and reversed work on a finished outline and leave its number of points alone.
 */
#include "OutlineFixtures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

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
    // Neither coordinate moves by more than this. The offset depends on the index alone, so
    // inserting a point into an outline changes the offsets of all points after it.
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
    // Distance is measured along the polyline, so a corner appears in the result only when a
    // sample falls on it; other corners come out slightly cut off.
    std::vector<Point2> result;
    const size_t n = corners.size();
    double total = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Point2& a = corners[i];
        const Point2& b = corners[(i + 1) % n];
        total += std::hypot(b.x - a.x, b.y - a.y);
    }
    // Rounding the count first and then dividing the length by it keeps the gap even across the
    // closing edge. A 200 by 50 rectangle at spacing 5 gives 500 / 5 = 100 points; a length of 502
    // also gives 100, now 5.02 apart. Very short outlines still get three points.
    const int count = std::max(3, static_cast<int>(std::lround(total / spacing)));
    const double step = total / count;
    double along = 0.0; // distance of corners[i] from the start
    size_t i = 0;
    for (int k = 0; k < count; ++k) {
        // Targets grow with k, so `i` and `along` carry over from one sample to the next and only
        // move forwards.
        const double target = k * step;
        while (true) {
            const Point2& a = corners[i];
            const Point2& b = corners[(i + 1) % n];
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            // The last edge accepts any remaining target, so rounding in the summed lengths cannot
            // push `i` past the corners.
            if (target <= along + length || i + 1 == n) {
                // Repeated corners form an edge of length 0, for which its start point is used.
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
    // Both end angles are included, so the arc adds 49 corners. With `to` greater than `from` it
    // turns from +x towards +y.
    for (int s = 0; s <= segments; ++s) {
        const double angle = from + (to - from) * s / segments;
        corners.push_back({ centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle) });
    }
}

// The signed distance-like value of the union of the limbs at (x, y): negative inside. Each limb
// is measured from its nearest axis point, with the radius at that point.
double unionValue(const std::vector<Limb>& limbs, double x, double y)
{
    double value = 1e30;
    for (const Limb& limb : limbs) {
        const double dx = limb.x1 - limb.x0, dy = limb.y1 - limb.y0;
        const double length2 = dx * dx + dy * dy;
        // Projects the point on the axis; the clamp that follows gives the limb round ends. For a
        // limb from (0, 0) to (10, 0) with radii 4 and 2, the point (5, 6) has t = 0.5, distance 6
        // and radius 3, so its value is 3. A limb of zero length acts as a disc of radius r0.
        double t = length2 > 0.0 ? ((x - limb.x0) * dx + (y - limb.y0) * dy) / length2 : 0.0;
        t = std::min(1.0, std::max(0.0, t));
        const double d = std::hypot(x - (limb.x0 + t * dx), y - (limb.y0 + t * dy));
        value = std::min(value, d - (limb.r0 + t * (limb.r1 - limb.r0)));
    }
    return value;
}

// The longest closed contour of the union of the limbs, by marching squares on a fine grid.
std::vector<Point2> unionContour(const std::vector<Limb>& limbs)
{
    const double step = 0.5;
    double minX = 1e30, maxX = -1e30, minY = 1e30, maxY = -1e30;
    for (const Limb& limb : limbs) {
        // Two cells of margin beyond the larger radius keep the border nodes outside the union, so
        // contours close within the grid.
        const double r = std::max(limb.r0, limb.r1) + 2.0 * step;
        minX = std::min({ minX, limb.x0 - r, limb.x1 - r });
        maxX = std::max({ maxX, limb.x0 + r, limb.x1 + r });
        minY = std::min({ minY, limb.y0 - r, limb.y1 - r });
        maxY = std::max({ maxY, limb.y0 + r, limb.y1 + r });
    }
    const int w = static_cast<int>(std::ceil((maxX - minX) / step)) + 1;
    const int h = static_cast<int>(std::ceil((maxY - minY) / step)) + 1;
    std::vector<double> f(static_cast<size_t>(w) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            f[static_cast<size_t>(j) * w + i] = unionValue(limbs, minX + i * step, minY + j * step);
    auto value = [&](int i, int j) { return f[static_cast<size_t>(j) * w + i]; };

    // Crossing points live on grid edges: 2 k for the edge from node k to its right neighbour,
    // 2 k + 1 for the edge to the node above.
    std::map<long, Point2> points;
    // The crossings next to each crossing along the contour. A grid edge belongs to at most two
    // cells and each links it once, so following the links goes round a loop.
    std::map<long, std::vector<long>> links;
    auto crossing = [&](int i0, int j0, int i1, int j1, long id) {
        // Two neighbouring cells ask for the same edge; the shared id gives them one point, which
        // is what ties their contour pieces together.
        if (points.count(id) == 0) {
            const double f0 = value(i0, j0), f1 = value(i1, j1);
            // Called only where one end is negative and the other is not, so the divisor is never
            // zero. Values -1 and 3 put the crossing at t = 0.25.
            const double t = f0 / (f0 - f1);
            points[id] = { minX + (i0 + t * (i1 - i0)) * step, minY + (j0 + t * (j1 - j0)) * step };
        }
        return id;
    };
    auto link = [&](long a, long b) {
        links[a].push_back(b);
        links[b].push_back(a);
    };
    for (int j = 0; j + 1 < h; ++j) {
        for (int i = 0; i + 1 < w; ++i) {
            const long k = static_cast<long>(j) * w + i;
            const bool in00 = value(i, j) < 0.0, in10 = value(i + 1, j) < 0.0;
            const bool in11 = value(i + 1, j + 1) < 0.0, in01 = value(i, j + 1) < 0.0;
            std::vector<long> cut; // bottom, right, top, left, where the sides differ
            long bottom = -1, right = -1, top = -1, left = -1;
            // Each id comes from the edge's left or lower node, so neighbouring cells agree on it:
            // the right side of cell k = 7 is 2 * 8 + 1 = 17, and so is the left side of cell 8.
            if (in00 != in10)
                bottom = crossing(i, j, i + 1, j, 2 * k);
            if (in10 != in11)
                right = crossing(i + 1, j, i + 1, j + 1, 2 * (k + 1) + 1);
            if (in01 != in11)
                top = crossing(i, j + 1, i + 1, j + 1, 2 * (k + w));
            if (in00 != in01)
                left = crossing(i, j, i, j + 1, 2 * k + 1);
            for (long id : { bottom, right, top, left })
                if (id >= 0)
                    cut.push_back(id);
            // Going round the four corners the sign changes an even number of times, so `cut`
            // holds 0, 2 or 4 ids.
            if (cut.size() == 2) {
                link(cut[0], cut[1]);
            } else if (cut.size() == 4) {
                // A saddle: the centre decides which pair of corners is joined.
                const double centre
                    = (value(i, j) + value(i + 1, j) + value(i + 1, j + 1) + value(i, j + 1)) / 4.0;
                // If the centre matches corner 00, corners 00 and 11 are joined through it and the
                // links cut off corners 10 and 01. Otherwise 00 and 11 are the ones cut off.
                if ((centre < 0.0) == in00) {
                    link(bottom, right);
                    link(top, left);
                } else {
                    link(bottom, left);
                    link(right, top);
                }
            }
        }
    }

    std::vector<Point2> best;
    std::map<long, bool> visited;
    for (const auto& start : links) {
        if (visited[start.first])
            continue;
        std::vector<Point2> loop;
        long previous = -1, at = start.first;
        while (!visited[at]) {
            visited[at] = true;
            loop.push_back(points[at]);
            const std::vector<long>& next = links[at];
            // Moves on to the neighbour the walk did not come from; the loop ends on meeting a
            // visited crossing.
            const long ahead = next[0] != previous ? next[0] : next[next.size() > 1 ? 1 : 0];
            previous = at;
            at = ahead;
        }
        // Size is counted in crossings. Shorter contours, such as a small hole or a limb lying
        // apart, are dropped, and of equal ones the first found stays.
        if (loop.size() > best.size())
            best = loop;
    }
    return best;
}

} // namespace

std::vector<qglviewer::Vec> ellipse(double a, double b, int count, double cx, double cy)
{
    std::vector<Point2> points;
    for (int i = 0; i < count; ++i) {
        // Equal angles do not give equal gaps: with a = 150, b = 40 and 120 points, neighbours are
        // about 2 apart at the ends of the long axis and about 8 apart on the flat sides.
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
    // innerCorner pairs each arm with the next, so they must be in angular order. Angles are
    // compared as given, without wrapping, so they should lie within one turn.
    std::sort(arms.begin(), arms.end(), [](const Arm& l, const Arm& r) { return l.angle < r.angle; });
    const size_t n = arms.size();
    // The corner between arm k's left side and arm k + 1's right side.
    auto innerCorner = [&](size_t k) {
        const Arm& left = arms[k];
        const Arm& right = arms[(k + 1) % n];
        const double v1x = -std::sin(left.angle), v1y = std::cos(left.angle);
        const double v2x = -std::sin(right.angle), v2y = std::cos(right.angle);
        // A side is the line of points whose dot product with the arm's left normal is +halfWidth
        // on the left and -halfWidth on the right. Cramer's rule intersects the two lines: arms at
        // 0 and 90 degrees, both of half width 20, meet at (20, 20) from the centre.
        const double r1 = left.halfWidth, r2 = -right.halfWidth;
        // Equals the sine of the angle from one arm to the next, so neighbouring arms must not
        // point in the same or in opposite directions.
        const double det = v1x * v2y - v1y * v2x;
        return Point2 { cx + (r1 * v2y - r2 * v1y) / det, cy + (v1x * r2 - v2x * r1) / det };
    };
    std::vector<Point2> corners;
    for (size_t k = 0; k < n; ++k) {
        const Arm& arm = arms[k];
        // The corner shared with the arm before, the last arm for k = 0. Adding n first keeps the
        // unsigned index from dropping below zero.
        corners.push_back(innerCorner((k + n - 1) % n));
        const Point2 tip { cx + arm.length * std::cos(arm.angle), cy + arm.length * std::sin(arm.angle) };
        // A half circle from the arm's right side over the tip to its left side; the straight
        // sides arise from joining it to the inner corners.
        appendArc(corners, tip, arm.halfWidth, arm.angle - pi / 2.0, arm.angle + pi / 2.0);
    }
    return perturbed(resampleClosed(corners, spacing));
}

std::vector<qglviewer::Vec> star(double length0, double length1, double length2)
{
    // The arms point at 90, 210 and 330 degrees.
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
    // Steps 1 to 11 leave out the arc's two ends, which are added on their own. Step 6 is the top,
    // at (400, 330 + bumpHeight).
    for (int s = 1; s < 12; ++s) {
        const double angle = pi * s / 12.0;
        corners.push_back({ middle + halfBase * std::cos(angle), y + height + bumpHeight * std::sin(angle) });
    }
    corners.push_back({ middle - halfBase, y + height });
    corners.push_back({ x, y + height });
    return perturbed(resampleClosed(corners, 3.0));
}

std::vector<qglviewer::Vec> humanoid(double s)
{
    const double degree = pi / 180.0;
    return armedOutline(
        { { 90.0 * degree, 70.0 * s, 28.0 * s }, { 10.0 * degree, 150.0 * s, 14.0 * s },
            { 170.0 * degree, 150.0 * s, 14.0 * s }, { 250.0 * degree, 170.0 * s, 18.0 * s },
            { 290.0 * degree, 170.0 * s, 18.0 * s } },
        5.0, 400.0, 300.0);
}

std::vector<qglviewer::Vec> figure(
    const std::vector<Limb>& limbs, double scale, double spacing, double cx, double cy)
{
    std::vector<Point2> contour = unionContour(limbs);
    // Scaling comes before resampling, so `spacing` holds in final pixels. The tracing grid is
    // scaled along: at scale 4 its 0.5 step spans 2 pixels.
    for (Point2& p : contour)
        p = { cx + scale * p.x, cy + scale * p.y };
    return perturbed(resampleClosed(contour, spacing));
}

std::vector<qglviewer::Vec> hand(double scale)
{
    // The second limb is the palm, and every other limb has an axis end inside it. One moved clear
    // of it would form a contour of its own, and only the longest contour is kept.
    return figure({ { 0, -115, 0, -50, 33, 40 }, { -15, -5, 15, -5, 52, 52 }, { -40, 40, -58, 130, 11, 9.5 },
                      { -13, 40, -16, 140, 11, 9.5 }, { 14, 40, 22, 132, 11, 9.5 },
                      { 41, 35, 64, 100, 10, 8.5 }, { -45, -20, -100, 40, 14, 11 } },
        scale);
}

std::vector<qglviewer::Vec> quadruped(double scale)
{
    return figure(
        { { -85, 0, 85, 5, 38, 40 }, { 80, 20, 125, 85, 20, 15 }, { 120, 90, 170, 75, 20, 13 },
            { -110, 15, -180, 45, 7, 4 }, { 70, -20, 75, -130, 13, 10 }, { 35, -20, 32, -130, 13, 10 },
            { -45, -20, -42, -130, 14, 10 }, { -78, -20, -82, -130, 14, 10 } },
        scale);
}

std::vector<qglviewer::Vec> starfish(double scale)
{
    // A limb of zero length: the disc from which the arms start.
    std::vector<Limb> limbs { { 0, 0, 0, 0, 30, 30 } };
    for (int k = 0; k < 5; ++k) {
        const double angle = pi / 2.0 + k * 2.0 * pi / 5.0;
        limbs.push_back({ 0, 0, 88 * std::cos(angle), 88 * std::sin(angle), 22, 7 });
    }
    return figure(limbs, scale);
}

std::vector<qglviewer::Vec> jittered(std::vector<qglviewer::Vec> points, double amplitude, unsigned seed)
{
    // The engine's sequence is fixed by the standard; the distributions are not.
    std::mt19937 engine(seed);
    // The engine yields 0 to 4294967295, mapped to -1 to 1. Drawing for x and y in separate
    // statements fixes which draw goes where.
    auto unit = [&] { return engine() / 4294967295.0 * 2.0 - 1.0; };
    for (qglviewer::Vec& p : points) {
        p.x += amplitude * unit();
        p.y += amplitude * unit();
    }
    return points;
}

std::vector<qglviewer::Vec> rotated(std::vector<qglviewer::Vec> points, double angle, double cx, double cy)
{
    const double c = std::cos(angle), s = std::sin(angle);
    for (qglviewer::Vec& p : points) {
        // Both differences are taken before `p` changes, as the new y still needs the old x.
        const double x = p.x - cx, y = p.y - cy;
        p.x = cx + c * x - s * y;
        p.y = cy + s * x + c * y;
    }
    return points;
}

std::vector<qglviewer::Vec> reversed(std::vector<qglviewer::Vec> points)
{
    std::reverse(points.begin(), points.end());
    return points;
}

} // namespace OutlineFixtures
