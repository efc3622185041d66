/*
 * Writes shapes to XML elements and reads them back, comparing the two with expectSameShape.
 * Elements are built by domElement and hung under a root by written(); tests may then edit that
 * tree before initFromDOMElement reads it. The reader builds its own bones and joints, goes by
 * document order rather than by the written ids, and replaces what the target shape held. The last
 * part damages one sound file in many ways and demands that the reader refuses it with a single
 * line and leaves the target as it was. Both directions print to standard output, so the order of
 * writing, capturing and reading matters.
 */
#include "Shape3d.h"
#include "ShapeFixtures.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QDomDocument>
#include <QDomNodeList>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace
{

// The index counts over the whole document in document order, whatever the parent: with three
// joints, Position 3 belongs to vertex 0. Past the end the result is a null element. What comes
// back is a handle on the node itself, so edits made through it change the document.
QDomElement firstElement(QDomDocument& document, const char* tag, int index = 0)
{
    return document.elementsByTagName(tag).item(index).toElement();
}

// The tube with a posed skeleton and awkward numbers (thirds do not end in decimal), written to
// a document of its own.
TubeFixture awkwardTube()
{
    TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished);
    Shape3d& shape = *tube.shape;
    shape.sscale = 1.0 / 3.0;
    // Neither count follows from the two bones, so they can survive only by being read from the
    // attributes.
    shape.numSegments = 7;
    shape.numLimbParts = 3;
    // Moves the current position but not the rest position, so a mix-up of the two in the file
    // would show.
    tube.joints[2]->position += OpenMesh::Vec3d(0.1, 1.0 / 7.0, -0.2);
    tube.bones[1]->rotate(tube.joints[1], qglviewer::Quaternion(qglviewer::Vec(1, 2, 3), 0.7), 1);
    // Values such as 1/3 need up to 17 significant digits in text to come back as the same double.
    shape.mesh.point(TriMesh::VertexHandle(3)) += OpenMesh::Vec3d(1e-17, 1.0 / 3.0, 0);
    return tube;
}

QDomDocument written(const Shape3d& shape)
{
    QDomDocument document;
    QDomElement root = document.createElement("ShapeView");
    document.appendChild(root);
    // The element must hang in the tree: neither toString nor a search by tag name sees a node
    // that the document merely created.
    root.appendChild(shape.domElement(document));
    return document;
}

TEST(Shape3dElement, RoundTripKeepsEveryValueExactly)
{
    TubeFixture tube = awkwardTube();
    QDomDocument document = written(*tube.shape);
    // Through text, as a file would go.
    QDomDocument reread;
    ASSERT_TRUE(reread.setContent(document.toString()));

    Shape3d shape;
    // Capturing starts after written() has run, so the writer's timings stay out of the text and
    // only the reader's output is examined.
    testing::internal::CaptureStdout();
    const bool ok = shape.initFromDOMElement(reread.documentElement().firstChildElement("Shape3d"));
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << output;
    // A reverse search limited to position 0 returns 0 just when the output starts with the text,
    // so nothing may be printed ahead of the timing line.
    EXPECT_EQ(0u, output.rfind(" Shape3d::initFromDOMElement() done in: ", 0)) << output;
    expectSameShape(*tube.shape, shape);
    // Each weight map names bones of the new skeleton.
    for (TriMesh::VertexHandle vh : shape.mesh.vertices()) {
        // The maps are keyed by bone pointers. A key copied from the source shape would belong to
        // another skeleton, so each one is looked up among the bones just read.
        for (const auto& entry : shape.mesh.property(shape.skinningWeightsHandle, vh))
            EXPECT_EQ(1u, shape.skeleton.bones.count(entry.first));
    }
    EXPECT_TRUE(shape.mesh.has_vertex_normals());
    // Normals are not expected from the file; a unit face normal shows that they were worked out
    // after reading.
    EXPECT_NEAR(1.0, shape.mesh.normal(TriMesh::FaceHandle(0)).norm(), 1e-12);
}

