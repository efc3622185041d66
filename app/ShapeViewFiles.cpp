// Shape files: a shape view saved with its placement as ".shape" XML, with the mesh alone as an
// OFF file beside it, and read back.

#include "ShapeView.h"

#include "FbxExport.h"
#include "FrameElement.h"
#include "Shape3d.h"

#include <OpenMesh/Core/IO/MeshIO.hh>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGLViewer/qglviewer.h>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <sstream>
#include <string>

namespace
{

const char* const kShapeFileFilter = "ShapeView Files (*.shape);;AutoDesk FBX (*.fbx)";

// OpenMesh's precision argument: enough digits for every double to read back unchanged.
const int kOffPrecision = 17;

bool isFbxName(const QString& fileName)
{
    return fileName.endsWith(QStringLiteral(".fbx"), Qt::CaseInsensitive);
}

// The OFF file beside a shape file: its ".shape" suffix replaced, or ".off" appended.
QString offFileName(const QString& fileName)
{
    const QString suffix = QStringLiteral(".shape");
    if (fileName.endsWith(suffix, Qt::CaseInsensitive))
        return fileName.left(fileName.size() - suffix.size()) + QStringLiteral(".off");
    return fileName + QStringLiteral(".off");
}

// The mesh's points and triangles as OFF text, written over any old file only once complete.
bool writeOffFile(const TriMesh& mesh, const QString& fileName)
{
    std::ostringstream text;
    if (!OpenMesh::IO::write_mesh(mesh, text, ".off", OpenMesh::IO::Options::Default, kOffPrecision)) {
        std::printf(" Error: the OFF mesh could not be written\n");
        return false;
    }
    const std::string bytes = text.str();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())
        || !file.commit()) {
        std::printf(" Error: the OFF file %s could not be written\n", qPrintable(fileName));
        return false;
    }
    return true;
}

} // namespace

ShapeView::ShapeView(QGLViewer* viewer, const QDomElement& element, bool* read)
    : shape(new Shape3d)
    , viewer(viewer)
{
    setUpFrame();
    final_frame.setReferenceFrame(&frame);
    const bool ok = initFromDOMElement(element);
    if (read)
        *read = ok;
}

void ShapeView::save()
{
    const QString fileName = QFileDialog::getSaveFileName(
        viewer, QObject::tr("Save File"), QStringLiteral("./untitled.shape"), QObject::tr(kShapeFileFilter));
    if (fileName.isEmpty())
        return;
    saveAs(fileName);
}

bool ShapeView::saveAs(const QString& fileName)
{
    shape->finishSkinningSetup();
    if (isFbxName(fileName))
        return exportFBX(fileName);
    // The OFF mesh goes with a shape file that was written, never instead of one.
    const bool written = writeFile(fileName) && writeOffFile(shape->mesh, offFileName(fileName));
    std::fflush(stdout);
    return written;
}

bool ShapeView::writeFile(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::printf(" Error: File cannot be opened!\n");
        return false;
    }
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    document.appendChild(domElement(document));
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    document.save(stream, 2);
    stream.flush();
    if (stream.status() != QTextStream::Ok || !file.commit()) {
        std::printf(" Error: the shape file %s could not be written\n", qPrintable(fileName));
        return false;
    }
    return true;
}

bool ShapeView::exportFBX(const QString& fileName) const
{
    const bool written = ::exportFBX(*shape, frame, fileName);
    std::fflush(stdout);
    std::fflush(stderr);
    return written;
}

QDomElement ShapeView::domElement(QDomDocument& document) const
{
    QDomElement element = document.createElement(QStringLiteral("ShapeView"));
    QElapsedTimer timer;
    timer.start();
    element.appendChild(shape->domElement(document));
    std::printf(" Shape3d::domElement() and appendChild done in: %lld milliseconds\n",
        static_cast<long long>(timer.elapsed()));
    element.appendChild(manipulatedFrameDomElement(QStringLiteral("frame"), frame, document));
    // Its own placement inside `frame`, as if it had no reference frame.
    element.appendChild(frameDomElement(
        QStringLiteral("final_frame"), final_frame.translation(), final_frame.rotation(), document));
    return element;
}

ShapeView* ShapeView::load(const QString& fileName, QGLViewer* viewer)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::printf("File cannot be opened\n");
        std::fflush(stdout);
        return nullptr;
    }
    QDomDocument document;
    if (!document.setContent(&file)) {
        file.close();
        std::printf("Error parsing the XML file!\n");
        std::fflush(stdout);
        return nullptr;
    }
    file.close();
    bool read = false;
    ShapeView* view = new ShapeView(viewer, document.documentElement(), &read);
    std::fflush(stdout);
    if (!read) {
        destroy(view);
        return nullptr;
    }
    return view;
}

bool ShapeView::initFromDOMElement(const QDomElement& element)
{
    if (element.tagName() != QStringLiteral("ShapeView")) {
        std::printf("DOM element is not a ShapeView!\n");
        return false;
    }
    qglviewer::Vec framePosition, finalPosition;
    qglviewer::Quaternion frameOrientation, finalOrientation;
    if (!readFrameElement(
            element.firstChildElement(QStringLiteral("frame")), &framePosition, &frameOrientation)) {
        std::printf("ShapeView: the frame element is missing or not a valid frame!\n");
        return false;
    }
    if (!readFrameElement(
            element.firstChildElement(QStringLiteral("final_frame")), &finalPosition, &finalOrientation)) {
        std::printf("ShapeView: the final_frame element is missing or not a valid frame!\n");
        return false;
    }
    // The shape reader checks its whole element first and reports what it refuses.
    if (!shape->initFromDOMElement(element.firstChildElement(QStringLiteral("Shape3d"))))
        return false;

    // Nothing may point into the skeleton that was replaced.
    clearAttachment();
    highlightedBone = nullptr;
    selectedBone = nullptr;
    deleteDisplayLists();
    frame.setTranslationAndRotation(framePosition, frameOrientation);
    // Read as a frame of its own, then placed inside `frame` again.
    final_frame.setReferenceFrame(nullptr);
    final_frame.setTranslationAndRotation(finalPosition, finalOrientation);
    final_frame.setReferenceFrame(&frame);
    return true;
}
