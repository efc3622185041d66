/*
 * Checks how outlines are saved to and loaded from the XML and the binary str stroke files: exact
 * round trips, the layout of both forms, the refusal of bad input and the behaviour of failed
 * saves. Many tests run the same steps for both forms through save and load, and expectSameBits
 * compares the resulting polygons. The byte helpers build str files without the code under test,
 * so its layout is checked independently. Files go into a temporary directory held by the fixture.
 * A load that succeeds replaces the old outline and what was derived from it, while a refused one
 * must leave the shape as it was.
 */
#include "OutlineFixtures.h"
#include "SettingsFixture.h"
#include "SketchedShape.h"

#include <QBuffer>
#include <QByteArray>
#include <QDomDocument>
#include <QFile>
#include <QGLViewer/vec.h>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

using qglviewer::Vec;

namespace
{

// Selects the file format, so that one test body can loop over both.
enum class Form { Xml, Str };

// Takes a full path, normally from the fixture's path(), and passes on the result of the chosen
// saver.
bool save(const SketchedShape& shape, Form form, const QString& name)
{
    return form == Form::Xml ? shape.saveXML(name) : shape.saveStr(name);
}

// The counterpart of save. The form comes from the caller, not from the file's name or content,
// which lets a test read an XML file as str.
bool load(SketchedShape& shape, Form form, const QString& name)
{
    return form == Form::Xml ? shape.loadXML(name) : shape.loadStr(name);
}

// Serves both as the trace label and as the file extension.
const char* formName(Form form)
{
    return form == Form::Xml ? "xml" : "str";
}

// Bit-for-bit equality of two outlines (Vec's own == allows a tolerance).
void expectSameBits(const std::vector<Vec>& actual, const std::vector<Vec>& expected)
{
    // A fatal assertion leaves only this helper, not the calling test. It is needed here because
    // the loop indexes expected by the size of actual.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            // Copied into locals so that memcmp has two plain doubles to address. Comparing bytes
            // tells -0.0 from 0.0, which == would treat as equal.
            const double a = actual[i][c], e = expected[i][c];
            EXPECT_EQ(std::memcmp(&a, &e, sizeof(double)), 0)
                << "point " << i << " coordinate " << c << ": " << a << " vs " << e;
        }
}

QByteArray bigEndianInt32(qint32 value)
{
    // Emits the highest byte first. The cast to unsigned makes the shift well defined for negative
    // counts: -1 becomes ff ff ff ff, and 4 becomes 00 00 00 04.
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((quint32(value) >> shift) & 0xff));
    return bytes;
}

QByteArray bigEndianDouble(double value)
{
    // memcpy takes the bit pattern without converting the value or breaking aliasing rules. The
    // shifts then work on the number, not on memory, so the result is the same on a host of either
    // byte order.
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes;
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes.append(char((bits >> shift) & 0xff));
    return bytes;
}

// Builds a str file: a 4-byte count, then 8 bytes for each double, so a whole point takes 24. The
// count is not checked against the coordinates, which lets the bad-file rows announce 3 points and
// supply 2, or end partway through a point.
QByteArray strBytes(qint32 count, const std::vector<double>& coordinates)
{
    QByteArray bytes = bigEndianInt32(count);
    for (double c : coordinates)
        bytes += bigEndianDouble(c);
    return bytes;
}

// GoogleTest makes a new fixture object for each test, so each has its own directory and fixed
// names such as "form.xml" cannot clash between tests.
class StrokeFilesTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running without a usable directory.
    void SetUp() override { ASSERT_TRUE(directory.isValid()); }

    // Only joins the names. It neither creates nor checks anything, so it can also give a path
    // inside a missing directory.
    QString path(const QString& name) const { return directory.filePath(name); }

    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        // The file closes when this function returns, which flushes the bytes before the test
        // opens it again.
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QByteArray readFile(const QString& name) const
    {
        QFile file(path(name));
        // An unreadable file gives an empty array, the same as an empty file, so callers compare
        // the content with something that is not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Removes the directory and its files when the fixture is destroyed.
    QTemporaryDir directory;
};

