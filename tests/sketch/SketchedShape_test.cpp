/*
 * Checks how an outline becomes a classified triangulation, is pruned and is split into branches,
 * and what happens when a step refuses its input. Tests call triangulatePolygon,
 * pruneTriangulation and extractBranches in that order, each building on the mesh, classes and
 * marks left in the shape by the one before. Class 1 is a terminal, 2 a sleeve and 3 a junction;
 * prune marks record what pruning did to a face. Several tests hold on to face indices or pointers
 * across a step to see whether it changed or kept the earlier state.
 */
#include "BranchGraph.h"
#include "Draggable.h"
#include "LinearCylinder.h"
#include "OutlineFixtures.h"
#include "SettingsFixture.h"
#include "SketchedShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

using OutlineFixtures::reversed;
using OutlineFixtures::star;

OpenMesh::Vec3d centroid(const TriMesh& mesh, int face)
{
    OpenMesh::Vec3d sum(0, 0, 0);
    for (TriMesh::VertexHandle v : mesh.fv_range(TriMesh::FaceHandle(face)))
        sum += mesh.point(v);
    return sum / 3.0;
}

// Signed area from the cross product of two edges, positive when the corners run counterclockwise.
// For (0, 0), (10, 0), (10, 10) it is (10 * 10 - 10 * 0) / 2 = 50; the opposite order gives -50.
// Only x and y are used, as outlines lie in the plane z = 0.
double faceArea(const TriMesh& mesh, int face)
{
    std::vector<OpenMesh::Vec3d> p;
    for (TriMesh::VertexHandle v : mesh.fv_range(TriMesh::FaceHandle(face)))
        p.push_back(mesh.point(v));
    return ((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1])) / 2.0;
}

int countClass(const SketchedShape& shape, int wanted)
{
    return static_cast<int>(std::count(shape.triangleClasses.begin(), shape.triangleClasses.end(), wanted));
}

// The face nearest the outline's centre among those of the given class.
int faceNearest(const SketchedShape& shape, const OpenMesh::Vec3d& point, int wantedClass)
{
    // Returned unchanged when no face has the wanted class. On equal distances the lower face
    // index wins, because the comparison is strict.
    int best = -1;
    double bestDistance = 1e300;
    for (int f = 0; f < static_cast<int>(shape.mesh->n_faces()); ++f) {
        if (shape.triangleClasses[f] != wantedClass)
            continue;
        const double d = (centroid(*shape.mesh, f) - point).norm();
        if (d < bestDistance) {
            bestDistance = d;
            best = f;
        }
    }
    return best;
}

// Triangulates, prunes and, unless the outline is one blob, extracts the branches.
void analyse(SketchedShape& shape)
{
    // A failed assertion leaves only this helper, not the test that called it, and is possible
    // here because the function returns void. Extraction is skipped for a single junction, so such
    // a shape has no branches to examine.
    ASSERT_TRUE(shape.triangulatePolygon());
    ASSERT_TRUE(shape.pruneTriangulation());
    if (!shape.singleJunction)
        shape.extractBranches();
}

class SketchedShapeTest : public ::testing::Test
{
protected:
    ScopedSettingsForm settings;
    // The middle of the fixture outlines, used to locate the central junction and to tell the arms
    // apart.
    const OpenMesh::Vec3d centre { 400.0, 300.0, 0.0 };
};

