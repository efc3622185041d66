// The "Shape3d" element: writing a shape with its skeleton and mesh, and reading one back with
// every value checked before the shape changes.

#include "PointElement.h"
#include "Precondition.h"
#include "Shape3d.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <OpenMesh/Core/System/omstream.hh>
#include <QDomNodeList>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace
{

// Integer division drops the fraction, so 1,999,999 ns prints as 1. The `long long` result matches
// the `%lld` in the log lines.
long long milliseconds(qint64 nanoseconds)
{
    return static_cast<long long>(nanoseconds / 1000000);
}

// One "Vertex" element as read and checked, before there is a mesh to put it in. Bones stay
// numbers here because the shape's own bones are only made once the whole element has passed.
struct VertexRecord {
    OpenMesh::Vec3d position;
    // The place deform() starts from when it poses the vertex; `position` is the place the vertex
    // had when the shape was written.
    OpenMesh::Vec3d restPosition;
    double positionWeight = 1.0;
    // (bone number in the document, weight), in document order.
    std::vector<std::pair<int, double>> weights;
};

// One "Face" element: its corners are positions in the vertex list, so they can be checked against
// the vertex count and tried on a bare mesh before real handles exist.
struct FaceRecord {
    int vertices[3] = { 0, 0, 0 };
    int segmentID = 0;
};

// Fills `records` in document order and stops at the first bad value with a message. After a false
// return `records` may be partly filled, so the caller must throw it away.
bool readVertices(const QDomElement& meshElement, int boneCount, std::vector<VertexRecord>& records)
{
    const QDomNodeList list = meshElement.elementsByTagName("Vertex");
    if (!countAgrees(meshElement, "n_vertices", list.size())) {
        std::printf("n_vertices attribute is inconsistent!\n");
        return false;
    }
    // Sized by the elements found, once the stated count has been checked against them.
    records.resize(static_cast<size_t>(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement element = list.item(i).toElement();
        VertexRecord& record = records[static_cast<size_t>(i)];
        if (!childPoint(element, "Position", &record.position)
            || !childPoint(element, "RestPosition", &record.restPosition)) {
            std::printf("Vertex %d: a position is not a finite point!\n", i);
            return false;
        }
        bool ok = true;
        record.positionWeight = doubleAttribute(element, "PositionWeight", 1.0, &ok);
        // The negated comparison also refuses NaN, which a plain `< 0.0` would let through. The
        // test on a weight further down is written this way for the same reason.
        if (!ok || !(record.positionWeight >= 0.0)) {
            std::printf("Vertex %d: PositionWeight is not a finite number >= 0!\n", i);
            return false;
        }
        const QDomNodeList weights = element.elementsByTagName("SkinningWeight");
        record.weights.reserve(static_cast<size_t>(weights.size()));
        for (int k = 0; k < weights.size(); ++k) {
            const QDomElement weightElement = weights.item(k).toElement();
            int bone = 0;
            // With 3 bones the numbers 0 to 2 pass and 3 is refused. With no bones at all, any
            // SkinningWeight makes the read fail. initFromDOMElement() later indexes its bone list
            // with this number and does not test it again.
            if (!intAttribute(weightElement, "bone", 0, &bone) || bone < 0 || bone >= boneCount) {
                std::printf("Vertex %d: a SkinningWeight names a bone that is not one of the %d bones!\n", i,
                    boneCount);
                return false;
            }
            // Each weight is checked by itself, not the sum over the vertex, so 0.5 and 0.2 alone
            // are accepted and stored as they stand.
            const double weight = doubleAttribute(weightElement, "weight", 0.0, &ok);
            if (!ok || !(weight >= 0.0)) {
                std::printf("Vertex %d: a SkinningWeight weight is not a finite number >= 0!\n", i);
                return false;
            }
            // A bone named twice is kept twice here, in order; the choice between the two falls
            // when the entries go into the vertex's weight map.
            record.weights.emplace_back(bone, weight);
        }
    }
    return true;
}

// Needs the final vertex count, so it runs after readVertices(). Repeated vertices and bad
// connectivity pass here and are caught by firstRefusedFace().
bool readFaces(const QDomElement& meshElement, int vertexCount, std::vector<FaceRecord>& records)
{
    const QDomNodeList list = meshElement.elementsByTagName("Face");
    if (!countAgrees(meshElement, "n_faces", list.size())) {
        std::printf("n_faces attribute is inconsistent!\n");
        return false;
    }
    static const char* const corners[3] = { "v0", "v1", "v2" };
    records.resize(static_cast<size_t>(list.size()));
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement element = list.item(i).toElement();
        FaceRecord& record = records[static_cast<size_t>(i)];
        for (int c = 0; c < 3; ++c) {
            int& v = record.vertices[c];
            // The numbers mean positions in the document's vertex list, not the "id" attributes,
            // which the reader does not look at. With 8 vertices, 0 to 7 pass and 8 is refused.
            if (!intAttribute(element, corners[c], 0, &v) || v < 0 || v >= vertexCount) {
                std::printf("Face %d: %s is not one of the %d vertices!\n", i, corners[c], vertexCount);
                return false;
            }
        }
        if (!intAttribute(element, "segmentID", 0, &record.segmentID)) {
            std::printf("Face %d: segmentID is not an integer!\n", i);
            return false;
        }
    }
    return true;
}

// OpenMesh cannot take a face that repeats a vertex (it asserts), and refuses one that would make
// an edge or a vertex complex. Which faces it takes depends on the connectivity alone, so a trial
// on a bare mesh tells before the shape changes. Returns the number of the first face refused, or
// -1 when every face goes in.
int firstRefusedFace(size_t vertexCount, const std::vector<FaceRecord>& faces)
{
    // The reader names the refused face itself; OpenMesh's own complaint would be a second line.
    struct QuietOpenMesh {
        // Members are initialised before the constructor body runs, so this records the state from
        // before the stream is switched off. The destructor puts it back on either return, and
        // leaves a stream that was already off as it was.
        const bool wasEnabled = omerr().is_enabled();
        QuietOpenMesh() { omerr().disable(); }
        ~QuietOpenMesh()
        {
            if (wasEnabled)
                omerr().enable();
        }
    } quiet;
    TriMesh trial;
    // In a closed triangle mesh each edge belongs to two faces, so F faces have 3F/2 edges: 4
    // faces give 6, as in a tetrahedron. An open mesh has more, and the reserve is then only a
    // first guess.
    trial.reserve(vertexCount, 3 * faces.size() / 2, faces.size());
    // All points may sit at the origin because add_face() looks at connectivity, not at positions.
    for (size_t i = 0; i < vertexCount; ++i)
        trial.add_vertex(TriMesh::Point(0.0, 0.0, 0.0));
    // Whether a face fits depends on those added before it, so the trial must add them in the same
    // order as the real mesh does later.
    for (size_t i = 0; i < faces.size(); ++i) {
        const int* v = faces[i].vertices;
        const TriMesh::VertexHandle a(v[0]), b(v[1]), c(v[2]);
        // The repeat tests come first, and `||` stops at the first hit, so add_face() never sees a
        // face such as 4, 4, 7.
        if (a == b || b == c || a == c || !trial.add_face(a, b, c).is_valid())
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

// Writes the skeleton before the mesh, because that step hands out the bone numbers the vertex
// weights refer to. The shape itself is not changed.
QDomElement Shape3d::domElement(QDomDocument& document) const
{
    QElapsedTimer total;
    total.start();
    QDomElement element = document.createElement("Shape3d");
    element.setAttribute("numSegments", numSegments);
    element.setAttribute("numLimbParts", numLimbParts);
    element.setAttribute("isSkinned", isSkinned() ? 1 : 0);
    setDoubleAttribute(element, "sscale", sscale);

    // Filled by the skeleton's domElement(); `boneIds` is looked up again for every weight of
    // every vertex.
    QHash<TorSkeletonBone*, int> boneIds;
    QHash<TorSkeletonJoint*, int> jointIds;
    element.appendChild(skeleton.domElement(document, boneIds, jointIds));
    std::printf(" Skeleton done in: %lld milliseconds\n", milliseconds(total.nsecsElapsed()));

    QDomElement meshElement = document.createElement("Mesh");
    element.appendChild(meshElement);
    meshElement.setAttribute("n_vertices", static_cast<qulonglong>(mesh.n_vertices()));
    meshElement.setAttribute("n_faces", static_cast<qulonglong>(mesh.n_faces()));
    meshElement.setAttribute("n_edges", static_cast<qulonglong>(mesh.n_edges()));

    // Deleted elements are written too: callers save garbage-collected meshes.
    QElapsedTimer step;
    step.start();
    qint64 idTime = 0, basicTime = 0, weightTime = 0;
    // A vertex's number is its index, which is also its place among the Vertex elements, and that
    // place is what the reader resolves v0, v1 and v2 by.
    std::vector<int> vertexIds(mesh.n_vertices());
    QElapsedTimer part;
    part.start();
    for (size_t i = 0; i < mesh.n_vertices(); ++i) {
        const TriMesh::VertexHandle vh(static_cast<int>(i));
        // `mark` and `now` cut each pass into three stretches that follow on from one another:
        // numbering, basic attributes, weights. They are summed in nanoseconds and rounded only
        // when printed, since one vertex takes far less than a millisecond.
        qint64 mark = part.nsecsElapsed();
        vertexIds[i] = static_cast<int>(i);
        qint64 now = part.nsecsElapsed();
        idTime += now - mark;
        mark = now;

        QDomElement vertexElement = document.createElement("Vertex");
        meshElement.appendChild(vertexElement);
        vertexElement.setAttribute("id", vertexIds[i]);
        setDoubleAttribute(vertexElement, "PositionWeight", mesh.property(positionWeightHandle, vh));
        vertexElement.appendChild(pointDomElement(mesh.point(vh), document, "Position"));
        vertexElement.appendChild(
            pointDomElement(mesh.property(restPositionHandle, vh), document, "RestPosition"));
        now = part.nsecsElapsed();
        basicTime += now - mark;
        mark = now;

        for (const auto& entry : mesh.property(skinningWeightsHandle, vh)) {
            // A bone outside the skeleton has no number; writing it under another bone's would
            // move its weight there.
            const auto id = boneIds.constFind(entry.first);
            if (id == boneIds.constEnd())
                continue;
            QDomElement weightElement = document.createElement("SkinningWeight");
            vertexElement.appendChild(weightElement);
            weightElement.setAttribute("bone", id.value());
            setDoubleAttribute(weightElement, "weight", entry.second);
        }
        weightTime += part.nsecsElapsed() - mark;
    }
    std::printf(" Vertices done in: %lld milliseconds\n", milliseconds(step.nsecsElapsed()));
    std::printf(" Hash: %lld  basic: %lld  skinningweights: %lld milliseconds\n", milliseconds(idTime),
        milliseconds(basicTime), milliseconds(weightTime));

    step.restart();
    for (size_t i = 0; i < mesh.n_faces(); ++i) {
        const TriMesh::FaceHandle fh(static_cast<int>(i));
        QDomElement faceElement = document.createElement("Face");
        meshElement.appendChild(faceElement);
        // Following next_halfedge_handle() goes round the face in its own direction, so the
        // corners keep their orientation and the face is not flipped when read back.
        TriMesh::HalfedgeHandle h = mesh.halfedge_handle(fh);
        static const char* const corners[3] = { "v0", "v1", "v2" };
        for (int c = 0; c < 3; ++c) {
            faceElement.setAttribute(
                corners[c], vertexIds[static_cast<size_t>(mesh.to_vertex_handle(h).idx())]);
            h = mesh.next_halfedge_handle(h);
        }
        faceElement.setAttribute("segmentID", mesh.property(segmentIDHandle, fh));
    }
    std::printf(" Faces done in: %lld milliseconds\n", milliseconds(step.nsecsElapsed()));
    std::printf(" Shape3d::domElement() done in: %lld milliseconds\n", milliseconds(total.nsecsElapsed()));
    return element;
}

bool Shape3d::initFromDOMElement(const QDomElement& element)
{
    QElapsedTimer timer;
    timer.start();
    if (element.tagName() != "Shape3d") {
        std::printf("DOM element is not a Shape3d!\n");
        return false;
    }

    // Read and check everything first; the shape changes only once the whole element is sound.
    int fileSegments = 0, fileLimbParts = 0, fileSkinned = 0;
    // doubleAttribute() returns the value and reports success through the pointer, while
    // intAttribute() does the reverse; hence the separate flag, which joins the other three in one
    // test.
    bool scaleOk = true;
    const double fileScale = doubleAttribute(element, "sscale", 1.0, &scaleOk);
    if (!intAttribute(element, "numSegments", 0, &fileSegments)
        || !intAttribute(element, "numLimbParts", 0, &fileLimbParts)
        || !intAttribute(element, "isSkinned", 0, &fileSkinned) || !scaleOk) {
        std::printf("Shape3d: numSegments, numLimbParts, isSkinned or sscale is not a number!\n");
        return false;
    }

    const QDomElement skeletonElement = element.firstChildElement("Skeleton");
    std::vector<TorSkeletonBone*> bones;
    std::vector<TorSkeletonJoint*> joints;
    {
        // A scratch skeleton takes the element first, so a bad one is refused while the shape
        // still has its old skeleton. It ends with this block; of what it put in `bones`, only the
        // count is used before the second read.
        TorSkeleton check;
        if (!check.initFromDOMElement(skeletonElement, bones, joints))
            return false;
    }
    const int boneCount = static_cast<int>(bones.size());

    const QDomElement meshElement = element.firstChildElement("Mesh");
    if (meshElement.isNull()) {
        std::printf("Shape3d: there is no Mesh element!\n");
        return false;
    }
    std::vector<VertexRecord> vertices;
    std::vector<FaceRecord> faces;
    // `||` runs readVertices() to its end before the arguments of readFaces() are worked out, so
    // `vertices.size()` is already the final count.
    if (!readVertices(meshElement, boneCount, vertices)
        || !readFaces(meshElement, static_cast<int>(vertices.size()), faces))
        return false;
    // A mesh with faces left out would have holes the file does not show.
    const int refusedFace = firstRefusedFace(vertices.size(), faces);
    if (refusedFace >= 0) {
        std::printf("Face %d: the mesh cannot take it (a repeated vertex, or an edge or vertex it would "
                    "make complex)!\n",
            refusedFace);
        return false;
    }

    // The skeleton element is known to be sound: reading it again into the shape succeeds.
    const bool skeletonRead = skeleton.initFromDOMElement(skeletonElement, bones, joints);
    VANDREL_PRECONDITION(skeletonRead);
    (void)skeletonRead;
    // These lists can hold pointers to bones of the skeleton just replaced, so they are emptied
    // with it. From here on no path returns false.
    highlightedBones.clear();
    straightInfo.clear();
    skinningWeightsChanged();
    numSegments = fileSegments;
    numLimbParts = fileLimbParts;
    sscale = fileScale;
    // deform() does nothing while this is false, and a shape from a file brings its weights with
    // it.
    skinningSetupFinished = true;

    mesh.clear();
    mesh.property(isSkinnedHandle) = fileSkinned != 0;
    // A shape read from a file carries the build-time properties, unfilled, as a new shape does.
    addBuildTimeProperties();

    // Reserve for what the file holds, never for what its attributes claim.
    size_t edgeRoom = 3 * faces.size() / 2;
    bool edgesGiven = false;
    // A missing or unreadable n_edges leaves the estimate in place. A claim is capped at three
    // edges per face, the most that faces sharing no edge can have: with 4 faces, a claim of
    // 1,000,000 reserves 12.
    const qulonglong claimedEdges = meshElement.attribute("n_edges").toULongLong(&edgesGiven);
    if (edgesGiven)
        edgeRoom = static_cast<size_t>(std::min<qulonglong>(claimedEdges, 3 * faces.size()));
    mesh.reserve(vertices.size(), edgeRoom, faces.size());

    // Entry i belongs to the i-th Vertex element, which turns the corner numbers of the faces into
    // handles.
    std::vector<TriMesh::VertexHandle> handles;
    handles.reserve(vertices.size());
    for (const VertexRecord& record : vertices) {
        const TriMesh::VertexHandle vh = addVertex(record.position);
        mesh.property(restPositionHandle, vh) = record.restPosition;
        mesh.property(positionWeightHandle, vh) = record.positionWeight;
        SkinningWeights& weights = mesh.property(skinningWeightsHandle, vh);
        for (const auto& entry : record.weights)
            weights.insert(
                std::make_pair(bones[static_cast<size_t>(entry.first)], entry.second)); // first one stays
        handles.push_back(vh);
    }

    for (const FaceRecord& record : faces) {
        const TriMesh::FaceHandle fh = mesh.add_face(handles[static_cast<size_t>(record.vertices[0])],
            handles[static_cast<size_t>(record.vertices[1])],
            handles[static_cast<size_t>(record.vertices[2])]);
        // The trial above took every face on the same connectivity.
        VANDREL_PRECONDITION(fh.is_valid());
        mesh.property(segmentIDHandle, fh) = record.segmentID;
    }

    // Face normals come first because OpenMesh averages them to get the vertex normals.
    mesh.update_face_normals();
    mesh.update_vertex_normals();
    std::printf(
        " Shape3d::initFromDOMElement() done in: %lld milliseconds\n", milliseconds(timer.nsecsElapsed()));
    return true;
}
