#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QGLViewer/quaternion.h>
#include <QGLViewer/vec.h>
#include <QString>

namespace qglviewer
{
class ManipulatedFrame;
}

// Frame elements in libQGLViewer's layout: an element `name` holding "position" ("x", "y", "z")
// and "orientation" ("q0" to "q3", the quaternion's x, y, z and w), written with 17 significant
// digits so that a placement survives a save and a load unchanged (libQGLViewer's own writer keeps
// six). The position and orientation are those in the frame's reference frame, world ones for a
// frame without one.

QDomElement frameDomElement(const QString& name, const qglviewer::Vec& position,
    const qglviewer::Quaternion& orientation, QDomDocument& document);

// As frameDomElement for the frame's own translation and rotation, followed by libQGLViewer's
// "ManipulatedParameters" element with the frame's mouse sensitivities.
QDomElement manipulatedFrameDomElement(
    const QString& name, const qglviewer::ManipulatedFrame& frame, QDomDocument& document);

// Reads the "position" and "orientation" of a frame element. False, with nothing written, when
// the element is null, either child or any attribute is missing, a value is not a finite number,
// or the orientation is zero; the orientation read is normalised.
bool readFrameElement(
    const QDomElement& element, qglviewer::Vec* position, qglviewer::Quaternion* orientation);
