// OpenMesh's reader grows point-valued properties from a default-constructed, indeterminate point;
// GCC says so where the reader is instantiated. The reader writes every value it adds.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "AppFixture.h"

#include "OutlineFixtures.h"
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "ShapeView.h"
#include "SketchedShape.h"
#include "Undo.h"
#include "Vandrel.h"
#include "World.h"
#include "WorldFixtures.h"
#include "WorldView.h"

#include <OpenMesh/Core/IO/MeshIO.hh>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{

// Gives each test a fresh directory of its own and quiet wrappers around saving and loading. Names
// passed to path() and lists from files() are both relative to that directory, so what a save
// leaves behind can be compared name by name.
class ShapeFileTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // with a directory that could not be made.
        ASSERT_TRUE(dir.isValid());
    }

    // A built part placed in the main view and moved off its first place.
    ShapeView* addMovedPart()
    {
        ShapeView* part = addBuiltPart(mainView(), OutlineFixtures::threeArmedStar(100.0));
        // A null part is passed on to the caller, which has to check it. The offset and the
        // oblique turn keep the frame away from identity, so a file that lost the placement could
        // not pass for a good one.
        if (part) {
            part->frame.translate(qglviewer::Vec(12.5, -30.25, 40.0));
            part->frame.rotate(qglviewer::Quaternion(qglviewer::Vec(0.2, 1.0, 0.3), 0.7));
        }
        return part;
    }

    // Saves quietly; returns what was printed.
    static std::string saveAs(ShapeView* part, const QString& fileName, bool* written = nullptr)
    {
        // GoogleTest allows one stdout capture at a time, so nothing may return between this call
        // and GetCapturedStdout, and a caller must not hold a capture of its own.
        testing::internal::CaptureStdout();
        const bool ok = part->saveAs(fileName);
        if (written)
            *written = ok;
        return testing::internal::GetCapturedStdout();
    }

    // Loads into the main view's world; returns what was printed.
    std::string load(const QString& fileName, bool* loaded)
    {
        // The same single capture as in saveAs, but here the result pointer is required: it is
        // written without a null check.
        testing::internal::CaptureStdout();
        *loaded = mainView()->loadShapeFile(fileName);
        return testing::internal::GetCapturedStdout();
    }

    // Every file under the directory, by path relative to it.
    QStringList files() const
    {
        QStringList found;
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(dir.path()).relativeFilePath(it.next());
        // QDirIterator promises no order. Sorting lets the result be compared directly with a list
        // written in the test, which must then be in sorted order too.
        found.sort();
        return found;
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Deleted with its contents when the fixture goes, which works only if the folders inside are
    // writable again by then.
    QTemporaryDir dir;
};

void expectSamePlacement(const ShapeView& expected, const ShapeView& actual)
{
    EXPECT_LT((actual.frame.position() - expected.frame.position()).norm(), 1e-9);
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped. For unit quaternions an angle a between them gives about 1 - a*a/8, so 1e-12 lets
    // through roughly 3e-6 radians.
    EXPECT_NEAR(
        std::abs(qglviewer::Quaternion::dot(actual.frame.orientation(), expected.frame.orientation())), 1.0,
        1e-12);
    // These are the values relative to the reference frame, not world values. They fix the
    // placement in the world only together with the checks of frame above and of the reference
    // frame below.
    EXPECT_LT((actual.final_frame.translation() - expected.final_frame.translation()).norm(), 1e-9);
    EXPECT_NEAR(
        std::abs(qglviewer::Quaternion::dot(actual.final_frame.rotation(), expected.final_frame.rotation())),
        1.0, 1e-12);
    // The inner frame must hang from the loaded part's own frame. Tied to another part's frame, it
    // would pass the checks above and then stay behind when this part is moved.
    EXPECT_EQ(actual.final_frame.referenceFrame(), &actual.frame);
}

