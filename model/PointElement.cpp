#include "PointElement.h"

#include <cmath>

void setDoubleAttribute(QDomElement& element, const QString& name, double value)
{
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

OpenMesh::Vec3d pointFromDOMElement(const QDomElement& element, bool* complete)
{
    bool allGood = true;
    auto coordinate = [&](const char* name) {
        bool parsed = false;
        const double value = element.attribute(name, QString()).toDouble(&parsed);
        if (!parsed || !std::isfinite(value))
            allGood = false;
        return parsed ? value : 0.0;
    };
    // z, y, x: the order the attributes have always been read in.
    const double z = coordinate("z");
    const double y = coordinate("y");
    const double x = coordinate("x");
    if (complete)
        *complete = allGood;
    return OpenMesh::Vec3d(x, y, z);
}