TEST_F(SketchedShapeTest, TriangulationKeepsTheOutlinePointsAndTurnsEveryFaceCounterClockwise)
{
    struct Case {
        std::string name;
        std::vector<qglviewer::Vec> outline;
    };
    const std::vector<Case> cases = {
        { "ellipse", OutlineFixtures::ellipse() },
        { "clockwise ellipse", reversed(OutlineFixtures::ellipse()) },
        { "rectangle", OutlineFixtures::rectangle() },
        { "star", OutlineFixtures::threeArmedStar() },
        { "clockwise star", reversed(OutlineFixtures::threeArmedStar()) },
        { "bump", OutlineFixtures::rectangleWithBump() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SketchedShape shape(nullptr, c.outline);
        ASSERT_TRUE(shape.triangulatePolygon());
        ASSERT_TRUE(shape.valid);
        ASSERT_NE(shape.mesh, nullptr);
        const size_t n = c.outline.size();
        ASSERT_EQ(shape.mesh->n_vertices(), n);
        // A simple polygon of n points splits into n - 2 triangles when no points are added: 4
        // points give 2, 20 give 18.
        ASSERT_EQ(shape.mesh->n_faces(), n - 2);
        for (size_t i = 0; i < n; ++i) {
            const TriMesh::Point p = shape.mesh->point(TriMesh::VertexHandle(static_cast<int>(i)));
            // Vertex i must be outline point i, with coordinates compared exactly, so that a
            // vertex index can be used as an outline index.
            EXPECT_EQ(p, TriMesh::Point(c.outline[i].x, c.outline[i].y, 0.0));
        }
        for (int f = 0; f < static_cast<int>(n - 2); ++f)
            EXPECT_GT(faceArea(*shape.mesh, f), 0.0);
        ASSERT_EQ(shape.triangleClasses.size(), n - 2);
        // The triangles' adjacency is a tree: its leaves (terminals) are two more than its forks.
        EXPECT_EQ(countClass(shape, 1), countClass(shape, 3) + 2);
        for (int f = 0; f < static_cast<int>(n - 2); ++f) {
            const int outlineEdges = shape.boundaryEdgeCount(f);
            // The class follows from the number of edges on the outline: two give a terminal (1),
            // one a sleeve (2) and none a junction (3). Three cannot occur, since outlines of
            // three points are refused.
            EXPECT_EQ(shape.triangleClasses[f], outlineEdges == 2 ? 1 : outlineEdges == 0 ? 3 : 2);
        }
    }
}

TEST_F(SketchedShapeTest, SquareIsTwoTerminalsAndTinyOutlinesAreRefused)
{
    SketchedShape square(nullptr, { { 0, 0, 0 }, { 10, 0, 0 }, { 10, 10, 0 }, { 0, 10, 0 } });
    ASSERT_TRUE(square.triangulatePolygon());
    // One diagonal cuts the square, leaving each half with two outline edges and no sleeve between
    // them.
    EXPECT_EQ(square.triangleClasses, std::vector<int>({ 1, 1 }));

    // Three points do form a polygon, but it is refused and the new shape stays without a mesh.
    SketchedShape triangle(nullptr, { { 0, 0, 0 }, { 10, 0, 0 }, { 10, 10, 0 } });
    EXPECT_FALSE(triangle.triangulatePolygon());
    EXPECT_FALSE(triangle.valid);
    EXPECT_EQ(triangle.mesh, nullptr);
}

TEST_F(SketchedShapeTest, RefusedOutlineLeavesTheEarlierAnalysisIntact)
{
    struct Case {
        std::string name;
        std::vector<qglviewer::Vec> outline;
    };
    // Each outline breaks a different condition. The first has edges (0, 0)-(100, 100) and (100,
    // 0)-(0, 100), which cross at (50, 50). In the third, the point (50, 0) lies on the bottom
    // edge without being joined to it. The last encloses no area.
    const std::vector<Case> cases = {
        { "figure eight", { { 0, 0, 0 }, { 100, 100, 0 }, { 100, 0, 0 }, { 0, 100, 0 }, { -20, 50, 0 } } },
        { "repeated point", { { 0, 0, 0 }, { 10, 0, 0 }, { 10, 0, 0 }, { 10, 10, 0 }, { 0, 10, 0 } } },
        { "touching outline",
            { { 0, 0, 0 }, { 100, 0, 0 }, { 100, 40, 0 }, { 60, 40, 0 }, { 50, 0, 0 }, { 40, 40, 0 },
                { 0, 40, 0 } } },
        { "collinear points", { { 0, 0, 0 }, { 10, 0, 0 }, { 20, 0, 0 }, { 30, 0, 0 }, { 40, 0, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SketchedShape fresh(nullptr, c.outline);
        EXPECT_FALSE(fresh.triangulatePolygon());
        EXPECT_FALSE(fresh.valid);
        EXPECT_EQ(fresh.mesh, nullptr);

        SketchedShape shape(nullptr, OutlineFixtures::threeArmedStar());
        analyse(shape);
        // The raw pointers are kept so that the later comparisons can show that the mesh and graph
        // were left in place, not rebuilt with equal contents.
        const TriMesh* mesh = shape.mesh;
        const BranchGraph* graph = shape.branchGraph;
        const std::vector<int> classes = shape.triangleClasses;
        const std::vector<int> marks = shape.pruneMarks;
        const size_t branchCount = shape.branches.size();
        // After the refusal the polygon holds the new outline while the mesh, classes and branches
        // still describe the star, and valid stays true for that earlier analysis.
        shape.polygon = c.outline;
        EXPECT_FALSE(shape.triangulatePolygon());
        EXPECT_TRUE(shape.valid);
        EXPECT_EQ(shape.mesh, mesh);
        EXPECT_EQ(shape.mesh->n_faces(), classes.size());
        EXPECT_EQ(shape.branchGraph, graph);
        EXPECT_EQ(shape.branches.size(), branchCount);
        EXPECT_EQ(shape.triangleClasses, classes);
        EXPECT_EQ(shape.pruneMarks, marks);
    }
}

TEST_F(SketchedShapeTest, AnalysisFindsTheBranchesAndJunctionsOfEachOutline)
{
    struct Case {
        std::string name;
        std::vector<qglviewer::Vec> outline;
        size_t branches;
        int junctions;
    };
    const std::vector<Case> cases = {
        { "ellipse", OutlineFixtures::ellipse(), 1, 0 },
        { "rectangle", OutlineFixtures::rectangle(), 1, 0 },
        { "star", OutlineFixtures::threeArmedStar(), 3, 1 },
        { "clockwise star", reversed(OutlineFixtures::threeArmedStar()), 3, 1 },
        { "bump pruned away", OutlineFixtures::rectangleWithBump(), 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SketchedShape shape(nullptr, c.outline);
        analyse(shape);
        ASSERT_FALSE(shape.singleJunction);
        ASSERT_NE(shape.branchGraph, nullptr);
        EXPECT_EQ(shape.branches.size(), c.branches);
        EXPECT_EQ(shape.branchGraph->junctionCount, c.junctions);
        ASSERT_EQ(shape.pruneMarks.size(), shape.mesh->n_faces());
        for (const SketchBranch& branch : shape.branches) {
            // Even the shortest branch has two distinct end faces, so front() and back() below are
            // different faces.
            ASSERT_GE(branch.faces.size(), 2u);
            // A branch is a chain: consecutive faces share an edge; it runs between two ends
            // (terminals or junctions) through sleeves, none of it cut away.
            for (size_t i = 0; i + 1 < branch.faces.size(); ++i) {
                bool adjacent = false;
                for (TriMesh::FaceHandle g : shape.mesh->ff_range(TriMesh::FaceHandle(branch.faces[i])))
                    adjacent = adjacent || g.idx() == branch.faces[i + 1];
                EXPECT_TRUE(adjacent);
            }
            for (size_t i = 0; i < branch.faces.size(); ++i) {
                EXPECT_LT(shape.pruneMarks[branch.faces[i]], 4);
                if (i > 0 && i + 1 < branch.faces.size()) {
                    EXPECT_EQ(shape.triangleClasses[branch.faces[i]], 2);
                }
            }
            // Not a sleeve means a terminal or a junction, including a junction whose other arms
            // were pruned.
            EXPECT_NE(shape.triangleClasses[branch.faces.front()], 2);
            EXPECT_NE(shape.triangleClasses[branch.faces.back()], 2);
        }
        if (c.junctions == 1) {
            // The one junction sits in the middle, and each branch leaves it.
            const int junction = shape.branchGraph->junctions[0];
            EXPECT_LT((centroid(*shape.mesh, junction) - centre).norm(), 25.0);
            for (const SketchBranch& branch : shape.branches)
                EXPECT_TRUE(branch.faces.front() == junction || branch.faces.back() == junction);
        }
    }
}

TEST_F(SketchedShapeTest, SameOutlineTwiceGivesTheSameAnalysis)
{
    SketchedShape first(nullptr, OutlineFixtures::humanoid());
    SketchedShape second(nullptr, OutlineFixtures::humanoid());
    analyse(first);
    analyse(second);
    ASSERT_EQ(first.mesh->n_faces(), second.mesh->n_faces());
    for (int f = 0; f < static_cast<int>(first.mesh->n_faces()); ++f) {
        // The corner sequences must match including the starting corner, which is stricter than
        // having the same triangles. Anything that depends on iteration order would otherwise
        // differ between runs.
        std::vector<int> a, b;
        for (TriMesh::VertexHandle v : first.mesh->fv_range(TriMesh::FaceHandle(f)))
            a.push_back(v.idx());
        for (TriMesh::VertexHandle v : second.mesh->fv_range(TriMesh::FaceHandle(f)))
            b.push_back(v.idx());
        EXPECT_EQ(a, b);
    }
    EXPECT_EQ(first.triangleClasses, second.triangleClasses);
    EXPECT_EQ(first.pruneMarks, second.pruneMarks);
    ASSERT_EQ(first.branches.size(), second.branches.size());
    for (size_t j = 0; j < first.branches.size(); ++j) {
        first.branches[j].buildAxis();
        second.branches[j].buildAxis();
        EXPECT_EQ(first.branches[j].faces, second.branches[j].faces);
        EXPECT_EQ(first.branches[j].axis, second.branches[j].axis);
    }
}

TEST_F(SketchedShapeTest, PruningBySizeOfTheArmsBeyondTheCentralJunction)
{
    // Rho 2 reaches past the 30 pixel arms but not the 140 pixel ones.
    settings.form().rhoSpinBox->setValue(2.0);
    const OpenMesh::Vec3d up(0, 1, 0);

    {
        SCOPED_TRACE("one short arm: the junction dissolves into sleeves");
        SketchedShape shape(nullptr, star(140, 140, 30));
        ASSERT_TRUE(shape.triangulatePolygon());
        // Found before pruning, because pruning can change the classes that the search relies on.
        // The index is still used afterwards to see what became of that face.
        const int junction = faceNearest(shape, centre, 3);
        ASSERT_LT((centroid(*shape.mesh, junction) - centre).norm(), 25.0);
        ASSERT_TRUE(shape.pruneTriangulation());
        EXPECT_FALSE(shape.singleJunction);
        // With one side gone, two remain, so the former junction is now an ordinary sleeve with no
        // mark, and the two long arms join into one branch.
        EXPECT_EQ(shape.triangleClasses[junction], 2);
        EXPECT_EQ(shape.pruneMarks[junction], 0);
        shape.extractBranches();
        EXPECT_EQ(shape.branchGraph->junctionCount, 0);
        EXPECT_EQ(shape.branches.size(), 1u);
        // The faces are still a valid triangulation of the same outline.
        EXPECT_EQ(countClass(shape, 1), countClass(shape, 3) + 2);
    }
    {
        SCOPED_TRACE("two short arms: the junction ends the branch, the arms are cut away");
        SketchedShape shape(nullptr, star(140, 30, 30));
        ASSERT_TRUE(shape.triangulatePolygon());
        const int junction = faceNearest(shape, centre, 3);
        ASSERT_TRUE(shape.pruneTriangulation());
        EXPECT_FALSE(shape.singleJunction);
        // The junction keeps class 3 but carries mark 2: it has one live side left and closes the
        // branch there.
        EXPECT_EQ(shape.triangleClasses[junction], 3);
        EXPECT_EQ(shape.pruneMarks[junction], 2);
        // Every face clearly inside a short arm (below the centre) is cut away; none of the long
        // arm (above it) is, short of its round tip.
        for (int f = 0; f < static_cast<int>(shape.mesh->n_faces()); ++f) {
            // Heights from -20 to 25 belong to the junction area and those from 120 up to the tip,
            // where either outcome is accepted. A face at -30 must have mark 6 and one at 60 must
            // not.
            const double height = OpenMesh::dot(centroid(*shape.mesh, f) - centre, up);
            if (height < -20.0) {
                EXPECT_EQ(shape.pruneMarks[f], 6) << "face " << f;
            } else if (height > 25.0 && height < 120.0) {
                EXPECT_NE(shape.pruneMarks[f], 6) << "face " << f;
            }
        }
        shape.extractBranches();
        // The graph does not count a junction with mark 2, although the branch still starts or
        // ends at it.
        EXPECT_EQ(shape.branchGraph->junctionCount, 0);
        ASSERT_EQ(shape.branches.size(), 1u);
        const SketchBranch& branch = shape.branches[0];
        EXPECT_TRUE(branch.faces.front() == junction || branch.faces.back() == junction);
    }
    {
        SCOPED_TRACE("three short arms: one blob, nothing flipped");
        SketchedShape shape(nullptr, star(30, 30, 30));
        ASSERT_TRUE(shape.triangulatePolygon());
        const std::vector<int> classes = shape.triangleClasses;
        ASSERT_TRUE(shape.pruneTriangulation());
        EXPECT_TRUE(shape.singleJunction);
        // Exactly one face, the one standing for the whole blob, gets mark 3. The others keep 0
        // and the classes are unchanged, so no edge was flipped.
        EXPECT_EQ(std::count(shape.pruneMarks.begin(), shape.pruneMarks.end(), 3), 1);
        EXPECT_EQ(std::count(shape.pruneMarks.begin(), shape.pruneMarks.end(), 0),
            static_cast<long>(shape.pruneMarks.size()) - 1);
        EXPECT_EQ(shape.triangleClasses, classes);
    }
}

TEST_F(SketchedShapeTest, RhoZeroRecordsNoEdge)
{
    settings.form().rhoSpinBox->setValue(0.0);
    SketchedShape shape(nullptr, OutlineFixtures::rectangleWithBump());
    ASSERT_TRUE(shape.triangulatePolygon());
    // Saved to show that pruning with rho 0 succeeds yet leaves each class and mark as
    // triangulation set it.
    const std::vector<int> classes = shape.triangleClasses;
    ASSERT_TRUE(shape.pruneTriangulation());
    EXPECT_FALSE(shape.singleJunction);
    EXPECT_EQ(shape.triangleClasses, classes);
    EXPECT_EQ(std::count(shape.pruneMarks.begin(), shape.pruneMarks.end(), 0),
        static_cast<long>(shape.pruneMarks.size()));
}

// A junction A B C whose small side below A B holds a vertex E inside the mesh, joined to A, B and
// to the outline vertex D. Flipping round A B joins C to E, then to D, and the last edge E B can
// no longer flip: its two opposite vertices are joined already.
TriMesh* meshWithRefusedFlip()
{
    TriMesh* mesh = new TriMesh;
    const TriMesh::VertexHandle a = mesh->add_vertex({ 0, 0, 0 });
    const TriMesh::VertexHandle b = mesh->add_vertex({ 100, 0, 0 });
    const TriMesh::VertexHandle c = mesh->add_vertex({ 50, 80, 0 });
    const TriMesh::VertexHandle d = mesh->add_vertex({ 50, -20, 0 });
    // This interior vertex is what makes the flip fail. A triangulated outline has none, so the
    // mesh has to be built by hand.
    const TriMesh::VertexHandle e = mesh->add_vertex({ 50, -5, 0 });
    const TriMesh::VertexHandle g = mesh->add_vertex({ 100, 80, 0 });
    const TriMesh::VertexHandle h = mesh->add_vertex({ 0, 80, 0 });
    // Added first so that it is face 0, which the test expects to be the junction. The faces added
    // last close its other two sides, leaving it without an outline edge.
    mesh->add_face(a, b, c);
    mesh->add_face(b, a, e);
    mesh->add_face(a, d, e);
    mesh->add_face(e, d, b);
    mesh->add_face(b, g, c);
    mesh->add_face(c, h, a);
    return mesh;
}

TEST_F(SketchedShapeTest, RefusedFlipFailsThePruningAndMarksTheShapeInvalid)
{
    settings.form().rhoSpinBox->setValue(0.3);
    SketchedShape shape(nullptr);
    // The mesh bypasses triangulatePolygon, so the valid flag and the triangle classes that
    // pruning relies on have to be set here first.
    shape.mesh = meshWithRefusedFlip();
    shape.valid = true;
    shape.classifyTriangles();
    ASSERT_EQ(shape.triangleClasses[0], 3);
    // Capturing starts just before the call and must be ended by GetCapturedStdout. The message is
    // searched for, not compared whole, so other output around it does not matter.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(shape.pruneTriangulation());
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Edge could not be flipped\n"), std::string::npos);
    EXPECT_FALSE(shape.valid);
}

TEST_F(SketchedShapeTest, FlipOnTheOutlineIsRefusedWithItsReason)
{
    SketchedShape shape(nullptr, { { 0, 0, 0 }, { 10, 0, 0 }, { 10, 10, 0 }, { 0, 10, 0 } });
    ASSERT_TRUE(shape.triangulatePolygon());
    const TriMesh& mesh = *shape.mesh;
    // An outline halfedge has a face on its own side and none on the opposite side. The square has
    // four of these and the last one found is used; any of them would do.
    int outlineHalfedge = -1;
    for (TriMesh::HalfedgeHandle h : mesh.halfedges())
        if (mesh.face_handle(h).is_valid() && !mesh.face_handle(mesh.opposite_halfedge_handle(h)).is_valid())
            outlineHalfedge = h.idx();
    ASSERT_GE(outlineHalfedge, 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(shape.flipEdgesAround(outlineHalfedge));
    // Compared whole, so both the general message and the reason must appear, in this order and
    // with nothing else.
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(), "Edge could not be flipped\nOpposite halfedge is boundary\n");
}

TEST_F(SketchedShapeTest, NewTriangulationDiscardsTheOldBranchesAndTheirHandles)
{
    SketchedShape shape(nullptr, OutlineFixtures::threeArmedStar());
    analyse(shape);
    ASSERT_EQ(shape.branches.size(), 3u);
    SketchBranch& branch = shape.branches[0];
    branch.buildAxis();
    ASSERT_GE(branch.axis.size(), 2u);
    // The cylinder is given pointers to the two end samples, so the axis must be built first and
    // hold at least two samples for them to differ.
    LinearCylinder* cylinder
        = new LinearCylinder(10.0, &branch.axis.front(), &branch.axis.back(), { 0, 1, 0 });
    branch.linearCylinders.push_back(cylinder);
    // Both the cylinder and its axis handle are entered in the shared list of drawn objects.
    // Retriangulating must take both out again, or the list would keep pointers to handles of
    // discarded branches.
    drawnDraggables.push_back(cylinder);
    drawnDraggables.push_back(cylinder->linearAxis());

    shape.polygon = OutlineFixtures::ellipse();
    ASSERT_TRUE(shape.triangulatePolygon());
    EXPECT_TRUE(shape.branches.empty());
    EXPECT_EQ(shape.branchGraph, nullptr);
    EXPECT_TRUE(drawnDraggables.empty());
    // The marks are reset to one zero per new face, so none of the star's marks carry over to the
    // ellipse.
    EXPECT_EQ(shape.pruneMarks, std::vector<int>(shape.mesh->n_faces(), 0));
}

} // namespace
