#pragma once

#include <QByteArray>
#include <QDomElement>

class Shape3d;

// The "Shape3d" element of the shape, written as the shape files write it.
QByteArray writtenShape(const Shape3d& shape);

// What every shape the reader takes from `element` (a "Shape3d" element) must be: finite points,
// weights that are finite, at least 0 and name bones of its own skeleton, every face of the file
// in the mesh, bones between its joints and no cycle; written again, it reads back with the same
// counts.
void checkReadShape(const Shape3d& shape, const QDomElement& element);
