// The overlays a sketched shape draws into the 2D sketch view.

#include "BezierCylinderAxis.h"
#include "BranchGraph.h"
#include "Cylinder.h"
#include "SketchedShape.h"

#include <GL/gl.h>

namespace
{

// Drops z, so whatever is passed lands in the z = 0 plane of the outline. Narrowing to float is
// harmless at pixel scale: even near 1e6, neighbouring floats are only 1/16 apart.
void vertex2d(const OpenMesh::Vec3d& p)
{
    glVertex3f(static_cast<float>(p[0]), static_cast<float>(p[1]), 0.0f);
}

// Thin black lines over everything drawn before: the axes, handles and ribs. Ends with the depth
// test back on, as the sketch view draws with it.
template <typename Draw> void drawThinBlackOverlay(Draw draw)
{
    // These settings are not pushed on the attribute stack, so line width and colour stay changed
    // for whatever the caller draws next.
    glLineWidth(1.0f);
    glColor3f(0.0f, 0.0f, 0.0f);
    // The overlay shares the plane z = 0 with the fills below it; with the depth test on, it could
    // lose against them at equal depth.
    glDisable(GL_DEPTH_TEST);
    draw();
    glEnable(GL_DEPTH_TEST);
}

// The origins as lines across each rib (origin - vector to origin + vector), then as points.
void drawRibLines(const std::list<OpenMesh::Vec3d>& origins, const std::list<OpenMesh::Vec3d>& vectors)
{
    drawThinBlackOverlay([&] {
        glBegin(GL_LINES);
        auto vector = vectors.begin();
        // Both lists advance together and the loop ends with the shorter one, so an origin without
        // a vector gets no line but still gets its point below.
        for (auto origin = origins.begin(); origin != origins.end() && vector != vectors.end();
             ++origin, ++vector) {
            // The vector is a half width: origin (10, 20) with vector (3, 0) gives a line from (7,
            // 20) to (13, 20).
            glVertex3dv((*origin - *vector).data());
            glVertex3dv((*origin + *vector).data());
        }
        glEnd();
        // The point size can only change outside a glBegin/glEnd pair, so the lines must be ended
        // first.
        glPointSize(3.0f);
        glBegin(GL_POINTS);
        for (const OpenMesh::Vec3d& origin : origins)
            glVertex3dv(origin.data());
        glEnd();
    });
}

} // namespace

void SketchedShape::drawPolygon()
{
    // Everything changed below is undone by the matching glPopAttrib, so each path out has to
    // reach it.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(5.0f);
    glColor4f(0.8f, 0.0f, 0.0f, 0.7f);
    // Open: the closing edge is not drawn.
    glBegin(GL_LINE_STRIP);
    for (const qglviewer::Vec& p : polygon)
        glVertex2d(p.x, p.y);
    glEnd();
    glPopAttrib();
}

void SketchedShape::drawSkeleton()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glLineWidth(5.0f);
    glColor3f(0.0f, 0.0f, 0.0f);
    glBegin(GL_LINES);
    for (const SketchBranch& branch : branches) {
        if (branch.connector || branch.faces.size() < 2)
            continue;
        // Written as i + 1 < size because size() - 1 would wrap round for an empty axis. Three
        // points give the segments 0-1 and 1-2, and separate GL_LINES pairs keep one branch from
        // being joined to the next.
        for (size_t i = 0; i + 1 < branch.axis.size(); ++i) {
            vertex2d(branch.axis[i]);
            vertex2d(branch.axis[i + 1]);
        }
    }
    glEnd();
    glPopAttrib();
}

void SketchedShape::drawChords()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glLineWidth(1.0f);
    glColor4f(0.0f, 0.0f, 0.8f, 0.7f);
    glBegin(GL_LINES);
    for (const SketchBranch& branch : branches) {
        if (branch.connector)
            continue;
        // A chord needs a point on both sides, so the shorter list sets the count.
        for (size_t i = 0; i < branch.sideA.size() && i < branch.sideB.size(); ++i) {
            glVertex3dv(branch.sideA[i].data());
            glVertex3dv(branch.sideB[i].data());
        }
    }
    glEnd();
    glDisable(GL_BLEND);
    glPopAttrib();
}

