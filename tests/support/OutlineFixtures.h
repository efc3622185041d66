#pragma once

#include <QGLViewer/vec.h>
#include <vector>

// Closed outlines as the 2D sketch view records them (widget pixels, z = 0, closing edge implied),
// evenly spaced along the outline. Every point is moved by a tiny deterministic offset, so that no
// four points are cocircular: a regular sampling has several equally valid Delaunay answers, and
// the fixtures must have exactly one.
namespace OutlineFixtures
{

// An arm of an armed outline: a straight limb with a round tip, leaving the centre at `angle`
// (radians) to its tip centre at `length`, `halfWidth` wide on either side.
struct Arm {
    double angle;
    double length;
    double halfWidth;
};

// An ellipse of half axes a (along x) and b round (cx, cy), `count` points.
std::vector<qglviewer::Vec> ellipse(
    double a = 150.0, double b = 40.0, int count = 120, double cx = 400.0, double cy = 300.0);

// An axis-aligned rectangle `width` by `height` with its lower left corner at (x, y), points
// `spacing` apart.
std::vector<qglviewer::Vec> rectangle(
    double width = 200.0, double height = 50.0, double spacing = 5.0, double x = 300.0, double y = 275.0);

// Arms round (cx, cy), in the order of their angles, joined where neighbouring arms' sides meet.
std::vector<qglviewer::Vec> armedOutline(
    const std::vector<Arm>& arms, double spacing = 5.0, double cx = 400.0, double cy = 300.0);

// Three arms 120 degrees apart, each `length` long and 20 wide on either side.
std::vector<qglviewer::Vec> threeArmedStar(double length = 140.0);

// A star whose arms have the given lengths (120 degrees apart, 20 wide on either side).
std::vector<qglviewer::Vec> star(double length0, double length1, double length2);

// A 300 by 60 rectangle with a small round bump (`bumpHeight` high, 12 wide) on the middle of its
// top side: a side branch too small to keep.
std::vector<qglviewer::Vec> rectangleWithBump(double bumpHeight = 4.0);

// A figure with a head, two arms and two legs round one body.
std::vector<qglviewer::Vec> humanoid();

// The same outline in the opposite direction.
std::vector<qglviewer::Vec> reversed(std::vector<qglviewer::Vec> points);

} // namespace OutlineFixtures