TEST(Shape3dElement, WriterUsesTheFileTagsAndPrintsItsTimings)
{
    TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, 2, 3);
    QDomDocument document;
    testing::internal::CaptureStdout();
    QDomElement element = tube.shape->domElement(document);
    const std::string output = testing::internal::GetCapturedStdout();
    // Only the labels are compared, since the times behind them change from run to run.
    for (const char* line : { " Skeleton done in: ", " Vertices done in: ", " Hash: ", "  basic: ",
             "  skinningweights: ", " Faces done in: ", " Shape3d::domElement() done in: " })
        EXPECT_NE(std::string::npos, output.find(line)) << line;

    EXPECT_EQ("Shape3d", element.tagName());
    EXPECT_EQ("1", element.attribute("isSkinned"));
    EXPECT_EQ("2", element.attribute("numSegments"));
    // The skeleton has to be the first child, with the mesh as its next sibling further down;
    // asking for the tag by name would not notice a changed order.
    const QDomElement skeleton = element.firstChildElement();
    EXPECT_EQ("Skeleton", skeleton.tagName());
    EXPECT_EQ("3", skeleton.attribute("numJoints"));
    EXPECT_EQ("2", skeleton.attribute("numBones"));
    const QDomElement joint = skeleton.firstChildElement("Joints").firstChildElement("Joint");
    EXPECT_EQ("0", joint.attribute("joint_id"));
    EXPECT_FALSE(joint.firstChildElement("Position").isNull());
    EXPECT_FALSE(joint.firstChildElement("RestPosition").isNull());
    const QDomElement bone = skeleton.firstChildElement("Bones").firstChildElement("Bone");
    EXPECT_EQ("0", bone.attribute("bone_id"));
    for (const char* name : { "segmentID", "joint0ID", "joint1ID" })
        EXPECT_TRUE(bone.hasAttribute(name)) << name;
    // The bone is unturned, and q3 is the scalar part of the quaternion, so the identity has 1
    // there.
    EXPECT_EQ("1", bone.firstChildElement("Orientation").attribute("q3"));

    const QDomElement mesh = skeleton.nextSiblingElement();
    EXPECT_EQ("Mesh", mesh.tagName());
    EXPECT_EQ("8", mesh.attribute("n_vertices")); // two rings of three and two cap centres
    // The wall has 3 quads split into 6 triangles and each cap adds 3, which makes 12. Every edge
    // of a closed mesh borders two triangles, so there are 12 * 3 / 2 = 18 edges.
    EXPECT_EQ("12", mesh.attribute("n_faces"));
    EXPECT_EQ("18", mesh.attribute("n_edges"));
    const QDomElement vertex = mesh.firstChildElement("Vertex");
    EXPECT_EQ("0", vertex.attribute("id"));
    EXPECT_EQ("0.5", vertex.attribute("PositionWeight"));
    // Vertex 0 lies at the bottom and belongs wholly to the first bone, yet both entries are
    // written: a weight of 0 is kept in the file.
    EXPECT_EQ(2, vertex.elementsByTagName("SkinningWeight").size());
    const QDomElement face = mesh.firstChildElement("Face");
    for (const char* name : { "v0", "v1", "v2", "segmentID" })
        EXPECT_TRUE(face.hasAttribute(name)) << name;
    EXPECT_EQ(12, mesh.elementsByTagName("Face").size());
}

TEST(Shape3dElement, SpherePartAndUnskinnedShapeSurviveARoundTrip)
{
    std::unique_ptr<Shape3d> sphere = makeSpherePart(1.5, OpenMesh::Vec3d(1, 2, 3));
    TubeFixture tube = makeCappedTube(SkinState::NotSkinned);
    for (Shape3d* source : { sphere.get(), tube.shape.get() }) {
        QDomDocument document = written(*source);
        Shape3d shape;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(shape.initFromDOMElement(firstElement(document, "Shape3d")));
        // The text is not needed, but the call ends the capture; the test library allows only one
        // at a time, and the next round starts another.
        testing::internal::GetCapturedStdout();
        expectSameShape(*source, shape);
    }
}

