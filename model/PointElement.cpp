/*
 * Converts points, quaternions and single numbers to and from XML attributes. Both element writers
 * go through setDoubleAttribute, so one place fixes the number format. The readers report damage
 * through a flag or their result instead of stopping, and differ in how they take an absent
 * attribute: pointFromDOMElement counts it as damage, while the others accept it.
 */
#include "PointElement.h"

#include <cmath>

// Seventeen significant digits are enough to tell any two doubles apart: 0.1 is written as
// 0.10000000000000001 and reads back as the same value.
void setDoubleAttribute(QDomElement& element, const QString& name, double value)
{
    // QString::number drops the sign of a negative zero; keep it so that the value reads back
    // bit for bit.
    if (value == 0.0 && std::signbit(value))
        element.setAttribute(name, QStringLiteral("-0"));
    else
        element.setAttribute(name, QString::number(value, 'g', 17));
}

double doubleAttribute(const QDomElement& element, const QString& name, double fallback, bool* ok)
{
    if (ok)
        *ok = true;
    if (!element.hasAttribute(name))
        return fallback;
    bool parsed = false;
    const double value = element.attribute(name).toDouble(&parsed);
    if (!parsed || !std::isfinite(value)) {
        if (ok)
            *ok = false;
        return fallback;
    }
    return value;
}

QDomElement pointDomElement(const OpenMesh::Vec3d& point, QDomDocument& document, const QString& tagName)
{
    QDomElement element = document.createElement(tagName);
    setDoubleAttribute(element, "x", point[0]);
    setDoubleAttribute(element, "y", point[1]);
    setDoubleAttribute(element, "z", point[2]);
    return element;
}

QDomElement quaternionDomElement(
    const qglviewer::Quaternion& q, QDomDocument& document, const QString& tagName)
{
    QDomElement element = document.createElement(tagName);
    setDoubleAttribute(element, "q0", q[0]);
    setDoubleAttribute(element, "q1", q[1]);
    setDoubleAttribute(element, "q2", q[2]);
    setDoubleAttribute(element, "q3", q[3]);
    return element;
}

OpenMesh::Vec3d pointFromDOMElement(const QDomElement& element, bool* complete)
{
    bool allGood = true;
    auto coordinate = [&](const char* name) {
        bool parsed = false;
        // An absent attribute gives a null string, which fails to parse, so absent and malformed
        // coordinates take the same path.
        const double value = element.attribute(name, QString()).toDouble(&parsed);
        // Infinities and NaN read as 0 like any other bad text: a point is always finite.
        if (!parsed || !std::isfinite(value)) {
            allGood = false;
            return 0.0;
        }
        return value;
    };
    // z, y, x: the order the attributes have always been read in.
    const double z = coordinate("z");
    const double y = coordinate("y");
    const double x = coordinate("x");
    if (complete)
        *complete = allGood;
    return OpenMesh::Vec3d(x, y, z);
}

bool intAttribute(const QDomElement& element, const char* name, int fallback, int* value)
{
    if (!element.hasAttribute(name)) {
        *value = fallback;
        return true;
    }
    // When the text is not an int, toInt gives 0, so after a false result *value holds 0 and not
    // the fallback.
    bool ok = false;
    *value = element.attribute(name).toInt(&ok);
    return ok;
}

bool countAgrees(const QDomElement& element, const char* name, int actual)
{
    if (!element.hasAttribute(name))
        return true;
    bool ok = false;
    // Text that does not parse as a whole disagrees with every count: "3" matches 3, "3x" matches
    // nothing.
    const qulonglong count = element.attribute(name).toULongLong(&ok);
    return ok && count == static_cast<qulonglong>(actual);
}

bool childPoint(const QDomElement& parent, const char* tag, OpenMesh::Vec3d* point)
{
    // Without such a child this is a null element, which has no attributes, so each coordinate
    // takes its fallback 0 and counts as good.
    const QDomElement element = parent.firstChildElement(tag);
    // One flag per coordinate, because doubleAttribute also writes true: with a shared flag a good
    // z would hide a bad x.
    bool okX = true, okY = true, okZ = true;
    *point = OpenMesh::Vec3d(doubleAttribute(element, "x", 0.0, &okX),
        doubleAttribute(element, "y", 0.0, &okY), doubleAttribute(element, "z", 0.0, &okZ));
    return okX && okY && okZ;
}
