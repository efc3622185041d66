#pragma once

#include <QGLViewer/vec.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class Shape3d;
class SketchedShape;
class TorSkeleton;
class TriMesh;

// An outline analysed as the 2D sketch view does before a part build: triangulated, pruned and,
// unless it is one blob, with its branches extracted and fitted (`pieces` as the view's points
// slider: 0 fits to the fixed tolerance). Fails the calling test when triangulation or pruning
// refuses the outline. No viewer: the fitter is the view's default.
std::unique_ptr<SketchedShape> analysedOutline(const std::vector<qglviewer::Vec>& outline, int pieces = 0);

// The mesh is a closed, consistently and outwards oriented 2-manifold of sphere topology: every
// edge has two faces, every vertex a single fan of faces, one connected piece, V - E + F = 2,
// positive enclosed volume; every point and normal is finite.
::testing::AssertionResult isClosedOrientedSurface(const TriMesh& mesh);

// The number of pieces the faces of the mesh form, joined through shared edges.
int surfacePieces(const TriMesh& mesh);

// The skeleton is one tree: at least one joint, one bone fewer than joints, every bone between
// two of its joints, all of them connected.
::testing::AssertionResult isSkeletonTree(const TorSkeleton& skeleton);

// The one check every built part must pass, for tests of the part build and of whatever later
// edits a part:
// - the mesh passes isClosedOrientedSurface, and its surface does not intersect itself (no two
//   faces meet other than in a shared vertex or edge, no face without area);
// - every face has a segment id in 0 .. numSegments - 1;
// - the skeleton is a tree (one connected piece, one bone fewer than joints) whose joints all lie
//   strictly inside the surface;
// - every bone's segment id is in 0 .. numSegments - 1, and when the skeleton has bones every limb
//   segment found on a face (below numLimbParts) has a bone of that segment;
// - while the skinning set-up is open, every vertex with a straightInfo record lies on a limb
//   ("VertexSegment" of 100 or more) and is bound to one or two bones of the skeleton, one of
//   them of its own segment.
// On failure the message names the first few faults.
::testing::AssertionResult isWellFormedPart(const Shape3d& shape);

// The shape rests in its current pose: every joint at its rest position, every bone unturned and
// every vertex at its rest position.
::testing::AssertionResult restsInItsCurrentPose(const Shape3d& shape);

// How well the part, seen from the camera it was sketched in (looking along -z, so a mesh point
// (x, y, z) is seen at the outline's (x, y)), covers its outline: the area where the mesh's
// shadow and the region inside the outline overlap over the area of their union (1 for a perfect
// cover, 0 for none), both sampled on one grid of 1000 cells across their common box.
double silhouetteOverlap(const TriMesh& mesh, const std::vector<qglviewer::Vec>& outline);