TEST(Shape3dElement, ReadingOverAShapeMakesItAFreshlyReadShape)
{
    TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished);
    QDomDocument document = written(*tube.shape);
    std::unique_ptr<Shape3d> sphere = makeSpherePart(); // unfinished, build data present
    // Leftovers that a shape just read from a file would not have. Both containers must be empty
    // after reading.
    sphere->straightInfo.insert(0, StraightVertexInfo());
    sphere->highlightedBones.insert(nullptr);
    sphere->finishSkinningSetup(); // drops the build-time properties...
    // Set back by hand, so that the true found after reading must come from the reader and not
    // from the call above.
    sphere->skinningSetupFinished = false;

    testing::internal::CaptureStdout();
    ASSERT_TRUE(sphere->initFromDOMElement(firstElement(document, "Shape3d")));
    testing::internal::GetCapturedStdout();
    expectSameShape(*tube.shape, *sphere);
    EXPECT_TRUE(sphere->skinningSetupFinished);
    EXPECT_TRUE(sphere->straightInfo.empty());
    EXPECT_TRUE(sphere->highlightedBones.empty());
    // ...which a shape read from a file carries again, zero on every vertex.
    ASSERT_TRUE(sphere->straightPositionHandle.is_valid());
    ASSERT_TRUE(sphere->vertexSegmentHandle.is_valid());
    for (TriMesh::VertexHandle vh : sphere->mesh.vertices()) {
        // The properties exist again after reading, but their values are not in the file, so they
        // start from zero.
        EXPECT_EQ(OpenMesh::Vec3d(0, 0, 0), sphere->mesh.property(sphere->straightPositionHandle, vh));
        EXPECT_EQ(0, sphere->mesh.property(sphere->vertexSegmentHandle, vh));
    }
}

// Files that are sound but sparse: defaults fill in, document order decides.
TEST(Shape3dElement, DefaultsAndDocumentOrder)
{
    TubeFixture tube = makeCappedTube(SkinState::SkinnedFinished, 2, 3);
    QDomDocument document = written(*tube.shape);
    QDomElement shapeElement = firstElement(document, "Shape3d");
    QDomElement mesh = firstElement(document, "Mesh");
    // A missing scale reads as 1. A missing vertex count is no mismatch: the check applies to a
    // count that is given, and the number of Vertex elements decides.
    shapeElement.removeAttribute("sscale");
    mesh.removeAttribute("n_vertices");
    QDomElement first = firstElement(document, "Vertex");
    first.removeAttribute("PositionWeight");
    // The id is not used for numbering, so even text in it is harmless; this stays vertex 0
    // because it comes first.
    first.setAttribute("id", "garbage");
    // A second weight for the same bone: the first one stays.
    QDomElement weight = first.firstChildElement("SkinningWeight");
    // The copy goes to the end of the vertex, behind the original with the same bone. Its weight
    // of 0.125 differs from both genuine weights, so it would be recognised if it won.
    QDomElement repeated = weight.cloneNode().toElement();
    repeated.setAttribute("weight", "0.125");
    first.appendChild(repeated);
    // The ids become 99, 98 and 97 while the bones go on naming joints 0 to 2. Reading succeeds
    // because those names are places in document order.
    for (int i = 0; i < 3; ++i)
        firstElement(document, "Joint", i).setAttribute("joint_id", 99 - i);

    Shape3d shape;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(shape.initFromDOMElement(shapeElement));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, output.find("inconsistent")) << output;
    EXPECT_EQ(1.0, shape.sscale);
    const TriMesh::VertexHandle v0(0);
    // The file held 0.5 before the attribute was removed, so 1 can only be the default.
    EXPECT_EQ(1.0, shape.mesh.property(shape.positionWeightHandle, v0));
    const SkinningWeights& weights = shape.mesh.property(shape.skinningWeightsHandle, v0);
    // Still two entries after three elements: the repeated bone neither adds an entry nor replaces
    // one.
    ASSERT_EQ(2u, weights.size());
    // Vertex 0 lies at z = 0: the ramp gives the first bone everything, never the repeat's 0.125.
    for (const auto& entry : weights)
        EXPECT_EQ(entry.first->segmentID == 0 ? 1.0 : 0.0, entry.second);
    EXPECT_EQ(3u, shape.skeleton.joints.size());
}

