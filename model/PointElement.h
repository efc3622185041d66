#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QDomDocument>
#include <QDomElement>
#include <QGLViewer/quaternion.h>
#include <QString>

// Reading and writing XML values: the point element (a childless element with the attributes
// "x", "y" and "z", which shape, skeleton and stroke files use for every position), doubles at
// full precision, and the checked attribute readers of the file readers.

// Creates an element with the given tag in the document and sets "x", "y", "z" at full double
// precision. The element is returned unattached; the caller appends it.
QDomElement pointDomElement(const OpenMesh::Vec3d& point, QDomDocument& document, const QString& tagName);

// Creates an element with the given tag and the quaternion's four values as "q0" to "q3" (x, y, z,
// w) at full double precision, unattached (libQGLViewer's own writer keeps six digits).
QDomElement quaternionDomElement(
    const qglviewer::Quaternion& q, QDomDocument& document, const QString& tagName);

// Reads "x", "y" and "z"; a missing, empty, non-numeric or non-finite attribute reads as 0, so
// the point is always finite. The tag is not checked. When `complete` is given it is set to
// whether all three coordinates were present, numeric and finite, so that file readers can refuse
// a damaged point.
OpenMesh::Vec3d pointFromDOMElement(const QDomElement& element, bool* complete = nullptr);

// Sets a double attribute with 17 significant digits, so that a value survives a write and a
// read bit for bit. Use this for every double the program writes to XML.
void setDoubleAttribute(QDomElement& element, const QString& name, double value);

// Reads a double attribute: `fallback` when it is absent. When `ok` is given it is set to false
// for a present attribute that is not a finite number (and `fallback` is returned), true otherwise.
double doubleAttribute(const QDomElement& element, const QString& name, double fallback, bool* ok = nullptr);

// A present attribute must be an integer (false otherwise); an absent one reads as `fallback`.
bool intAttribute(const QDomElement& element, const char* name, int fallback, int* value);

// A count attribute agrees when it is absent or names exactly `actual` elements.
bool countAgrees(const QDomElement& element, const char* name, int actual);

// The point of the first child element `tag`: the origin when there is none, and a missing
// coordinate reads as 0. False when a coordinate is present but not a finite number.
bool childPoint(const QDomElement& parent, const char* tag, OpenMesh::Vec3d* point);
