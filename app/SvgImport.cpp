// The 2D sketch view's SVG import: every path of the file, sub-path by sub-path, becomes an
// outline and, when it closes, a part in the main 3D view.
#include "SettingsForm.h"
#include "ShapeStroke.h"
#include "SvgPathWalk.h"
#include "Vandrel.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileDialog>

#include <cstdio>

namespace
{

// A sub-path needs more points than this to become an outline.
const int kMinOutlinePoints = 20;

// SVG's graphics elements other than "path": the import draws nothing of them.
const char* const kGraphicsElements[]
    = { "circle", "ellipse", "image", "line", "polygon", "polyline", "rect", "text", "use" };

void say(const char* line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void noteOnce(QStringList& unread, const QString& item)
{
    if (!unread.contains(item))
        unread.append(item);
}

// What the document holds that the import does not read: transforms, view boxes and graphics
// elements other than paths, in document order.
void noteUnreadMarkup(const QDomElement& element, QStringList& unread)
{
    for (const char* attribute : { "transform", "viewBox" }) {
        if (element.hasAttribute(QLatin1String(attribute)))
            noteOnce(unread, QStringLiteral("the \"%1\" attribute").arg(QLatin1String(attribute)));
    }
    const QString name = element.tagName().section(QLatin1Char(':'), -1);
    for (const char* graphic : kGraphicsElements) {
        if (name == QLatin1String(graphic))
            noteOnce(unread, QStringLiteral("\"%1\" elements").arg(name));
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        noteUnreadMarkup(child, unread);
}

// How a refusal names a path: its id, else its place among the file's paths (from 1).
QString pathName(const QDomElement& path, int index)
{
    const QString id = path.attribute(QStringLiteral("id"));
    return id.isEmpty() ? QStringLiteral("number %1").arg(index + 1) : QStringLiteral("\"%1\"").arg(id);
}

} // namespace

void Vandrel::loadSVG()
{
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Open SVG File"), QStringLiteral("."),
        tr("SVG files (*.svg);;XML files (*.xml);; All files (*.*)"));
    loadSVGFile(fileName);
}

bool Vandrel::loadSVGFile(const QString& fileName)
{
    if (fileName.isEmpty()) {
        say("Empty file name\n");
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        say("File cannot be opened\n");
        return false;
    }
    QDomDocument document;
    if (!document.setContent(&file)) {
        file.close();
        say("Error parsing the XML file!\n");
        return false;
    }
    file.close();
    const QDomElement root = document.documentElement();
    if (root.tagName().toUpper() != QLatin1String("SVG")) {
        say("Invalid SVG file\n");
        return false;
    }

    // The import ends any drawing or drag in progress: the stroke and the shape are replaced.
    drawingStroke = false;
    releaseDragger();
    QStringList unread;
    noteUnreadMarkup(root, unread);
    const double spacing = settingsForm->sketchStepSizeSpinBox->value();
    const QDomNodeList paths = root.elementsByTagName(QStringLiteral("path"));
    for (int p = 0; p < paths.size(); ++p) {
        const QDomElement path = paths.at(p).toElement();
        const SvgPathWalk walk = walkSvgPath(path.attribute(QStringLiteral("d")), spacing);
        for (const QString& item : walk.unread)
            noteOnce(unread, item);
        // The view always holds a stroke: an empty one until the path's first sub-path.
        delete stroke;
        stroke = new ShapeStroke(this);
        if (!walk.refusal.isEmpty()) {
            std::printf("SVG path %s refused: %s\n", qPrintable(pathName(path, p)), qPrintable(walk.refusal));
            std::fflush(stdout);
            continue;
        }
        for (size_t s = 0; s < walk.subPaths.size(); ++s) {
            const std::vector<qglviewer::Vec>& points = walk.subPaths[s];
            delete stroke;
            stroke = new ShapeStroke(this);
            stroke->begin(points.front());
            stroke->points.insert(stroke->points.end(), points.begin() + 1, points.end());
            const bool accepted = stroke->pointCount() > kMinOutlinePoints && stroke->closeOutline();
            if (accepted) {
                replaceSketchedShape(stroke->createSketchedShape());
                triangulate(nullptr);
            } else if (s + 1 == walk.subPaths.size()) {
                stroke->clear();
            }
        }
    }
    if (!unread.isEmpty()) {
        std::printf("Not read from the SVG file: %s\n", qPrintable(unread.join(QStringLiteral(", "))));
        std::fflush(stdout);
    }
    update();
    return true;
}