// Damaged and hostile files: each is refused with its line and leaves the shape as it was.
struct MalformedCase {
    const char* name;
    std::function<void(QDomDocument&)> damage;
    const char* message;
};

void setOn(QDomDocument& document, const char* tag, int index, const char* attribute, const char* value)
{
    QDomElement element = firstElement(document, tag, index);
    // Setting an attribute on a null element does nothing, so a mistyped tag or index would leave
    // the file sound. The assertion returns from this helper only, not from the calling test.
    ASSERT_FALSE(element.isNull()) << tag;
    element.setAttribute(attribute, value);
}

// Appends behind the tube's two bones, so the new one is number 2 in the messages. It carries only
// its two ends, which is what the cases using it are about.
void addBone(QDomDocument& document, int joint0, int joint1)
{
    QDomElement bones = firstElement(document, "Bones");
    QDomElement bone = document.createElement("Bone");
    bone.setAttribute("joint0ID", joint0);
    bone.setAttribute("joint1ID", joint1);
    bones.appendChild(bone);
    // Raised along with the new bone, so that the count on the Skeleton does not become a reason
    // for refusal of its own.
    firstElement(document, "Skeleton").setAttribute("numBones", 3);
}

// One more face after the tube's 60, with the count kept right.
void appendFace(QDomDocument& document, int v0, int v1, int v2)
{
    QDomElement mesh = firstElement(document, "Mesh");
    QDomElement face = document.createElement("Face");
    face.setAttribute("v0", v0);
    face.setAttribute("v1", v1);
    face.setAttribute("v2", v2);
    mesh.appendChild(face);
    mesh.setAttribute("n_faces", 61);
}

