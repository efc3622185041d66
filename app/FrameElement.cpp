/*
 * Stores a frame's position and orientation as XML child elements and reads them back.
 * manipulatedFrameDomElement() extends the element made by frameDomElement() with sensitivities,
 * which readFrameElement() does not look at. Reading is all or nothing: the outputs are assigned
 * only after every check has passed.
 */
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
        // Presence is tested separately so that the 0.0 default cannot stand in for a missing
        // attribute. After a failure `values` may be partly filled and must not be used.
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
    // The new element belongs to the document but is not yet placed in its tree; the caller
    // appends it where it should go.
    QDomElement element = document.createElement(name);
    element.appendChild(
        pointDomElement(OpenMesh::Vec3d(position.x, position.y, position.z), document, "position"));
    element.appendChild(quaternionDomElement(orientation, document, "orientation"));
    return element;
}

QDomElement manipulatedFrameDomElement(
    const QString& name, const qglviewer::ManipulatedFrame& frame, QDomDocument& document)
{
    // translation() and rotation() are relative to the reference frame, if there is one, unlike
    // position() and orientation().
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
    static const char* const orientationNames[4] = { "q0", "q1", "q2", "q3" };
    const QDomElement positionElement = element.firstChildElement("position");
    bool complete = false;
    const OpenMesh::Vec3d p = pointFromDOMElement(positionElement, &complete);
    double q[4];
    // readNumbers() comes last, and `q` holds usable values only once it has returned true.
    if (element.isNull() || positionElement.isNull() || !complete
        || !readNumbers(element.firstChildElement("orientation"), orientationNames, 4, q))
        return false;
    // Scaling to unit length lets rounded or unnormalised input still give a rotation: (0, 0, 3,
    // 4) has norm 5 and becomes (0, 0, 0.6, 0.8).
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // The negated comparison rejects NaN as well as zero, and isfinite() catches squares that
    // overflow, as with a component of 1e200.
    if (!(norm > 0.0) || !std::isfinite(norm))
        return false;
    *position = qglviewer::Vec(p[0], p[1], p[2]);
    *orientation = qglviewer::Quaternion(q[0] / norm, q[1] / norm, q[2] / norm, q[3] / norm);
    return true;
}
