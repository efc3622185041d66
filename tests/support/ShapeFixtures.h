#pragma once

#include "Shape3d.h"
#include "TorSkeleton.h"

#include <array>
#include <memory>

class TorSkeletonBone;
class TorSkeletonJoint;

// Small shapes and skeletons for tests. Every builder is deterministic and uses round numbers so
// that tests can state expected values directly.

// The three skin states of a shape.
enum class SkinState {
    // Not skinned, set-up finished, as after unbindSkin: the weight maps still hold the ramp
    // weights and the build-time properties are gone.
    NotSkinned,
    // Skinned with the set-up unfinished, as a part just built with automatic skinning: empty
    // weight maps; straightInfo, "VertexSegment" and "StraightPosition" filled.
    SkinnedUnfinished,
    // Skinned with the set-up finished: ramp weights, rest pose recorded, build-time properties gone.
    SkinnedFinished,
};

const char* skinStateName(SkinState state);

struct TubeFixture {
    std::unique_ptr<Shape3d> shape;
    // Along the z axis: joints[0] tip (type 0) at z = 0, joints[1] inner joint (type 1) at
    // z = length / 2, joints[2] tip (type 0) at z = length; ids -1.
    std::array<TorSkeletonJoint*, 3> joints {};
    // bones[0] = (joints[0], joints[1]) with segment 0, bones[1] = (joints[1], joints[2]) with
    // segment 1.
    std::array<TorSkeletonBone*, 2> bones {};
};

// A closed tube around the z axis from z = 0 to z = `length`: `rings` rings of `sides` vertices
// each (vertex ring * sides + k at angle 2 pi k / sides, radius `radius`), then one cap centre at
// z = 0 and one at z = length, with outward faces. Faces in the lower half have "segmentID" 0,
// the others 1. Vertex i has positional weight 0.5 + i / 64. In the skinned states with weights
// (see SkinState) each vertex at height z has the ramp weights bones[0]: 1 - z / length and
// bones[1]: z / length, both entries always present. numSegments = 2, numLimbParts = 1, normals
// computed. Requires rings >= 2 and sides >= 3.
TubeFixture makeCappedTube(SkinState state = SkinState::SkinnedFinished, int rings = 5, int sides = 6,
    double length = 4.0, double radius = 0.5);

struct StarFixture {
    // The junction joint (type 3, id 0) at the origin.
    TorSkeletonJoint* centre = nullptr;
    struct Limb {
        // root (type 2) at distance 1 from the centre, middle (type 1) at 2, tip (type 0) at 3,
        // along the limb's direction in the z = 0 plane; ids -1.
        TorSkeletonJoint* root = nullptr;
        TorSkeletonJoint* middle = nullptr;
        TorSkeletonJoint* tip = nullptr;
        // (centre, root), (root, middle) and (middle, tip), each with segment id 10 * (limb + 1)
        // + position along the limb (0, 1, 2).
        std::array<TorSkeletonBone*, 3> bones {};
    };
    // Directions 0, 120 and 240 degrees about the z axis.
    std::array<Limb, 3> limbs;
};

// Builds a star into `skeleton` (which may already hold other joints): a junction with three
// limbs of three bones each, ten joints and nine bones in all.
StarFixture buildStarSkeleton(TorSkeleton& skeleton);

// A sphere-like part as the sphere build leaves it: an octahedron of the given radius about
// `centre` (6 vertices, 8 faces, segment 0), one joint of type 0 and id 0 at the centre and no
// bone; skinned with the set-up unfinished, empty weight maps, numSegments = numLimbParts = 1.
std::unique_ptr<Shape3d> makeSpherePart(
    double radius = 1.0, const OpenMesh::Vec3d& centre = OpenMesh::Vec3d(0.0, 0.0, 0.0));

// A sphere of radius `radius` about the origin added to `mesh` (by mesh.add_vertex: a shape's
// properties are left to the caller): an icosahedron whose faces are split in four `levels` times
// (10 * 4^levels + 2 vertices), its points projected onto the sphere, outward faces.
void makeIcosphere(TriMesh& mesh, double radius, int levels);

// Checks with gtest that two shapes hold the same content: counts, scale, skin flag, every
// vertex's point, rest position, positional weight and weight map, every face's vertices (in
// face order) and segment, and a skeleton whose joints and bones match one to one (joints by
// position, rest position, type and id; bones by their ends, segment and orientation). Values
// are compared exactly. Set-up state and build-time properties are not compared.
void expectSameShape(const Shape3d& expected, const Shape3d& actual);