// An unreadable file and an empty one both give an empty array, so a caller that builds on the
// bytes has to check for that first.
QByteArray readAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Makes the directory refuse new entries, even to the superuser where the file system allows it,
// for the life of the object.
class LockedDirectory
{
public:
    explicit LockedDirectory(const QString& path)
        : path_(path)
    {
        // Opened for reading only, which is enough for the flag calls. The descriptor stays open
        // because the destructor needs it to clear the flag again.
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            // The flag is added to those just read, so the directory's other attributes survive.
            flags |= FS_IMMUTABLE_FL;
            immutable_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
        // The fallback when the flag cannot be set, as for an ordinary user. Removing the write
        // permission stops that user but not the superuser, which is why the flag is tried first.
        if (!immutable_)
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    ~LockedDirectory()
    {
        int flags = 0;
        // The flag has to go before the permissions are set, since an immutable directory refuses
        // that change as well. It is cleared only if this object set it.
        if (immutable_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0)
            ::close(fd_);
        // Sets full access for the owner whatever the permissions were before, so that the
        // temporary directory can be deleted.
        QFile::setPermissions(
            path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Whether a new file really cannot be made there.
    bool locks() const
    {
        // Tries it out instead of trusting the steps above, as both may have had no effect. A
        // probe that does get made is removed, so the directory is left as it was.
        QFile probe(QDir(path_).filePath("probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.remove();
        return false;
    }

private:
    QString path_;
    int fd_ = -1;
    bool immutable_ = false;
};

} // namespace

TEST_F(ShapeFileTest, ASavedPartLoadsBackWithTheSameContentAndPlacement)
{
    ShapeView* part = addMovedPart();
    ASSERT_NE(part, nullptr);
    // The set-up must still be open here, or finding it finished after the save would prove
    // nothing about saving.
    ASSERT_FALSE(part->shape->skinningSetupFinished);

    bool written = false;
    const std::string printed = saveAs(part, path("robot.shape"), &written);
    EXPECT_TRUE(written);
    EXPECT_NE(printed.find(" Shape3d::domElement() and appendChild done in: "), std::string::npos) << printed;
    // Saving finishes the skinning set-up first, so the weights saved are the final ones.
    EXPECT_TRUE(part->shape->skinningSetupFinished);

    const QByteArray text = readAll(path("robot.shape"));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ShapeView>\n  <Shape3d"))
        << text.left(80).toStdString();
    QDomDocument document;
    ASSERT_TRUE(document.setContent(text));
    QStringList children;
    for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        children << e.tagName();
    EXPECT_EQ(document.documentElement().tagName(), "ShapeView");
    // The comparison covers order as well as names: the shape first, then the outer frame, then
    // the inner one.
    EXPECT_EQ(children, QStringList({ "Shape3d", "frame", "final_frame" }));

    bool loaded = false;
    // Counted after the part was added, so the difference checked below is the load's own single
    // undo record.
    const size_t records = undoList.size();
    load(path("robot.shape"), &loaded);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(worldShapes.size(), 2u);
    ShapeView* copy = worldShapes.back();
    expectSameShape(*part->shape, *copy->shape);
    expectSamePlacement(*part, *copy);
    EXPECT_EQ(copy->viewer, mainView());
    EXPECT_TRUE(copy->shape->skinningSetupFinished);
    EXPECT_EQ(undoList.size(), records + 1);
    EXPECT_NE(dynamic_cast<AddUndo*>(undoList.back()), nullptr);

    // The OFF beside it holds the mesh's points and triangles. OpenMesh's OFF writer passes the
    // points through single precision.
    TriMesh off;
    ASSERT_TRUE(OpenMesh::IO::read_mesh(off, path("robot.off").toStdString()));
    ASSERT_EQ(off.n_vertices(), part->shape->mesh.n_vertices());
    EXPECT_EQ(off.n_faces(), part->shape->mesh.n_faces());
    for (TriMesh::VertexHandle vh : off.vertices()) {
        const OpenMesh::Vec3d& p = part->shape->mesh.point(vh);
        // Rounding to single precision changes a coordinate by at most about 6e-8 of its size, so
        // the whole point moves by less than 1e-7 of its length. The limit is relative because a
        // fixed one would depend on the size of the part.
        EXPECT_LE((off.point(vh) - p).norm(), 1e-7 * p.norm()) << vh.idx();
    }
    for (TriMesh::FaceHandle fh : off.faces()) {
        std::vector<int> read, made;
        for (TriMesh::VertexHandle vh : off.fv_range(fh))
            read.push_back(vh.idx());
        for (TriMesh::VertexHandle vh : part->shape->mesh.fv_range(fh))
            made.push_back(vh.idx());
        // The lists must agree from the first vertex on, so a triangle with reversed winding or
        // another starting corner fails too.
        EXPECT_EQ(read, made) << fh.idx();
    }
}

TEST_F(ShapeFileTest, TheNameChoosesWhatIsWritten)
{
    ShapeView* part = addPillowPart(mainView(), QRectF(300.0, 300.0, 120.0, 40.0));
    ASSERT_TRUE(QDir(dir.path()).mkpath("dir"));
    struct Row {
        const char* name;
        QStringList files;
        bool written;
    };
    // Each list is in the order files() sorts to. The rows expect the given name to be kept, with
    // no ending added to "robot", and the OFF to take the name with its ending replaced. The FBX
    // name, matched in capitals, gets no OFF.
    const Row rows[] = {
        { "robot.shape", { "robot.off", "robot.shape" }, true },
        { "robot", { "robot", "robot.off" }, true },
        { "dir/robot", { "dir/robot", "dir/robot.off" }, true },
        { "robot.FBX", { "robot.FBX" }, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the last row wrote, or its files would show up in this row's list. Folders
        // are not listed, so "dir" stays for the row that needs it.
        for (const QString& file : files())
            QFile::remove(path(file));
        bool written = true;
        const std::string printed = saveAs(part, path(row.name), &written);
        EXPECT_EQ(files(), row.files);
        EXPECT_EQ(written, row.written) << printed;
    }
}

TEST_F(ShapeFileTest, AFailedSaveKeepsTheOldFileAndWritesNoOff)
{
    ShapeView* part = addPillowPart(mainView(), QRectF(300.0, 300.0, 120.0, 40.0));
    ASSERT_TRUE(QDir(dir.path()).mkpath("locked"));
    const QString old = path("locked/robot.shape");
    ASSERT_TRUE(writeAll(old, "an older save\n"));
    {
        LockedDirectory locked(path("locked"));
        // Skipping leaves the whole test, including the folder case further down. The lock's
        // destructor still runs on the way out.
        if (!locked.locks())
            GTEST_SKIP() << "this file system lets the test write anywhere";
        bool written = true;
        // Neither kind of lock stops writing into a file that already exists. A save that
        // overwrote the old file in place would therefore succeed here, so the expected failure
        // requires a new file to be made beside it first.
        const std::string printed = saveAs(part, old, &written);
        EXPECT_FALSE(written);
        EXPECT_EQ(printed, " Error: File cannot be opened!\n");
    }
    EXPECT_EQ(readAll(old), "an older save\n");
    EXPECT_FALSE(QFile::exists(path("locked/robot.off")));

    // A shape file that cannot take the place of what is there (a folder) leaves the OFF unwritten.
    ASSERT_TRUE(QDir(dir.path()).mkpath("busy.shape/inside"));
    // The directory itself is writable this time, so the save gets further before it fails. Only
    // some message is required, not a particular text.
    bool written = true;
    const std::string printed = saveAs(part, path("busy.shape"), &written);
    EXPECT_FALSE(written);
    EXPECT_FALSE(printed.empty());
    EXPECT_FALSE(QFile::exists(path("busy.off")));
}

TEST_F(ShapeFileTest, ABadFileAddsNothing)
{
    ShapeView* part = addPillowPart(mainView(), QRectF(300.0, 300.0, 120.0, 40.0));
    saveAs(part, path("good.shape"));
    const QByteArray good = readAll(path("good.shape"));
    ASSERT_FALSE(good.isEmpty());
    // A stroke file is well-formed XML with another root, so it gets past the parser and has to be
    // turned away by the root check.
    SketchedShape stroke(window->sketchView(), OutlineFixtures::ellipse());
    ASSERT_TRUE(stroke.saveXML(path("stroke.xml")));

    // The good file with one element changed.
    auto edited = [&good](const std::function<void(QDomElement&)>& edit) {
        // Parsed anew on every call, so one row's change never reaches another. The root handle
        // shares its node with the document, which is why an edit through it shows up in the bytes
        // returned.
        QDomDocument document;
        document.setContent(good);
        QDomElement root = document.documentElement();
        edit(root);
        return document.toByteArray(2);
    };
    // The element is passed by value, but a QDomElement is only a handle, so the attributes are
    // set in the caller's document.
    auto setAll = [](QDomElement element, const QStringList& names, const QString& value) {
        for (const QString& name : names)
            element.setAttribute(name, value);
    };
    struct Row {
        const char* name;
        QByteArray bytes;
        const char* printed;
    };
    const Row rows[] = {
        { "a wrong root", "<?xml version=\"1.0\"?>\n<Robot/>\n", "DOM element is not a ShapeView!\n" },
        { "a stroke file", readAll(path("stroke.xml")), "DOM element is not a ShapeView!\n" },
        { "a truncated file", good.left(good.size() / 2), "Error parsing the XML file!\n" },
        { "no frame", edited([](QDomElement& root) { root.removeChild(root.firstChildElement("frame")); }),
            "frame element" },
        { "a NaN in the frame", edited([](QDomElement& root) {
             // Qt reads "nan" as a number without reporting an error, so a check that the text
             // parses is not enough to refuse it.
             root.firstChildElement("frame").firstChildElement("position").setAttribute("y", "nan");
         }),
            "frame element" },
        { "a zero quaternion in the frame", edited([&](QDomElement& root) {
             // With all four parts 0 the quaternion has length 0 and cannot be normalised, so it
             // describes no rotation.
             setAll(root.firstChildElement("frame").firstChildElement("orientation"),
                 { "q0", "q1", "q2", "q3" }, "0");
         }),
            "frame element" },
        { "a zero quaternion in the final frame", edited([&](QDomElement& root) {
             // The longer text is expected here because "frame element" also occurs inside
             // "final_frame element".
             setAll(root.firstChildElement("final_frame").firstChildElement("orientation"),
                 { "q0", "q1", "q2", "q3" }, "0");
         }),
            "final_frame element" },
        { "no Shape3d",
            edited([](QDomElement& root) { root.removeChild(root.firstChildElement("Shape3d")); }),
            "DOM element is not a Shape3d!\n" },
        { "a Shape3d the shape refuses", edited([](QDomElement& root) {
             // The frames in this file are good and the fault lies deep in the mesh, so the row
             // shows that a shape which fails to load keeps the whole view out of the world.
             root.firstChildElement("Shape3d")
                 .firstChildElement("Mesh")
                 .elementsByTagName("Position")
                 .item(0)
                 .toElement()
                 .setAttribute("x", "inf");
         }),
            "not a finite point" },
    };
    // Taken once, before the loop: no row may change either count, so the same numbers hold for
    // all of them.
    const size_t shapes = worldShapes.size();
    const size_t records = undoList.size();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(writeAll(path("bad.shape"), row.bytes));
        bool loaded = true;
        const std::string printed = load(path("bad.shape"), &loaded);
        EXPECT_FALSE(loaded);
        EXPECT_NE(printed.find(row.printed), std::string::npos) << printed;
        EXPECT_EQ(worldShapes.size(), shapes);
        EXPECT_EQ(undoList.size(), records);
    }
    bool loaded = true;
    EXPECT_EQ(load(path("missing.shape"), &loaded), "File cannot be opened\n");
    EXPECT_FALSE(loaded);
    EXPECT_EQ(worldShapes.size(), shapes);
}
