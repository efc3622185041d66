#pragma once

#include <array>
#include <string>
#include <vector>

// Constrained triangulation of a closed outline with no added points: the triangles of the region
// inside the outline, with the outline's points as their corners.
//
// `points` are the outline corners (x, y) in order; the outline closes from the last point back
// to the first. On success `triangles` holds n - 2 index triples into `points` (vertex i is point
// i), each counter-clockwise and rotated so that its smallest index comes first, the triples in
// ascending order: the same outline always gives the same triangles. Returns false, with
// `triangles` emptied, for fewer than three points, a non-finite coordinate, a repeated point,
// an outline that crosses, touches or overlaps itself, or one without area. Prints nothing.
bool triangulateOutline(
    const std::vector<std::array<double, 2>>& points, std::vector<std::array<int, 3>>& triangles);

// Why triangulateOutline refuses `points`, as the end of a sentence for the user ("it crosses
// itself between points 3-4 and 17-18"); empty when it accepts them. Points are numbered from 0,
// in outline order. Exact predicates decide, so the answer never contradicts the triangulation.
std::string outlineDefect(const std::vector<std::array<double, 2>>& points);
