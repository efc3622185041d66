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

// A figure with a head, two arms and two legs round one body; its arms' lengths and widths
// scaled by `scale` (the points stay 5 apart).
std::vector<qglviewer::Vec> humanoid(double scale = 1.0);

// A limb of a figure: a round-ended tube along the segment from (x0, y0) to (x1, y1) whose radius
// changes evenly from r0 to r1. Figures are made of limbs at 1x, in pixels.
struct Limb {
    double x0, y0, x1, y1;
    double r0, r1;
};

// The outline of the union of the limbs, scaled by `scale` about (cx, cy) and sampled `spacing`
// apart, as the sketch view records a drawn outline at any size. Where limbs meet the outline
// has sharp inward corners.
std::vector<qglviewer::Vec> figure(const std::vector<Limb>& limbs, double scale = 1.0, double spacing = 5.0,
    double cx = 400.0, double cy = 300.0);

// A hand with a wrist, a palm, four fingers and a thumb, 300 px tall at scale 1.
std::vector<qglviewer::Vec> hand(double scale = 1.0);

// A four-legged animal with a neck, a head and a tail, 380 px long at scale 1.
std::vector<qglviewer::Vec> quadruped(double scale = 1.0);

// A starfish of five tapering arms, 200 px across at scale 1.
std::vector<qglviewer::Vec> starfish(double scale = 1.0);

// Every point moved by up to `amplitude` in x and in y, the same for the same seed.
std::vector<qglviewer::Vec> jittered(std::vector<qglviewer::Vec> points, double amplitude, unsigned seed);

// The outline turned by `angle` (radians) about (cx, cy).
std::vector<qglviewer::Vec> rotated(
    std::vector<qglviewer::Vec> points, double angle, double cx = 400.0, double cy = 300.0);

// The same outline in the opposite direction.
std::vector<qglviewer::Vec> reversed(std::vector<qglviewer::Vec> points);

} // namespace OutlineFixtures