TEST_F(StrokeFilesTest, RoundTripsAreExact)
{
    struct Row {
        std::string name;
        std::vector<Vec> polygon;
    };
    std::vector<Vec> circle;
    // 300 steps of 0.0209 end at 6.249 radians, short of 2 pi = 6.283, so the last point does not
    // run past the first and the outline does not cross itself.
    for (int i = 0; i < 300; ++i)
        circle.push_back(Vec(400 + 123.456 * std::cos(i * 0.0209), 300 + 123.456 * std::sin(i * 0.0209), 0));
    // The awkward values break a writer that rounds or a reader that flushes: thirds and sevenths,
    // 0.1 + 0.2, which is not 0.3, the smallest denormal -5e-324, and a negative zero. They also
    // reach the coordinate -1e6, which must still load. The row has four points, the fewest a load
    // accepts.
    const std::vector<Row> rows = {
        { "awkward doubles",
            { Vec(1.0 / 3, -2.0 / 7, 0.1 + 0.2), Vec(1e-300, -5e-324, 0), Vec(999999.99999999988, -1e6, 0),
                Vec(123456.78901234567, 0.1, -0.0) } },
        { "drawn circle", circle },
    };
    for (Form form : { Form::Xml, Form::Str }) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name + " as " + formName(form));
            const QString name = path(QString::fromStdString(row.name) + "." + formName(form));
            SketchedShape written(nullptr, row.polygon);
            ASSERT_TRUE(save(written, form, name));

            // Starts with another point and a set valid flag, so a load that left either untouched
            // would be noticed.
            SketchedShape read(nullptr, { Vec(7, 7, 7) });
            read.valid = true;
            ASSERT_TRUE(load(read, form, name));
            expectSameBits(read.polygon, row.polygon);
            EXPECT_FALSE(read.valid) << "a loaded outline needs a new triangulation";
        }
    }
}

TEST_F(StrokeFilesTest, LoadDropsTheBranchesOfTheOldOutline)
{
    ScopedSettingsForm settings;
    for (Form form : { Form::Xml, Form::Str }) {
        SCOPED_TRACE(formName(form));
        const QString name = path(QString("rectangle.") + formName(form));
        // The file holds a plain rectangle, unlike the star loaded over below, so branches left
        // from the star could not belong to the new outline.
        ASSERT_TRUE(save(SketchedShape(nullptr, OutlineFixtures::rectangle()), form, name));

        SketchedShape shape(nullptr, OutlineFixtures::threeArmedStar());
        // These steps build on each other, and extractBranches has to come last. Without the check
        // that branches exist, the test could pass with nothing to drop.
        ASSERT_TRUE(shape.triangulatePolygon());
        ASSERT_TRUE(shape.pruneTriangulation());
        shape.extractBranches();
        ASSERT_FALSE(shape.branches.empty());

        ASSERT_TRUE(load(shape, form, name));
        EXPECT_TRUE(shape.branches.empty());
        // The graph describes the old branches, so it has to go together with them.
        EXPECT_EQ(shape.branchGraph, nullptr);
    }
}

