#pragma once

#include "LoopCrossing.h"
#include "MergingPart.h"
#include "ShapeFixtures.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <QGLViewer/frame.h>
#include <list>
#include <memory>
#include <vector>

class Shape3d;

// Parts placed in the world for the tests of intersection loops and merging, without a window.

// A sphere of the given radius about the origin: an icosahedron whose faces are split in four
// `subdivisions` times (10 * 4^s + 2 vertices), projected onto the sphere, outwards oriented, one
// joint (type 0, id 0) at the centre and no bone, segment 0 everywhere, numSegments and
// numLimbParts 1, normals computed. NotSkinned or SkinnedFinished (empty weight maps: there is no
// bone); set-up finished either way.
std::unique_ptr<Shape3d> makeFineSphere(SkinState state, int subdivisions = 3, double radius = 1.0);

// A shape with its own frame in the world (translation, then rotation about `axis` by `angle`
// radians), standing in for a shape view.
struct PlacedPart {
    PlacedPart(std::unique_ptr<Shape3d> shape, const qglviewer::Vec& translation,
        const qglviewer::Vec& axis = qglviewer::Vec(0.0, 0.0, 1.0), double angle = 0.0);

    // The part as merging sees it, with the given attach joint.
    MergingPart part(TorSkeletonJoint* attachJoint = nullptr);
    // A point of the shape's coordinates in another part's.
    OpenMesh::Vec3d into(const PlacedPart& other, const OpenMesh::Vec3d& p) const;

    std::unique_ptr<Shape3d> shape;
    qglviewer::Frame frame;
    std::vector<int> tracedHalfedges;
};

// Both shapes' KD models (Shape3d::updateModel), with the build lines kept out of the output.
void updateModelsQuietly(PlacedPart& a, PlacedPart& b);