// Indices count through the document. Joints precede vertices, so the first 3 Position and
// RestPosition elements are the joints', and 3 + 4 means vertex 4. Each vertex has two
// SkinningWeight elements, so number 9 belongs to vertex 4 and number 5 to vertex 2. The messages
// use the same zero-based numbers, and the limits in them are the default tube's 32 vertices, 3
// joints and 2 bones. An index equal to the count, such as 32 for a face corner, is already out of
// range.
const MalformedCase malformedCases[] = {
    { "WrongShapeTag", [](QDomDocument& d) { firstElement(d, "Shape3d").setTagName("Shape"); },
        "DOM element is not a Shape3d!\n" },
    { "LowerCaseSkeletonTag", [](QDomDocument& d) { firstElement(d, "Skeleton").setTagName("skeleton"); },
        "DOM element is not a skeleton!\n" },
    { "NoMesh", [](QDomDocument& d) { firstElement(d, "Mesh").setTagName("Meshes"); }, "no Mesh element" },
    { "OneVertexTooMany", [](QDomDocument& d) { setOn(d, "Mesh", 0, "n_vertices", "33"); },
        "n_vertices attribute is inconsistent!\n" },
    { "HugeVertexCount", [](QDomDocument& d) { setOn(d, "Mesh", 0, "n_vertices", "4000000000"); },
        "n_vertices attribute is inconsistent!\n" },
    { "NegativeFaceCount", [](QDomDocument& d) { setOn(d, "Mesh", 0, "n_faces", "-60"); },
        "n_faces attribute is inconsistent!\n" },
    { "JointCountOnSkeleton", [](QDomDocument& d) { setOn(d, "Skeleton", 0, "numJoints", "4"); },
        "numJoints attribute is inconsistent!\n" },
    { "HugeJointCountOnJoints", [](QDomDocument& d) { setOn(d, "Joints", 0, "numJoints", "4000000000"); },
        "numJoints attribute is inconsistent!\n" },
    { "BoneCountOnBones", [](QDomDocument& d) { setOn(d, "Bones", 0, "numBones", "1"); },
        "numBones attribute is inconsistent!\n" },
    { "FaceIndexPastTheEnd", [](QDomDocument& d) { setOn(d, "Face", 5, "v1", "32"); },
        "Face 5: v1 is not one of the 32 vertices!\n" },
    { "NegativeFaceIndex", [](QDomDocument& d) { setOn(d, "Face", 0, "v2", "-1"); },
        "Face 0: v2 is not one of the 32 vertices!\n" },
    { "FractionalFaceIndex", [](QDomDocument& d) { setOn(d, "Face", 0, "v0", "1.5"); },
        "Face 0: v0 is not one of the 32 vertices!\n" },
    { "BoneEndPastTheEnd", [](QDomDocument& d) { setOn(d, "Bone", 1, "joint1ID", "3"); },
        "Bone 1: an end is not one of the 3 joints!\n" },
    { "NegativeBoneEnd", [](QDomDocument& d) { setOn(d, "Bone", 0, "joint0ID", "-2"); },
        "Bone 0: an end is not one of the 3 joints!\n" },
    { "SelfBone", [](QDomDocument& d) { addBone(d, 1, 1); }, "Bone 2: joins joint 1 to itself!\n" },
    { "Cycle",
        [](QDomDocument& d) {
            const QDomElement b0 = firstElement(d, "Bone", 0), b1 = firstElement(d, "Bone", 1);
            // Join the two far ends of the chain.
            const int ends[4] = { b0.attribute("joint0ID").toInt(), b0.attribute("joint1ID").toInt(),
                b1.attribute("joint0ID").toInt(), b1.attribute("joint1ID").toInt() };
            // Of each bone, takes the end that the other bone does not share, whichever way round
            // the ends are written. With bones 0-1 and 1-2, joint 0 is not shared and stays; for
            // the second bone joint 1 is shared, so joint 2 is taken. The new bone 0-2 closes the
            // loop.
            int far0 = ends[0] == ends[2] || ends[0] == ends[3] ? ends[1] : ends[0];
            int far1 = ends[2] == ends[0] || ends[2] == ends[1] ? ends[3] : ends[2];
            addBone(d, far0, far1);
        },
        "Bone 2: closes a cycle of bones!\n" },
    { "RepeatedBone",
        [](QDomDocument& d) {
            // The same pair with its ends swapped. Bones have no direction in this check, so two
            // of them between the same joints already form a cycle.
            const QDomElement b0 = firstElement(d, "Bone", 0);
            addBone(d, b0.attribute("joint1ID").toInt(), b0.attribute("joint0ID").toInt());
        },
        "Bone 2: closes a cycle of bones!\n" },
    { "JointTypeOutOfRange", [](QDomDocument& d) { setOn(d, "Joint", 2, "type", "9"); },
        "Joint 2: type is not 0 to 3!\n" },
    { "NanJointRestPosition", [](QDomDocument& d) { setOn(d, "RestPosition", 1, "y", "nan"); },
        "Joint 1: a position is not a finite point!\n" },
    { "ZeroOrientation",
        [](QDomDocument& d) {
            // With all four parts 0 the quaternion has no length to normalise by, so it stands for
            // no rotation at all.
            for (const char* q : { "q0", "q1", "q2", "q3" })
                setOn(d, "Orientation", 1, q, "0");
        },
        "Bone 1: Orientation is not a rotation!\n" },
    { "NanVertexCoordinate", [](QDomDocument& d) { setOn(d, "Position", 3 + 4, "x", "nan"); },
        "Vertex 4: a position is not a finite point!\n" },
    { "InfiniteRestPosition", [](QDomDocument& d) { setOn(d, "RestPosition", 3 + 0, "z", "inf"); },
        "Vertex 0: a position is not a finite point!\n" },
    { "TextPositionWeight", [](QDomDocument& d) { setOn(d, "Vertex", 6, "PositionWeight", "heavy"); },
        "Vertex 6: PositionWeight is not a finite number >= 0!\n" },
    { "WeightOnUnknownBone", [](QDomDocument& d) { setOn(d, "SkinningWeight", 9, "bone", "7"); },
        "Vertex 4: a SkinningWeight names a bone that is not one of the 2 bones!\n" },
    { "NanWeight", [](QDomDocument& d) { setOn(d, "SkinningWeight", 0, "weight", "nan"); },
        "Vertex 0: a SkinningWeight weight is not a finite number >= 0!\n" },
    { "NegativeWeight", [](QDomDocument& d) { setOn(d, "SkinningWeight", 5, "weight", "-0.25"); },
        "Vertex 2: a SkinningWeight weight is not a finite number >= 0!\n" },
    { "NegativePositionWeight", [](QDomDocument& d) { setOn(d, "Vertex", 3, "PositionWeight", "-1e-9"); },
        "Vertex 3: PositionWeight is not a finite number >= 0!\n" },
    { "FaceRepeatingAVertex", [](QDomDocument& d) { appendFace(d, 1, 7, 1); },
        "Face 60: the mesh cannot take it" },
    { "FaceOnEdgesAlreadyTaken",
        [](QDomDocument& d) {
            // The same corners in the same winding as face 0. Each directed edge of a mesh can
            // belong to one face only, and these three are in use.
            const QDomElement first = firstElement(d, "Face");
            appendFace(d, first.attribute("v0").toInt(), first.attribute("v1").toInt(),
                first.attribute("v2").toInt());
        },
        "Face 60: the mesh cannot take it" },
    { "NanScale", [](QDomDocument& d) { setOn(d, "Shape3d", 0, "sscale", "nan"); }, "is not a number!\n" },
    { "TextSkinFlag", [](QDomDocument& d) { setOn(d, "Shape3d", 0, "isSkinned", "yes"); },
        "is not a number!\n" },
};