TEST_F(StrokeFilesTest, StrFormIsBigEndianCountThenDoubles)
{
    struct Row {
        std::string name;
        std::vector<Vec> polygon;
        QByteArray bytes;
    };
    // The first two rows spell their bytes as literals, so the layout is pinned without relying on
    // strBytes. The longer ones use the helper.
    const std::vector<Row> rows = {
        { "empty", {}, QByteArray::fromHex("00000000") },
        { "one point", { Vec(1.5, -2, 0) },
            QByteArray::fromHex("00000001"
                                "3ff8000000000000"
                                "c000000000000000"
                                "0000000000000000") },
        { "two points", { Vec(0.1, 300, 0), Vec(-0.5, 1e6, 0) }, strBytes(2, { 0.1, 300, 0, -0.5, 1e6, 0 }) },
        { "square", { Vec(0, 0, 0), Vec(10, 0, 0), Vec(10, 10, 0), Vec(0.5, 10, 0) },
            strBytes(4, { 0, 0, 0, 10, 0, 0, 10, 10, 0, 0.5, 10, 0 }) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SketchedShape shape(nullptr, row.polygon);
        // Saving sets no minimum: an empty outline gives the four bytes of a zero count, although
        // the load below refuses it.
        ASSERT_TRUE(shape.saveStr(path("pinned.str")));
        // Compared as hex so that a failure prints readable digits.
        EXPECT_EQ(readFile("pinned.str").toHex(), row.bytes.toHex());

        // And the same bytes read back, from a file and from any device, when they make an outline.
        QBuffer buffer;
        buffer.setData(row.bytes);
        // The buffer has to be open before readStr is given it.
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        SketchedShape read(nullptr);
        // Rows with fewer than four points are refused with a message, and the capture keeps that
        // out of the test log.
        testing::internal::CaptureStdout();
        const bool loaded = read.readStr(&buffer);
        testing::internal::GetCapturedStdout();
        // Of these rows only the square, with its four points, makes an outline.
        ASSERT_EQ(loaded, row.polygon.size() >= 4);
        if (loaded)
            expectSameBits(read.polygon, row.polygon);
    }
}

TEST_F(StrokeFilesTest, XmlFormHasTheRootCountAndPointElements)
{
    // As with str, outlines too short to load can still be saved, which keeps the expected
    // documents small.
    const std::vector<std::vector<Vec>> polygons = { {}, { Vec(10, 20, 0), Vec(0.125, -3, 0) } };
    for (const std::vector<Vec>& polygon : polygons) {
        SCOPED_TRACE(std::to_string(polygon.size()) + " points");
        SketchedShape shape(nullptr, polygon);
        ASSERT_TRUE(shape.saveXML(path("form.xml")));
        const QByteArray text = readFile("form.xml");
        EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
            << text.left(60).toStdString();

        // Parsing the text instead of comparing it leaves attribute order and white space free.
        QDomDocument document;
        ASSERT_TRUE(document.setContent(text));
        const QDomElement root = document.documentElement();
        EXPECT_EQ(root.tagName(), "SketchedShape");
        EXPECT_EQ(root.attribute("numVertices"), QString::number(polygon.size()));
        const QDomNodeList points = root.elementsByTagName("Point");
        ASSERT_EQ(points.count(), int(polygon.size()));
        for (int i = 0; i < points.count(); ++i) {
            const QDomElement point = points.at(i).toElement();
            // elementsByTagName finds descendants at any depth, so this check is what makes the
            // points direct children of the root.
            EXPECT_EQ(point.parentNode(), root);
            // Allows a few units in the last place. Exactness is the job of the round-trip test.
            EXPECT_DOUBLE_EQ(point.attribute("x").toDouble(), polygon[i].x);
            EXPECT_DOUBLE_EQ(point.attribute("y").toDouble(), polygon[i].y);
            EXPECT_DOUBLE_EQ(point.attribute("z").toDouble(), polygon[i].z);
        }
    }
}

TEST_F(StrokeFilesTest, OlderXmlFilesRead)
{
    struct Row {
        std::string name;
        QByteArray text;
        std::vector<Vec> polygon;
    };
    const QByteArray square = "<Point x=\"0\" y=\"0\" z=\"0\"/><Point x=\"10\" y=\"0\" z=\"0\"/>"
                              "<Point x=\"10\" y=\"10\" z=\"0\"/><Point x=\"0\" y=\"10\" z=\"0\"/>";
    const std::vector<Vec> squarePoints = { Vec(0, 0, 0), Vec(10, 0, 0), Vec(10, 10, 0), Vec(0, 10, 0) };
    // These rows list what a reader has to keep accepting: attributes in any order, short or
    // exponent notation such as -1e+02 for -100, a missing numVertices, and a Point nested in
    // another element. In the nested row the inner point counts towards the four and comes first,
    // in document order.
    const std::vector<Row> rows = {
        { "short coordinates",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SketchedShape numVertices=\"4\">\n"
            "  <Point x=\"12.5\" y=\"40\" z=\"0\"/>\n  <Point z=\"0\" y=\"41.25\" x=\"13\"/>\n"
            "  <Point x=\"-1e+02\" y=\"3.14159\" z=\"0\"/>\n  <Point x=\"0\" y=\"-7\" z=\"0\"/>\n"
            "</SketchedShape>\n",
            { Vec(12.5, 40, 0), Vec(13, 41.25, 0), Vec(-100, 3.14159, 0), Vec(0, -7, 0) } },
        { "no count", "<SketchedShape>" + square + "</SketchedShape>", squarePoints },
        { "nested points",
            "<SketchedShape numVertices=\"4\"><Outline><Point x=\"0\" y=\"0\" z=\"0\"/></Outline>"
            "<Point x=\"10\" y=\"0\" z=\"0\"/><Point x=\"10\" y=\"10\" z=\"0\"/>"
            "<Point x=\"0\" y=\"10\" z=\"0\"/></SketchedShape>",
            squarePoints },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile("older.xml", row.text);
        SketchedShape shape(nullptr, { Vec(1, 1, 0) });
        testing::internal::CaptureStdout();
        const bool loaded = shape.loadXML(path("older.xml"));
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded) << output;
        // A silent load is part of the check: these variants must not produce even a warning.
        EXPECT_EQ(output, "");
        expectSameBits(shape.polygon, row.polygon);
    }
}

