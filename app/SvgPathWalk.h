#pragma once

#include <QGLViewer/vec.h>
#include <QString>
#include <QStringList>
#include <vector>

// What one SVG path's data gives the import.
struct SvgPathWalk {
    // Every sub-path in order, from its moveto point on, as points (x, y, 0) in the file's own
    // coordinates, untransformed. Empty when the path was refused.
    std::vector<std::vector<qglviewer::Vec>> subPaths;
    // Why the whole path was refused ("a number that is not finite", ...); empty when it was read.
    QString refusal;
    // What the path holds that the walk does not read, each named once, in order of first
    // appearance: "the \"h\" command" and the like, and "tokens that are not numbers".
    QStringList unread;
};

// A sub-path that would pass this many points refuses its path.
extern const int kMaxSvgSubPathPoints;
// A coordinate beyond this magnitude refuses its path.
extern const double kMaxSvgCoordinate;

// Walks the "d" attribute of one path: the commands M, L, C and S (upper case absolute, lower
// case relative to the current point), each followed by one coordinate group and further groups
// while the next token starts like a number. A moveto starts a sub-path at its point; its
// further groups, and linetos, add points evenly `spacing` apart towards the end point (a segment
// shorter than that adds none and the next starts from the last point added); curves add points
// at least `spacing` apart, their end point not itself. z and Z take the current point back to
// the sub-path's start. Drawing before the first moveto, other tokens and unconsumed numbers are
// skipped; a coordinate group cut off by the data's end or a command letter ends the walk, and
// what was read stays. A number that is not finite, a coordinate beyond kMaxSvgCoordinate or a
// sub-path beyond kMaxSvgSubPathPoints refuses the path. Points are computed in single precision.
// Requires spacing > 0.
SvgPathWalk walkSvgPath(const QString& pathData, double spacing);
