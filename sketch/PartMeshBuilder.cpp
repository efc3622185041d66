#include "PartMeshBuilder.h"

#include "BranchGraph.h"
#include "Precondition.h"
#include "PseudoRandom.h"
#include "Shape3d.h"
#include "SketchedShape.h"
#include "SphereParts.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QSet>
#include <algorithm>
#include <iostream>

namespace
{

void printMeshCounts(const char* label, const TriMesh& mesh)
{
    std::cout << label << mesh.n_vertices() << " vertices, " << mesh.n_edges() << " edges " << mesh.n_faces()
              << " faces\n"
              << std::flush;
}

// The volume the closed mesh encloses, positive when its faces face outwards.
double enclosedVolume(const TriMesh& mesh)
{
    double volume = 0.0;
    for (TriMesh::FaceHandle f : mesh.faces()) {
        TriMesh::ConstFaceVertexIter v = mesh.cfv_iter(f);
        const OpenMesh::Vec3d a = mesh.point(*v);
        const OpenMesh::Vec3d b = mesh.point(*++v);
        const OpenMesh::Vec3d c = mesh.point(*++v);
        volume += OpenMesh::dot(a, OpenMesh::cross(b, c)) / 6.0;
    }
    return volume;
}

} // namespace

Shape3d* generatePartMesh(SketchedShape* sketch)
{
    VANDREL_PRECONDITION(sketch != nullptr);
    // The ring start angles come from the generator: the same outline always gives the same part.
    seedRandom(0);
    Shape3d* shape = nullptr;
    bool built = false;
    if (sketch->singleJunction) {
        shape = generateSphereMesh(sketch);
        built = shape->mesh.n_faces() > 0;
    } else {
        PartMeshBuilder builder(sketch);
        shape = builder.shape();
        built = builder.build();
        if (built)
            printMeshCounts("Mesh generated.  ", shape->mesh);
    }
    if (!built) {
        std::cout << "No part could be built from this outline\n" << std::flush;
        delete shape;
        return nullptr;
    }
    return shape;
}

PartMeshBuilder::PartMeshBuilder(SketchedShape* sketch)
    : PartMeshBuilder(sketch, PartBuildSettings::fromForm())
{
}

PartMeshBuilder::PartMeshBuilder(SketchedShape* sketch, const PartBuildSettings& buildSettings)
    : builtShape(new Shape3d)
    , builtMesh(&builtShape->mesh)
    , segmentCounter(&builtShape->numSegments)
    , tangentReach(2.5 * buildSettings.distForTan)
    , ringSpacing(buildSettings.ringSpacing)
    , sourceSketch(sketch)
    , settings(buildSettings)
    , surface(builtShape)
{
    VANDREL_PRECONDITION(sketch != nullptr && ringSpacing > 0.0 && settings.aperb > 0.0);
    const BranchGraph* graph = sketch->branchGraph;
    junctionJoints.assign(graph ? static_cast<size_t>(graph->junctionCount) : 0, nullptr);
}

PartMeshBuilder::~PartMeshBuilder() = default;

TorSkeletonBone* PartMeshBuilder::segmentBone(int s) const
{
    return s >= 0 && static_cast<size_t>(s) < segmentBones.size() ? segmentBones[static_cast<size_t>(s)]
                                                                  : nullptr;
}

void PartMeshBuilder::setSegmentBone(int s, TorSkeletonBone* bone)
{
    if (s < 0)
        return;
    if (segmentBones.size() <= static_cast<size_t>(s))
        segmentBones.resize(static_cast<size_t>(s) + 1, nullptr);
    segmentBones[static_cast<size_t>(s)] = bone;
}

TorSkeletonJoint* PartMeshBuilder::junctionJointOfFace(int face) const
{
    const BranchGraph* graph = sourceSketch->branchGraph;
    if (!graph)
        return nullptr;
    const auto found = graph->junctionIndex.find(face);
    if (found == graph->junctionIndex.end() || found->second < 0
        || static_cast<size_t>(found->second) >= junctionJoints.size())
        return nullptr;
    return junctionJoints[static_cast<size_t>(found->second)];
}

bool PartMeshBuilder::build()
{
    makeJunctionJoints();
    buildLimbs();
    buildJunctions();
    if (builtMesh->n_faces() == 0)
        return false;

    // The positional weights written above steer the solve: junction strips and fan centres
    // (weight 0) move freely, rings near junctions more than those far away.
    builtShape->leastSquaresSmooth();
    // An outline far smaller than the ring spacing gives rings so coarse and weights so small that
    // the smoothing flattens the part to nothing; such a part is no part.
    builtMesh->updateBoundingBox();
    const double size = (builtMesh->boundingBoxMax - builtMesh->boundingBoxMin).norm();
    if (!(enclosedVolume(*builtMesh) > 1e-6 * size * size * size))
        return false;
    if (builtMesh->has_face_normals())
        builtMesh->update_face_normals();
    if (builtMesh->has_vertex_normals())
        builtMesh->update_vertex_normals();
    // A new part rests where it was built (finishSkeleton does the same for the joints).
    builtShape->setRestPositions();
    finishSkeleton();
    if (settings.autoSkin) {
        setupAutoSkinning();
        builtShape->skinningSetupFinished = false;
    } else {
        builtMesh->remove_property(builtShape->vertexSegmentHandle);
        builtMesh->remove_property(builtShape->straightPositionHandle);
    }
    if (refusedFaces() > 0)
        std::cout << "Part mesh: " << refusedFaces() << " triangles could not be added\n" << std::flush;
    return true;
}