TEST_F(StrokeFilesTest, BadFilesPrintALineAndChangeNothing)
{
    struct Row {
        std::string name;
        Form form;
        QByteArray bytes; // null: no file at all
        std::string message;
    };
    // The sequence of mt19937 for a given seed is fixed by the C++ standard, so the noise is the
    // same on each run and platform.
    std::mt19937 generator(7);
    QByteArray noise;
    for (int i = 0; i < 4096; ++i)
        noise.append(char(generator() & 0xff));
    const QByteArray point = "<Point x=\"1\" y=\"2\" z=\"0\"/>";
    // Prints with the default six significant digits, enough for the small whole numbers used
    // below.
    auto xmlPoint = [](double x, double y) {
        return QByteArray("<Point x=\"") + QByteArray::number(x) + "\" y=\"" + QByteArray::number(y)
            + "\" z=\"0\"/>";
    };
    // The rows run from files that cannot be opened or parsed, through wrong counts and
    // coordinates, to outlines that read well but cannot be used. In the bow tie, edges 0-1 and
    // 2-3 meet at (50, 50). The figure eight crosses twice, at (20, 20) and (60, 20), and the
    // message names the first, edges 0-1 and 4-5. An empty message means that the wording depends
    // on the bytes and only its form is checked.
    const std::vector<Row> rows = {
        { "missing xml", Form::Xml, QByteArray(), "File cannot be opened\n" },
        { "missing str", Form::Str, QByteArray(), "File cannot be opened\n" },
        { "not xml", Form::Xml, "this is not < an XML > file", "Error parsing the XML file!\n" },
        { "empty xml", Form::Xml, "", "Error parsing the XML file!\n" },
        { "random bytes as xml", Form::Xml, noise, "Error parsing the XML file!\n" },
        { "wrong root", Form::Xml, "<ShapeView numVertices=\"1\">" + point + "</ShapeView>",
            "Invalid XML document\n" },
        { "root tag in another case", Form::Xml, "<sketchedshape/>", "Invalid XML document\n" },
        { "fewer points than announced", Form::Xml,
            "<SketchedShape numVertices=\"3\">" + point + point + "</SketchedShape>",
            "Error! numVertices attribute is inconsistent (2 points elements were found in the file)\n" },
        { "more points than announced", Form::Xml,
            "<SketchedShape numVertices=\"1\">" + point + point + "</SketchedShape>",
            "Error! numVertices attribute is inconsistent (2 points elements were found in the file)\n" },
        { "count not a number", Form::Xml,
            "<SketchedShape numVertices=\"many\">" + point + "</SketchedShape>",
            "Error! numVertices attribute is inconsistent (1 points elements were found in the file)\n" },
        { "nan", Form::Xml, "<SketchedShape>" + point + "<Point x=\"nan\" y=\"2\" z=\"0\"/></SketchedShape>",
            "Error! Point 1 of the stroke file has a missing or invalid coordinate\n" },
        { "infinite", Form::Xml, "<SketchedShape><Point x=\"1\" y=\"-inf\" z=\"0\"/></SketchedShape>",
            "Error! Point 0 of the stroke file has a missing or invalid coordinate\n" },
        { "missing coordinate", Form::Xml, "<SketchedShape><Point x=\"1\" z=\"0\"/></SketchedShape>",
            "Error! Point 0 of the stroke file has a missing or invalid coordinate\n" },
        { "not a number", Form::Xml, "<SketchedShape><Point x=\"1\" y=\"two\" z=\"0\"/></SketchedShape>",
            "Error! Point 0 of the stroke file has a missing or invalid coordinate\n" },
        { "far out of range", Form::Xml,
            "<SketchedShape><Point x=\"1e300\" y=\"2\" z=\"0\"/></SketchedShape>",
            "Error! Point 0 of the stroke file has a missing or invalid coordinate\n" },
        { "empty str", Form::Str, "", "Error! The stroke file is empty\n" },
        { "truncated count", Form::Str, QByteArray::fromHex("0000"), "Error! The stroke file is empty\n" },
        { "fewer points than announced str", Form::Str, strBytes(3, { 1, 2, 0, 3, 4, 0 }),
            "Error! The stroke file is truncated: it announces 3 points and holds 2\n" },
        { "truncated inside a point", Form::Str, strBytes(2, { 1, 2, 0, 3 }).left(4 + 24 + 12),
            "Error! The stroke file is truncated: it announces 2 points and holds 1\n" },
        { "negative count", Form::Str, strBytes(-1, {}), "Error! The stroke file announces -1 points\n" },
        { "huge count", Form::Str, strBytes(0x7fffffff, { 1, 2, 0 }),
            "Error! The stroke file is truncated: it announces 2147483647 points and holds 1\n" },
        { "nan str", Form::Str, strBytes(2, { 1, 2, 0, std::nan(""), 4, 0 }),
            "Error! Point 1 of the stroke file has an invalid coordinate\n" },
        { "out of range str", Form::Str, strBytes(1, { 1, -2e6, 0 }),
            "Error! Point 0 of the stroke file has an invalid coordinate\n" },
        { "data after the last point", Form::Str, strBytes(1, { 1, 2, 0, 3 }),
            "Error! The stroke file holds more than its 1 points\n" },
        { "no points", Form::Xml, "<SketchedShape/>",
            "Error! The stroke file holds 0 points: an outline needs at least 4\n" },
        { "three points", Form::Xml,
            "<SketchedShape>" + point + xmlPoint(5, 2) + xmlPoint(3, 7) + "</SketchedShape>",
            "Error! The stroke file holds 3 points: an outline needs at least 4\n" },
        { "three points str", Form::Str, strBytes(3, { 1, 2, 0, 5, 2, 0, 3, 7, 0 }),
            "Error! The stroke file holds 3 points: an outline needs at least 4\n" },
        { "bow tie", Form::Xml,
            "<SketchedShape>" + xmlPoint(0, 0) + xmlPoint(100, 100) + xmlPoint(100, 0) + xmlPoint(0, 100)
                + "</SketchedShape>",
            "Error! The outline in the stroke file cannot be used: it crosses itself between points 0-1 and "
            "2-3\n" },
        { "figure eight str", Form::Str,
            strBytes(6, { 0, 0, 0, 40, 40, 0, 80, 0, 0, 80, 40, 0, 40, 0, 0, 0, 40, 0 }),
            "Error! The outline in the stroke file cannot be used: it crosses itself between points 0-1 and "
            "4-5\n" },
        { "repeated point", Form::Xml,
            "<SketchedShape>" + xmlPoint(0, 0) + xmlPoint(10, 0) + xmlPoint(10, 10) + xmlPoint(10, 0)
                + xmlPoint(0, 10) + "</SketchedShape>",
            "Error! The outline in the stroke file cannot be used: points 1 and 3 are the same point (10, "
            "0)\n" },
        { "an XML file read as str", Form::Str,
            "<SketchedShape numVertices=\"1\">" + point + "</SketchedShape>", "" },
        { "random bytes as str", Form::Str, noise, "" },
    };
    const std::vector<Vec> current = { Vec(10, 10, 0), Vec(60, 10, 0), Vec(35, 50, 0) };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = path(row.form == Form::Xml ? "bad.xml" : "bad.str");
        // Rows share a file name, so the previous row's file has to go, or a row meant to have no
        // file would read it.
        QFile::remove(name);
        // Tests for null, not empty: the rows with "" still write a file of zero length, which
        // gets a different message from a missing one.
        if (!row.bytes.isNull())
            writeFile(row.form == Form::Xml ? "bad.xml" : "bad.str", row.bytes);

        // The shape starts with an outline and a set flag, so a load that overwrote either before
        // finding the error would show up below.
        SketchedShape shape(nullptr, current);
        shape.valid = true;
        testing::internal::CaptureStdout();
        const bool loaded = load(shape, row.form, name);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(loaded);
        if (row.message.empty()) {
            // Whatever the bytes happen to spell, one line says why.
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
            EXPECT_EQ(output.back(), '\n');
        } else {
            EXPECT_EQ(output, row.message);
        }
        // The reader must therefore finish its checks before it touches the shape.
        expectSameBits(shape.polygon, current);
        EXPECT_TRUE(shape.valid);
    }
}

