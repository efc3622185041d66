#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

// The XML point element: a childless element with the attributes "x", "y" and "z". Shape,
// skeleton and stroke files store every position this way.

// Creates an element with the given tag in the document and sets "x", "y", "z" at full double
// precision. The element is returned unattached; the caller appends it.
QDomElement pointDomElement(const OpenMesh::Vec3d& point, QDomDocument& document, const QString& tagName);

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
