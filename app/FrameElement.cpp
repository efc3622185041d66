#include "FrameElement.h"

#include "PointElement.h"

#include <QGLViewer/manipulatedFrame.h>

#include <cmath>

namespace
{

// Every named attribute present and a finite number; false otherwise.
bool readNumbers(const QDomElement& element, const char* const* names, int count, double* values)
{
    if (element.isNull())
        return false;
    for (int i = 0; i < count; ++i) {
        bool ok = true;
        if (!element.hasAttribute(names[i]))
            return false;
        values[i] = doubleAttribute(element, names[i], 0.0, &ok);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QDomElement frameDomElement(const QString& name, const qglviewer::Vec& position,
    const qglviewer::Quaternion& orientation, QDomDocument& document)
{
    QDomElement element = document.createElement(name);
    QDomElement positionElement = document.createElement("position");
    setDoubleAttribute(positionElement, "x", position.x);
    setDoubleAttribute(positionElement, "y", position.y);
    setDoubleAttribute(positionElement, "z", position.z);
    element.appendChild(positionElement);
    QDomElement orientationElement = document.createElement("orientation");
    setDoubleAttribute(orientationElement, "q0", orientation[0]);
    setDoubleAttribute(orientationElement, "q1", orientation[1]);
    setDoubleAttribute(orientationElement, "q2", orientation[2]);
    setDoubleAttribute(orientationElement, "q3", orientation[3]);
    element.appendChild(orientationElement);
    return element;
}

QDomElement manipulatedFrameDomElement(
    const QString& name, const qglviewer::ManipulatedFrame& frame, QDomDocument& document)
{
    QDomElement element = frameDomElement(name, frame.translation(), frame.rotation(), document);
    QDomElement parameters = document.createElement("ManipulatedParameters");
    setDoubleAttribute(parameters, "rotSens", frame.rotationSensitivity());
    setDoubleAttribute(parameters, "transSens", frame.translationSensitivity());
    setDoubleAttribute(parameters, "spinSens", frame.spinningSensitivity());
    setDoubleAttribute(parameters, "wheelSens", frame.wheelSensitivity());
    setDoubleAttribute(parameters, "zoomSens", frame.zoomSensitivity());
    element.appendChild(parameters);
    return element;
}

bool readFrameElement(
    const QDomElement& element, qglviewer::Vec* position, qglviewer::Quaternion* orientation)
{
    static const char* const positionNames[3] = { "x", "y", "z" };
    static const char* const orientationNames[4] = { "q0", "q1", "q2", "q3" };
    double p[3];
    double q[4];
    if (element.isNull() || !readNumbers(element.firstChildElement("position"), positionNames, 3, p)
        || !readNumbers(element.firstChildElement("orientation"), orientationNames, 4, q))
        return false;
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(norm > 0.0) || !std::isfinite(norm))
        return false;
    *position = qglviewer::Vec(p[0], p[1], p[2]);
    *orientation = qglviewer::Quaternion(q[0] / norm, q[1] / norm, q[2] / norm, q[3] / norm);
    return true;
}