class Shape3dElementMalformed : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(Shape3dElementMalformed, IsRefusedAndTheShapeStaysAsItWas)
{
    const MalformedCase& c = GetParam();
    // The file: the default tube (32 vertices, 3 joints, 2 bones); the shape it is read over: a
    // posed, rescaled tube of another size.
    TubeFixture source = makeCappedTube(SkinState::SkinnedFinished);
    // Writing prints timings as well, so it is done ahead of the capture that counts the lines of
    // the refusal.
    QDomDocument document = written(*source.shape);
    c.damage(document);
    QDomDocument reread;
    // The damaged file is still well-formed XML, so the refusal has to come from the shape's
    // reader and not from the parser.
    ASSERT_TRUE(reread.setContent(document.toString()));

    TubeFixture target = awkwardTube();
    // A full copy taken before reading; the final comparison is against this, since the target
    // itself may be changed by a faulty refusal.
    const Shape3d before(*target.shape);
    testing::internal::CaptureStdout();
    // Takes the first child without naming its tag, because one of the cases renames the Shape3d
    // element and it must still reach the reader.
    const bool ok = target.shape->initFromDOMElement(reread.documentElement().firstChildElement());
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(ok);
    EXPECT_NE(std::string::npos, output.find(c.message)) << output;
    // Exactly one line break means one message: reading stops at the first fault and reports no
    // progress before it.
    EXPECT_EQ(1, std::count(output.begin(), output.end(), '\n')) << output;
    EXPECT_EQ(std::string::npos, output.find("done in")) << output;
    expectSameShape(before, *target.shape);
    // Equal values are not enough: the skeleton must still hold the very same joint object, so
    // that pointers kept elsewhere, as in the fixture, remain usable.
    EXPECT_EQ(target.joints[2], *target.shape->skeleton.joints.find(target.joints[2]));
}

// Makes one test for each row and names it after the row, so a failure shows which damage was let
// through.
INSTANTIATE_TEST_SUITE_P(Files, Shape3dElementMalformed, ::testing::ValuesIn(malformedCases),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

} // namespace
