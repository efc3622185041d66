#include "SketchedShape.h"

#include "OutlineTriangulation.h"
#include "PointElement.h"
#include "Precondition.h"

#include <QDataStream>
#include <QDomDocument>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QString>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <utility>

using qglviewer::Vec;

namespace
{

// Stroke points are widget pixels: a coordinate beyond this is damage, not a drawing.
constexpr double kMaxCoordinate = 1e6;

bool isUsableCoordinate(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kMaxCoordinate;
}

void printLine(const QString& text)
{
    std::cout << text.toStdString() << std::flush;
}

// A stroke file is read to become the outline: one that the analysis cannot take would wipe the
// current outline for nothing. Prints the reason when it refuses.
bool isUsableOutline(const std::vector<Vec>& points)
{
    if (points.size() < 4) {
        printLine(QString("Error! The stroke file holds %1 points: an outline needs at least 4\n")
                      .arg(points.size()));
        return false;
    }
    std::vector<std::array<double, 2>> corners;
    corners.reserve(points.size());
    for (const Vec& p : points)
        corners.push_back({ p.x, p.y });
    const std::string defect = outlineDefect(corners);
    if (!defect.empty()) {
        printLine(QString("Error! The outline in the stroke file cannot be used: %1\n")
                      .arg(QString::fromStdString(defect)));
        return false;
    }
    return true;
}

// The settings ".str" files have always been written with (Qt 4.6 defaults).
void configureStrStream(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_4_6);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

} // namespace

bool SketchedShape::saveXML(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        printLine(" Error: File cannot be opened!\n");
        return false;
    }
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\""));
    QDomElement root = document.createElement("SketchedShape");
    root.setAttribute("numVertices", qlonglong(polygon.size()));
    document.appendChild(root);
    for (const Vec& p : polygon)
        root.appendChild(pointDomElement(OpenMesh::Vec3d(p.x, p.y, p.z), document, "Point"));

    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    document.save(stream, 2);
    stream.flush();
    if (stream.status() != QTextStream::Ok || !file.commit()) {
        printLine(" Error: File cannot be written!\n");
        return false;
    }
    return true;
}

bool SketchedShape::loadXML(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        printLine("File cannot be opened\n");
        return false;
    }
    return readXML(&file);
}

bool SketchedShape::readXML(QIODevice* device)
{
    VANDREL_PRECONDITION(device != nullptr);
    QDomDocument document;
    if (!document.setContent(device)) {
        printLine("Error parsing the XML file!\n");
        return false;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != "SketchedShape") {
        printLine("Invalid XML document\n");
        return false;
    }

    // Without the attribute there is nothing to check against; a non-number reads as 0.
    int expected = -1;
    if (root.hasAttribute("numVertices"))
        expected = root.attribute("numVertices").toInt(nullptr, 10);
    // Points at any depth below the root, in document order.
    const QDomNodeList elements = root.elementsByTagName("Point");
    if (expected >= 0 && expected != elements.count()) {
        printLine(QString(
            "Error! numVertices attribute is inconsistent (%1 points elements were found in the file)\n")
                      .arg(elements.count()));
        return false;
    }

    std::vector<Vec> points;
    points.reserve(size_t(elements.count()));
    for (int i = 0; i < elements.count(); ++i) {
        bool complete = false;
        const OpenMesh::Vec3d p = pointFromDOMElement(elements.at(i).toElement(), &complete);
        if (!complete || !isUsableCoordinate(p[0]) || !isUsableCoordinate(p[1])
            || !isUsableCoordinate(p[2])) {
            printLine(
                QString("Error! Point %1 of the stroke file has a missing or invalid coordinate\n").arg(i));
            return false;
        }
        points.emplace_back(p[0], p[1], p[2]);
    }
    if (!isUsableOutline(points))
        return false;
    // The branches and their handles belong to the old outline: nothing may draw or grab them
    // against the new one, even when its triangulation then fails.
    discardBranches();
    polygon = std::move(points);
    valid = false;
    return true;
}

bool SketchedShape::saveStr(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        printLine(" Error: File cannot be opened!\n");
        return false;
    }
    if (!writeStr(&file) || !file.commit()) {
        printLine(" Error: File cannot be written!\n");
        return false;
    }
    return true;
}

bool SketchedShape::loadStr(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        printLine("File cannot be opened\n");
        return false;
    }
    return readStr(&file);
}

bool SketchedShape::writeStr(QIODevice* device) const
{
    VANDREL_PRECONDITION(device != nullptr);
    VANDREL_PRECONDITION(polygon.size() <= size_t(INT32_MAX));
    QDataStream stream(device);
    configureStrStream(stream);
    stream << qint32(polygon.size());
    for (const Vec& p : polygon)
        stream << double(p.x) << double(p.y) << double(p.z);
    return stream.status() == QDataStream::Ok;
}

bool SketchedShape::readStr(QIODevice* device)
{
    VANDREL_PRECONDITION(device != nullptr);
    QDataStream stream(device);
    configureStrStream(stream);
    qint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok) {
        printLine("Error! The stroke file is empty\n");
        return false;
    }
    if (count < 0) {
        printLine(QString("Error! The stroke file announces %1 points\n").arg(count));
        return false;
    }

    std::vector<Vec> points;
    // A damaged count must not decide the allocation: reserve no more than the data can hold.
    if (!device->isSequential())
        points.reserve(size_t(std::min<qint64>(count, device->bytesAvailable() / 24)));
    for (qint32 i = 0; i < count; ++i) {
        double x = 0.0, y = 0.0, z = 0.0;
        stream >> x >> y >> z;
        if (stream.status() != QDataStream::Ok) {
            printLine(QString("Error! The stroke file is truncated: it announces %1 points and holds %2\n")
                          .arg(count)
                          .arg(i));
            return false;
        }
        if (!isUsableCoordinate(x) || !isUsableCoordinate(y) || !isUsableCoordinate(z)) {
            printLine(QString("Error! Point %1 of the stroke file has an invalid coordinate\n").arg(i));
            return false;
        }
        points.emplace_back(x, y, z);
    }
    if (!stream.atEnd()) {
        printLine(QString("Error! The stroke file holds more than its %1 points\n").arg(count));
        return false;
    }
    if (!isUsableOutline(points))
        return false;
    // The branches and their handles belong to the old outline: nothing may draw or grab them
    // against the new one, even when its triangulation then fails.
    discardBranches();
    polygon = std::move(points);
    valid = false;
    return true;
}