void PartMeshBuilder::makeJunctionJoints()
{
    const BranchGraph* graph = sourceSketch->branchGraph;
    const TriMesh* flat = sourceSketch->mesh;
    if (!graph || !flat)
        return;
    for (size_t k = 0; k < junctionJoints.size() && k < graph->junctions.size(); ++k) {
        const int face = graph->junctions[k];
        if (face < 0 || static_cast<size_t>(face) >= flat->n_faces())
            continue;
        OpenMesh::Vec3d centroid(0.0, 0.0, 0.0);
        for (TriMesh::ConstFaceVertexIter v = flat->cfv_iter(TriMesh::FaceHandle(face)); v.is_valid(); ++v)
            centroid += flat->point(*v);
        centroid /= 3.0;
        centroid[2] = 0.0;
        junctionJoints[k] = new TorSkeletonJoint(&builtShape->skeleton, centroid, 3, static_cast<int>(k));
    }
}

void PartMeshBuilder::buildLimbs()
{
    sourceSketch->ribOrigins.clear();
    sourceSketch->ribVectors.clear();
    sourceSketch->originalRibVectors.clear();
    // End rings of an earlier build name vertices of another mesh.
    for (SketchBranch& branch : sourceSketch->branches) {
        branch.endVertexLists[0].clear();
        branch.endVertexLists[1].clear();
    }
    for (SketchBranch& branch : sourceSketch->branches) {
        if (branch.connector || branch.axis.size() < 2 || branch.faces.size() < 2)
            continue;
        // Chord sections exist only when the branch was fitted with them.
        if (settings.chordSections && branch.sectionNormals.size() == branch.axis.size())
            buildLimbFromChords(branch);
        else
            buildLimbFromTangents(branch);
    }
    builtShape->numLimbParts = *segmentCounter;
}

void PartMeshBuilder::buildJunctions()
{
    BranchGraph* graph = sourceSketch->branchGraph;
    if (!graph)
        return;
    // The walk marks the groups it has taken; a second build of the same outline starts afresh.
    graph->resetVisits();
    std::vector<std::pair<int, int>> pairs;
    while (graph->nextLoop(&pairs, *segmentCounter)) {
        // An end without a flag-0 ring (a short connector that ends elsewhere is listed like a
        // limb but has no rings) takes no part in the walk.
        std::vector<std::pair<int, int>> ends;
        for (const std::pair<int, int>& pair : pairs) {
            if (pair.first < 0 || static_cast<size_t>(pair.first) >= sourceSketch->branches.size()
                || (pair.second != 0 && pair.second != 1))
                continue;
            const std::vector<int>& ring
                = sourceSketch->branches[static_cast<size_t>(pair.first)].endVertexLists[pair.second];
            if (!ring.empty() && ring.size() % 4 == 0 && walkedEnds.count(pair) == 0)
                ends.push_back(pair);
        }
        if (ends.size() >= 2) {
            JunctionBoundary boundary;
            walkJunction(ends, boundary, *segmentCounter);
            walkedEnds.insert(ends.begin(), ends.end());
            fillJunction(boundary, *segmentCounter);
        }
        ++*segmentCounter;
    }
    closeUnwalkedEnds();
}

void PartMeshBuilder::closeUnwalkedEnds()
{
    const BranchGraph* graph = sourceSketch->branchGraph;
    for (size_t b = 0; b < sourceSketch->branches.size(); ++b) {
        const SketchBranch& branch = sourceSketch->branches[b];
        if (branch.connector || branch.faces.empty())
            continue;
        for (int end = 0; end < 2; ++end) {
            const std::vector<int>& ring = branch.endVertexLists[end];
            const int face = end == 0 ? branch.faces.front() : branch.faces.back();
            if (ring.empty() || walkedEnds.count({ static_cast<int>(b), end }) != 0 || !graph
                || graph->junctionIndex.count(face) == 0)
                continue;
            OpenMesh::Vec3d centroid(0.0, 0.0, 0.0);
            for (int v : ring)
                centroid += surface.point(v);
            centroid /= static_cast<double>(ring.size());
            RingPair rings;
            const int centre = surface.addVertex(centroid, 0.0);
            // The ring keeps the side its limb faces leave open: first ring of a limb ahead of the
            // centre, last ring behind it.
            rings[end == 0 ? 1 : 0].ringVertices = ring;
            rings[end == 0 ? 0 : 1].ringVertices.push_back(centre);
            int current = 1;
            stitchRings(surface, rings, current, *segmentCounter);
            ++*segmentCounter;
        }
    }
}

