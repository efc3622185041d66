/*
 * Runs one stroke reader, XML or binary, against an outline that is already triangulated and
 * checks what the read left behind. A refusal is compared with the starting state; an accepted
 * outline is triangulated, written in the binary form and read back. The seeds come from saving
 * fixture outlines through the same class, so they follow its current file format.
 */
#include "StrokeReaderCheck.h"

#include "FuzzTarget.h"
#include "OutlineFixtures.h"
#include "SketchedShape.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

using qglviewer::Vec;

namespace
{

// Compares the stored bytes instead of using ==, so 0.0 and -0.0 count as different while two
// identical NaNs count as equal.
bool sameBits(const std::vector<Vec>& a, const std::vector<Vec>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const double x = a[i][c], y = b[i][c];
            if (std::memcmp(&x, &y, sizeof x) != 0)
                return false;
        }
    return true;
}

bool read(SketchedShape& shape, const QByteArray& bytes, StrokeForm form)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return form == StrokeForm::Xml ? shape.readXML(&buffer) : shape.readStr(&buffer);
}

} // namespace

std::vector<QByteArray> strokeFileSeeds(StrokeForm form)
{
    const std::vector<std::vector<Vec>> outlines
        = { OutlineFixtures::rectangle(40.0, 20.0, 10.0), OutlineFixtures::ellipse(150.0, 40.0, 24),
              OutlineFixtures::threeArmedStar(60.0), OutlineFixtures::rectangleWithBump() };
    // The same file name serves each outline in turn, so it is read back before the next save; the
    // directory goes away with this object.
    QTemporaryDir directory;
    std::vector<QByteArray> seeds;
    for (const std::vector<Vec>& outline : outlines) {
        const SketchedShape shape(nullptr, outline);
        const QString name = directory.filePath("seed");
        const bool saved = form == StrokeForm::Xml ? shape.saveXML(name) : shape.saveStr(name);
        QFile file(name);
        fuzzCheck(saved && file.open(QIODevice::ReadOnly), "a fixture outline cannot be saved");
        seeds.push_back(file.readAll());
    }
    return seeds;
}

void checkStrokeReader(const QByteArray& input, StrokeForm form)
{
    // The outline in the view when the file is loaded: small, so each input is quick.
    static const std::vector<Vec> current = OutlineFixtures::rectangle(30.0, 20.0, 10.0);
    SketchedShape shape(nullptr, current);
    // Triangulated before the read, so that there is a triangulation for a refused file to lose.
    fuzzCheck(shape.triangulatePolygon(), "the current outline does not triangulate");
    // The address is remembered to show that a refusal kept this very mesh and did not build an
    // equal one.
    const TriMesh* mesh = shape.mesh;

    const bool accepted = read(shape, input, form);
    noteFuzzOutcome(accepted);
    if (!accepted) {
        fuzzCheck(sameBits(shape.polygon, current), "a refused stroke file changed the outline");
        fuzzCheck(shape.valid && shape.mesh == mesh, "a refused stroke file dropped the triangulation");
        return;
    }
    fuzzCheck(shape.polygon.size() >= 4, "a stroke file of fewer than 4 points was taken");
    fuzzCheck(!shape.valid, "a read outline kept the old triangulation");
    for (const Vec& p : shape.polygon)
        fuzzCheck(
            std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "a read point is not finite");
    // Copied before the triangulation below, so the final comparison is with the points exactly as
    // the reader delivered them.
    const std::vector<Vec> taken = shape.polygon;
    fuzzCheck(shape.triangulatePolygon(), "the reader took an outline the analysis refuses");

    QBuffer written;
    written.open(QIODevice::WriteOnly);
    // The round trip uses the binary form even for XML input, since the comparison at the end
    // allows no change in any bit.
    fuzzCheck(shape.writeStr(&written), "a read outline cannot be written");
    SketchedShape again(nullptr);
    fuzzCheck(read(again, written.data(), StrokeForm::Str), "a written outline is refused");
    fuzzCheck(sameBits(again.polygon, taken), "a written outline reads back different");
}