void SketchedShape::drawTriangulation()
{
    // Leaves before the attribute push, which keeps push and pop balanced.
    if (!mesh)
        return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(0.0f, 1.0f, 0.0f);
    glBegin(GL_TRIANGLES);
    const int faceCount = static_cast<int>(mesh->n_faces());
    for (int f = 0; f < faceCount; ++f) {
        // Both lookups give 0 for a face their vectors do not cover; class 0 matches neither case
        // below, so such a face is drawn only for a single junction.
        const int mark = pruneMark(f);
        const int faceClass = triangleClass(f);
        if (mark == 6)
            continue;
        bool drawn = false;
        if (singleJunction) {
            // The whole outline is the one junction that becomes the sphere part. Pruning stops
            // at that junction: it is marked 3, and junctions met before it have been flipped
            // into fans of sleeves; by class and mark alone these would leave white wedges.
            drawn = true;
        } else if (faceClass == 2) {
            // Only the sleeves of connector branches: they become junction patches of the part.
            if (branchGraph && f < static_cast<int>(branchGraph->faceBranch.size())) {
                // The entry is checked against both ends of the branch list before use; a face
                // without a valid branch index stays undrawn.
                const int branch = branchGraph->faceBranch[f];
                drawn
                    = branch >= 0 && branch < static_cast<int>(branches.size()) && branches[branch].connector;
            }
        } else if (faceClass == 3) {
            // A junction with mark 0 is filled, one with mark 2 is not: two of its sides were cut
            // away, so it no longer joins branches.
            drawn = mark < 2;
        }
        if (!drawn)
            continue;
        // Walks the face's halfedge loop once, emitting the vertex each halfedge points to. The
        // test comes last because h starts out equal to first.
        const TriMesh::HalfedgeHandle first = mesh->halfedge_handle(TriMesh::FaceHandle(f));
        TriMesh::HalfedgeHandle h = first;
        do {
            vertex2d(mesh->point(mesh->to_vertex_handle(h)));
            h = mesh->next_halfedge_handle(h);
        } while (h != first);
    }
    glEnd();
    glPopAttrib();
}

void SketchedShape::drawCylinders(bool caps)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor4f(0.5f, 1.0f, 0.5f, 0.7f);
    // All fills come before any outline: with the depth test off, later drawing covers earlier,
    // and a neighbour's fill would otherwise tint outlines already drawn.
    for (SketchBranch& branch : branches)
        for (Cylinder* cylinder : branch.linearCylinders)
            cylinder->draw();
    // The same draw() calls now yield outlines, because polygons are rasterised as their edges.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(5.0f);
    glColor4f(0.0f, 0.0f, 0.0f, 0.7f);
    for (SketchBranch& branch : branches) {
        for (Cylinder* cylinder : branch.linearCylinders) {
            cylinder->draw();
            if (caps)
                cylinder->drawCaps();
        }
    }
    glPopAttrib();
}

void SketchedShape::drawCylinderAxes()
{
    drawThinBlackOverlay([this] {
        for (SketchBranch& branch : branches)
            for (Cylinder* cylinder : branch.linearCylinders)
                if (LinearCylinderAxis* axis = dynamic_cast<LinearCylinderAxis*>(cylinder->axis))
                    axis->draw();
    });
}

void SketchedShape::drawBezierCylinders()
{
    drawThinBlackOverlay([this] {
        for (SketchBranch& branch : branches)
            for (Cylinder* cylinder : branch.bezierCylinders)
                cylinder->draw();
    });
}

void SketchedShape::drawBezierAxes()
{
    drawThinBlackOverlay([this] {
        for (SketchBranch& branch : branches)
            for (Cylinder* cylinder : branch.bezierCylinders)
                if (BezierCylinderAxis* axis = dynamic_cast<BezierCylinderAxis*>(cylinder->axis))
                    axis->draw();
    });
}

void SketchedShape::drawBezierControlPoints()
{
    drawThinBlackOverlay([this] {
        for (SketchBranch& branch : branches)
            for (Cylinder* cylinder : branch.bezierCylinders)
                if (BezierCylinderAxis* axis = dynamic_cast<BezierCylinderAxis*>(cylinder->axis))
                    axis->controlPoints.draw();
    });
}

void SketchedShape::drawRibs()
{
    // Draws nothing while the rib lists are empty.
    drawRibLines(ribOrigins, ribVectors);
}

void SketchedShape::drawOriginalRibs()
{
    drawRibLines(ribOrigins, originalRibVectors);
}