TEST_F(StrokeFilesTest, SavesThatCannotOpenReportFailure)
{
    const SketchedShape shape(nullptr, { Vec(1, 2, 0) });
    for (Form form : { Form::Xml, Form::Str }) {
        SCOPED_TRACE(formName(form));
        testing::internal::CaptureStdout();
        // Opening a file does not create missing directories, so both savers fail before writing
        // anything.
        const bool saved = save(shape, form, path("no such directory/stroke"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), " Error: File cannot be opened!\n");
        EXPECT_FALSE(saved);
    }

    // A device that takes no writes.
    QBuffer readOnly;
    // The buffer is open but read-only, so the failure comes from the write itself and writeStr
    // has to report it.
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    EXPECT_FALSE(shape.writeStr(&readOnly));
}

TEST_F(StrokeFilesTest, SavingReplacesTheWholeFile)
{
    // In str form this is 4 + 500 * 24 = 12004 bytes against 100 for the small outline. If the old
    // tail stayed behind, the load would refuse the file for holding more than its points. The 500
    // equal points are no usable outline, but saving does not check that.
    const SketchedShape large(nullptr, std::vector<Vec>(500, Vec(1, 2, 0)));
    const SketchedShape small(nullptr, { Vec(3, 4, 0), Vec(13, 4, 0), Vec(13, 14, 0), Vec(3, 14, 0) });
    for (Form form : { Form::Xml, Form::Str }) {
        SCOPED_TRACE(formName(form));
        const QString name = path(QString("replaced.") + formName(form));
        ASSERT_TRUE(save(large, form, name));
        ASSERT_TRUE(save(small, form, name));
        SketchedShape read(nullptr);
        ASSERT_TRUE(load(read, form, name));
        expectSameBits(read.polygon, small.polygon);
    }
}