void PartMeshBuilder::finishSkeleton()
{
    TorSkeleton& skeleton = builtShape->skeleton;
    const BranchGraph* graph = sourceSketch->branchGraph;

    // Connector bones between the junctions at both ends; an end that is no junction of the graph
    // (a short branch ending elsewhere) gives no bone.
    std::vector<TorSkeletonBone*> collapsing;
    if (graph) {
        for (const SketchBranch& branch : sourceSketch->branches) {
            if (!branch.connector || branch.faces.empty())
                continue;
            const auto first = graph->junctionIndex.find(branch.faces.front());
            const auto last = graph->junctionIndex.find(branch.faces.back());
            if (first == graph->junctionIndex.end() || last == graph->junctionIndex.end())
                continue;
            TorSkeletonJoint* j0 = junctionJointOfFace(branch.faces.front());
            TorSkeletonJoint* j1 = junctionJointOfFace(branch.faces.back());
            if (!j0 || !j1 || j0 == j1)
                continue;
            const int loop = static_cast<size_t>(first->second) < graph->loopIds.size()
                ? graph->loopIds[static_cast<size_t>(first->second)]
                : -1;
            TorSkeletonBone* bone = new TorSkeletonBone(&skeleton, j0, j1, loop);
            if (branch.collapse)
                collapsing.push_back(bone);
        }
    }
    for (TorSkeletonBone* bone : collapsing) {
        TorSkeletonJoint* j0 = bone->joint0;
        TorSkeletonJoint* j1 = bone->joint1;
        TorSkeletonJoint* survivor = bone->collapse();
        // Every entry naming either end now names the survivor, also in a chain of collapses.
        for (TorSkeletonJoint*& joint : junctionJoints)
            if (joint == j0 || joint == j1)
                joint = survivor;
    }

    // Tip pull: every tip moves 10 units towards its neighbour, or half way on a bone shorter than
    // 20; but at least to the centre of its limb's ring nearest the tip, as long as that lies no
    // more than half way. Beyond that ring only the tip's fan or cone narrows to the tip's point,
    // which may lie to one side of the axis on a noisy outline: a joint there can fall outside a
    // thin limb. All moves come from the positions before any tip moved.
    std::vector<std::pair<TorSkeletonJoint*, OpenMesh::Vec3d>> moves;
    for (TorSkeletonJoint* joint : skeleton.joints) {
        if (joint->type != 0 || joint->bones.empty())
            continue;
        const TorSkeletonJoint* other = (*joint->bones.begin())->otherJoint(joint);
        if (!other)
            continue;
        const OpenMesh::Vec3d d = other->position - joint->position;
        const double length = d.norm();
        if (!(length > 0.0))
            continue;
        OpenMesh::Vec3d target = joint->position + std::min(0.5, 10.0 / length) * d;
        const auto ring = tipRings.find(joint);
        if (ring != tipRings.end() && !ring->second.empty()) {
            OpenMesh::Vec3d centre(0.0, 0.0, 0.0);
            for (int v : ring->second)
                centre += surface.point(v);
            centre /= static_cast<double>(ring->second.size());
            const OpenMesh::Vec3d u = d / length;
            const double along = OpenMesh::dot(centre - joint->position, u);
            if (along > OpenMesh::dot(target - joint->position, u) && along <= 0.5 * length)
                target = centre;
        }
        moves.push_back({ joint, target });
    }
    for (const auto& move : moves)
        move.first->position = move.second;
    // A new part rests where it was built.
    skeleton.setRestPose();
}

void PartMeshBuilder::setupAutoSkinning()
{
    builtShape->straightInfo.reserve(static_cast<int>(builtMesh->n_vertices()));
    // Every vertex of a ring gets the same bones: one set per segment and kind of ring, shared
    // by all of them (the sets are implicitly shared until someone changes one).
    std::map<std::pair<int, bool>, QSet<TorSkeletonBone*>> bonesOf;
    for (const RadialSkinEntry& entry : radialEntries) {
        const bool boundary = entry.signedDistance < 0.0;
        auto found = bonesOf.find({ entry.segmentId, boundary });
        if (found == bonesOf.end()) {
            QSet<TorSkeletonBone*> bones;
            if (TorSkeletonBone* bone = segmentBone(entry.segmentId))
                bones.insert(bone);
            if (boundary) {
                if (TorSkeletonBone* next = segmentBone(entry.segmentId + 1))
                    bones.insert(next);
            }
            found = bonesOf.emplace(std::make_pair(entry.segmentId, boundary), bones).first;
        }
        if (found->second.isEmpty())
            continue;
        StraightVertexInfo info;
        info.radius = boundary ? -entry.signedDistance : entry.signedDistance;
        info.bones = found->second;
        builtShape->straightInfo.insert(entry.vertexIndex, info);
    }
    builtMesh->property(builtShape->isSkinnedHandle) = true;
}