TEST_F(StrokeFilesTest, FailedSaveKeepsThePreviousFile)
{
    // Writes past 4 KiB fail (EFBIG) while the limit holds, as on a full disk.
    const SketchedShape previous(nullptr, { Vec(3, 4, 0), Vec(5, 6, 0), Vec(2, 9, 0), Vec(0, 5, 0) });
    // In str form 4 + 5000 * 24 = 120004 bytes, far past the limit, while the previous outline
    // takes 100 and fits.
    const SketchedShape large(nullptr, std::vector<Vec>(5000, Vec(1.0 / 3, 2.0 / 3, 0)));
    for (Form form : { Form::Xml, Form::Str }) {
        SCOPED_TRACE(formName(form));
        const QString name = path(QString("kept.") + formName(form));
        ASSERT_TRUE(save(previous, form, name));
        // Read before the limit is lowered, as the reference for the comparison after the failed
        // save.
        const QByteArray before = readFile(QString("kept.") + formName(form));

        rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limited = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without privileges.
        limited.rlim_cur = 4096;
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error instead,
        // so this has to come before the limit is set.
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        testing::internal::CaptureStdout();
        const bool savedLarge = save(large, form, name);
        const std::string output = testing::internal::GetCapturedStdout();
        // The limit goes back before the signal handler, so no write can meet the low limit with
        // the default action in force. It applies to files written by the whole process, so the
        // checks wait until it is lifted.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(savedLarge);
        EXPECT_EQ(output, " Error: File cannot be written!\n");
        // Shows that the failed save neither truncated nor partly overwrote the file. The load
        // after it confirms that the outline is still usable.
        EXPECT_EQ(readFile(QString("kept.") + formName(form)), before);
        SketchedShape read(nullptr);
        ASSERT_TRUE(load(read, form, name));
        expectSameBits(read.polygon, previous.polygon);
    }
}

} // namespace
