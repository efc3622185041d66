// Attaching a shape view to another part of the world: the search for an attachment while the
// part is dragged with Shift held, and the attaching on release.

#include "ShapeView.h"

#include "GeometryHelpers.h"
#include "PartMerging.h"
#include "SettingsForm.h"
#include "Shape3d.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "Undo.h"
#include "World.h"
#include "WorldView.h"

#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>
#include <QGLViewer/qglviewer.h>
#include <QHash>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <iterator>

using qglviewer::Vec;

namespace
{

// A snap to a bone end within this distance of the end (shape units); farther, to the point.
const double kEndSnapDistance = 30.0;
// Joint pairs farther apart than this never attach; the joint-pair search starts here.
const double kPairReach = 200.0;
// Also what findJointPair returns when it finds no pair at or under this distance, for instance
// with an empty skeleton. It lies above kPairReach, so such a result never attaches.
const double kPairSearchStart = 5000.0;
// The pull-back test: back past the snap's anchor within about 37 degrees of the way it came.
const double kPullBackCosine = 0.8;
// Two screen points differ when their squared distance is at least this.
const double kSamePoint = 1e-10;
// Joints of a pair closer than this are one place: welded, never joined by a bone.
const double kWeldDistance = 1e-6;

// Pixel distance of two projected points. The z of a projected point is its depth and is left out,
// so points behind one another count as close.
double screenDistance(const Vec& a, const Vec& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Zero-based place of the view in the list, or -1 when it is not there. The undo records made in
// attach name parts by this number.
int positionIn(const std::list<ShapeView*>& shapes, const ShapeView* view)
{
    const auto found = std::find(shapes.begin(), shapes.end(), view);
    return found == shapes.end() ? -1 : static_cast<int>(std::distance(shapes.begin(), found));
}

// The parent's pointers of a pending attachment, let go.
void releaseParent(ShapeView* parent)
{
    // Null is normal here: findAttachment also calls this when no parent had been chosen yet.
    if (!parent)
        return;
    parent->attachJoint = nullptr;
    parent->pairJoint = nullptr;
    parent->attachBone = nullptr;
    parent->attachKeptJoints.clear();
}

} // namespace

// Projects through this view's viewer even when `part` is another view, so points of two parts can
// be compared in the same pixels. The point is in the part's own coordinates; z of the result is
// depth.
Vec ShapeView::onScreen(const ShapeView& part, const OpenMesh::Vec3d& point) const
{
    const qglviewer::Camera& camera = *viewer->camera();
    // The camera projects with the matrices of its last computation: bring them up to date for a
    // camera that moved since the last repaint.
    camera.computeModelViewMatrix();
    camera.computeProjectionMatrix();
    return camera.projectedCoordinatesOf(toVec(point), &part.final_frame);
}

Vec ShapeView::inWorld(const OpenMesh::Vec3d& point) const
{
    return final_frame.inverseCoordinatesOf(toVec(point));
}

// Resets this view's side only. The parent keeps its own pointers into its skeleton, so whoever
// drops a pending attachment must call releaseParent on a surviving parent as well.
void ShapeView::clearAttachment()
{
    attachType = -1;
    attachJoint = nullptr;
    pairJoint = nullptr;
    attachBone = nullptr;
    attachPoint = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    attachParent = nullptr;
    attachOffset = OpenMesh::Vec3d(0.0, 0.0, 0.0);
    snapAnchor = Vec(0.0, 0.0, 0.0);
    snapClosest = Vec(0.0, 0.0, 0.0);
    attachKeptJoints.clear();
}

// Nulls each joint or bone pointer that the present skeleton does not hold. It has to run after
// anything that removes parts of the skeleton or exchanges the whole shape, before the pointers
// are used again.
void ShapeView::dropStaleSkeletonPointers()
{
    const TorSkeleton& skeleton = shape->skeleton;
    auto ownJoint = [&](TorSkeletonJoint*& joint) {
        if (joint && !skeleton.joints.count(joint))
            joint = nullptr;
    };
    auto ownBone = [&](TorSkeletonBone*& bone) {
        if (bone && !skeleton.bones.count(bone))
            bone = nullptr;
    };
    ownJoint(attachJoint);
    ownJoint(pairJoint);
    ownBone(attachBone);
    ownBone(selectedBone);
    ownBone(highlightedBone);
    attachKeptJoints.erase(std::remove_if(attachKeptJoints.begin(), attachKeptJoints.end(),
                               [&](TorSkeletonJoint* joint) { return !skeleton.joints.count(joint); }),
        attachKeptJoints.end());
}

// Must run before `gone` is destroyed: afterwards views would still name it as their attachment
// parent and the selection would still list it. The view itself is skipped, since it is about to
// go.
void ShapeView::forgetInWorld(const ShapeView* gone)
{
    for (ShapeView* view : worldShapes) {
        if (view != gone && view->attachParent == gone)
            view->clearAttachment();
    }
    selectedShapes.remove(const_cast<ShapeView*>(gone));
}

// Updates the pending attachment for the present position of the part and tells whether there is
// one. Type 0 joins a joint to a bone's end, type 3 to a point inside a bone, type 2 joins two
// joints by a bridging bone, and -1 is none. The frame does not move here: attachOffset only
// shifts the drawing until attach does the work.
bool ShapeView::findAttachment()
{
    // A joint pair is kept as it stands; the search below would replace it with a snap.
    if (attachType == 2)
        return true;

    if (attachType == 0 && attachJoint && attachParent && attachParent->attachJoint) {
        // The pull-back test: dragging the joint back past where the snap was found turns the snap
        // into a joint-to-joint attachment.
        const Vec p = onScreen(*attachParent, attachParent->attachJoint->position);
        // Three screen points decide: p is the parent's joint, s the dragged joint now, and l the
        // place where it came closest to p so far.
        const Vec s = onScreen(*this, attachJoint->position);
        const Vec l = snapClosest;
        if ((s - l).squaredNorm() >= kSamePoint) {
            // Still approaching, so the closest place moves along. Only movement away from p can
            // count as pulling back.
            if (screenDistance(s, p) < screenDistance(l, p)) {
                snapClosest = s;
            } else {
                // Example along one line, with p at 110, l at 100 and the anchor at 60: at s = 70
                // the move back is 30, less than the 40 to the anchor, and the snap stays. At s =
                // 50 it is 50 with cosine 1, and the snap becomes a joint pair.
                const double dMove = screenDistance(s, l);
                const double dBack = screenDistance(snapAnchor, l);
                // Zero lengths give cosine 0, which avoids a division by zero. While the closest
                // place is still the anchor itself, dBack is 0 and no pull-back is recognised.
                const double cosine = dMove > 0.0 && dBack > 0.0
                    ? ((s.x - l.x) * (snapAnchor.x - l.x) + (s.y - l.y) * (snapAnchor.y - l.y))
                        / (dMove * dBack)
                    : 0.0;
                if (dBack < dMove && cosine > kPullBackCosine) {
                    // Both sides move their joint from attachJoint to pairJoint, since attach
                    // checks the pairJoint of each for type 2. The old attachOffset may stay, as
                    // drawing applies it for types 0 and 3 only.
                    pairJoint = attachJoint;
                    attachJoint = nullptr;
                    attachType = 2;
                    attachParent->pairJoint = attachParent->attachJoint;
                    attachParent->attachJoint = nullptr;
                    return true;
                }
            }
        }
    }

    // The best joint and bone so far. The closest point and the bone ends a and b are in this
    // part's coordinates, while `joint` belongs to this part and `bone` to the other.
    struct Candidate {
        TorSkeletonJoint* joint = nullptr;
        TorSkeletonBone* bone = nullptr;
        ShapeView* part = nullptr;
        OpenMesh::Vec3d closest;
        OpenMesh::Vec3d a;
        OpenMesh::Vec3d b;
        Vec screen;
    } found;
    // Candidates are ranked by distance in space, but admitted by distance in pixels.
    double best = 1e10;
    const double threshold = settingsForm->splitThresholdSpinBox->value();
    for (ShapeView* other : worldShapes) {
        if (other == this)
            continue;
        // The other part's joints are brought into this part's coordinates once, before the loop
        // over joint and bone pairs, because bones share joints and the mapping does not change
        // within it.
        const qglviewer::Frame rel = relativeFrame(final_frame, other->final_frame);
        QHash<const TorSkeletonJoint*, OpenMesh::Vec3d> mapped;
        for (const TorSkeletonJoint* joint : other->shape->skeleton.joints)
            mapped.insert(joint, toPoint(rel.coordinatesOf(toVec(joint->position))));
        for (TorSkeletonJoint* joint : shape->skeleton.joints) {
            const OpenMesh::Vec3d& pJ = joint->position;
            const Vec sJ = onScreen(*this, pJ);
            for (TorSkeletonBone* bone : other->shape->skeleton.bones) {
                const OpenMesh::Vec3d a = mapped.value(bone->joint0);
                const OpenMesh::Vec3d b = mapped.value(bone->joint1);
                const double d = pointSegmentDistance(pJ, a, b);
                // The cheap test comes first, so only a candidate that would win is projected. On
                // equal distances the earlier one stays.
                if (!(d < best))
                    continue;
                const OpenMesh::Vec3d c = closestPointOnSegment(pJ, a, b);
                // `best` is left alone here, so a bone too far off on the screen cannot shut out a
                // more distant one that is within the threshold.
                if (screenDistance(sJ, onScreen(*this, c)) > threshold)
                    continue;
                found = Candidate { joint, bone, other, c, a, b, sJ };
                best = d;
            }
        }
    }

    if (!found.joint) {
        releaseParent(attachParent);
        attachJoint = nullptr;
        attachParent = nullptr;
        attachType = -1;
        return false;
    }
    // Only one parent may hold pointers for this attachment, so the former one lets go when the
    // search moves to another part.
    if (attachParent != found.part)
        releaseParent(attachParent);
    ShapeView* parent = found.part;
    attachParent = parent;
    const double d1 = (found.closest - found.a).norm();
    const double d2 = (found.closest - found.b).norm();
    TorSkeletonBone* bone = found.bone;
    // Both distances can exceed 30 only on a bone longer than 60; on shorter ones an end is always
    // taken. With a closest point 40 from a and 60 from b the attachment is inside the bone, at
    // fraction 40 / (40 + 60) = 0.4. The sum is above 60, so the division is defined.
    if (d1 > kEndSnapDistance && d2 > kEndSnapDistance) {
        // A point inside the bone, at the same fraction of the parent's own bone.
        attachJoint = found.joint;
        parent->attachJoint = nullptr;
        parent->attachBone = bone;
        parent->attachPoint
            = bone->joint0->position + (bone->joint1->position - bone->joint0->position) * (d1 / (d1 + d2));
        attachOffset = found.closest - found.joint->position;
        attachType = 3;
        return true;
    }
    TorSkeletonJoint* end = d1 <= kEndSnapDistance ? bone->joint0 : bone->joint1;
    const OpenMesh::Vec3d& target = d1 <= kEndSnapDistance ? found.a : found.b;
    // Only a new snap restarts the pull-back test. Resetting these on each call would make l
    // follow the joint, and a pull-back could never build up.
    if (attachType != 0 || attachJoint != found.joint || parent->attachJoint != end) {
        snapAnchor = found.screen;
        snapClosest = found.screen;
    }
    attachJoint = found.joint;
    parent->attachJoint = end;
    parent->attachBone = nullptr;
    // Measured in this part's coordinates, as applyWorldTransform applies it after the part's own
    // matrix.
    attachOffset = target - found.joint->position;
    attachType = 0;
    return true;
}

// Compares all joint pairs of the two parts in world coordinates and returns the smallest
// distance, whether or not it attached. A pair 150 apart with a limit of 120 returns 150 and
// changes nothing.
double ShapeView::findJointPair(ShapeView* other, double limit)
{
    double best = kPairSearchStart;
    TorSkeletonJoint* mine = nullptr;
    TorSkeletonJoint* theirs = nullptr;
    for (TorSkeletonJoint* joint : shape->skeleton.joints) {
        const Vec p = inWorld(joint->position);
        for (TorSkeletonJoint* candidate : other->shape->skeleton.joints) {
            const double e = (p - other->inWorld(candidate->position)).norm();
            // With `<=` the last of several equally close pairs wins.
            if (e <= best) {
                best = e;
                mine = joint;
                theirs = candidate;
            }
        }
    }
    if (mine && best <= kPairReach && best <= limit) {
        if (attachParent != other)
            releaseParent(attachParent);
        attachJoint = nullptr;
        pairJoint = mine;
        other->attachJoint = nullptr;
        other->pairJoint = theirs;
        attachParent = other;
        attachType = 2;
    }
    return best;
}

// Carries out the pending attachment: copies for undo, the merge for the type found, then removal
// of the parent, whose geometry now belongs to this part. A failed merge keeps both parts and
// leaves no undo step. Either way the pending state is cleared at the end.
void ShapeView::attach(QMouseEvent* event)
{
    ShapeView* parent = attachParent;
    if (!parent)
        return;
    // Both places are taken while the parent is still in the list, because the undo records need
    // the numbering from before its removal.
    const int parentIndex = positionIn(worldShapes, parent);
    const int index = positionIn(worldShapes, this);
    bool ok = false;
    if (parentIndex >= 0 && index >= 0) {
        // The undo copies hold finished set-ups, as the merge will.
        shape->finishSkinningSetup();
        parent->shape->finishSkinningSetup();
        CompositeUndo* record = new CompositeUndo;
        const bool alongView = event && (event->modifiers() & Qt::ControlModifier);
        if (attachType == 0 && attachJoint && parent->attachJoint) {
            record->children.push_back(new DeleteUndo(parentIndex, new ShapeView(*parent)));
            record->children.push_back(new GeneralUndo(index, this));
            ok = snapAndMerge(parent, alongView);
        } else if (attachType == 2 && pairJoint && parent->pairJoint) {
            record->children.push_back(new DeleteUndo(parentIndex, new ShapeView(*parent)));
            record->children.push_back(new GeneralUndo(index, this));
            ok = attachJointToJoint(parent);
        } else if (attachType == 3 && attachJoint && parent->attachBone) {
            record->children.push_back(new GeneralUndo(index, this));
            // The copy is made before the bone is split and stays out of the record until the
            // merge succeeds, since on failure its shape is needed to restore the parent.
            ShapeView* copy = new ShapeView(*parent);
            ok = attachAtBonePoint(parent);
            if (ok) {
                // Put in front so the record has the same order as for the other types: parent
                // first, then this part. The record takes over the copy.
                record->children.insert(record->children.begin(), new DeleteUndo(parentIndex, copy));
            } else {
                // The parent gets its shape from before the split back.
                std::swap(parent->shape, copy->shape);
                // The split had set pointers into the shape that was just swapped out.
                parent->dropStaleSkeletonPointers();
                parent->updateDisplayLists();
                ShapeView::destroy(copy);
            }
        }
        if (ok) {
            pushUndo(record);
            // The parent leaves the list and all references to it go before it is destroyed. The
            // lists are rebuilt after recentre, from the merged shape.
            worldShapes.remove(parent);
            forgetInWorld(parent);
            ShapeView::destroy(parent);
            recentre();
            buildMeshList();
            buildSkeletonList();
            // Removing the parent can shift the numbering: with the parent at 1 and this part at
            // 3, this part is now at 2.
            selectedShapeIndex = positionIn(worldShapes, this);
        } else {
            delete record;
        }
    }
    // After success the parent no longer exists, so only a failed attachment may touch it.
    if (!ok)
        releaseParent(parent);
    clearAttachment();
    WorldView::updateWorld();
}

// Brings the two attachJoints together and merges the parent into this part. Both must be set. On
// failure the frame and the two joint positions are put back, because the callers keep both parts.
bool ShapeView::snapAndMerge(ShapeView* parent, bool alongView)
{
    TorSkeletonJoint* mine = attachJoint;
    TorSkeletonJoint* theirs = parent->attachJoint;
    const Vec a = inWorld(mine->position);
    const Vec b = parent->inWorld(theirs->position);
    const Vec origin = frame.position();
    const OpenMesh::Vec3d myJointWas = mine->position;
    const OpenMesh::Vec3d theirJointWas = theirs->position;
    if (!alongView) {
        frame.setPosition(origin + (b - a));
    } else {
        // Only the depth difference is made up; the joints then meet halfway between them.
        const Vec middle = a + (b - a) * 0.5;
        // The viewing direction in world coordinates. The part moves by the share of b - a along
        // it: for b - a = (3, 0, 4) and v = (0, 0, -1) the product is -4 and the move (0, 0, 4),
        // leaving 3 sideways.
        const Vec v = viewer->camera()->frame()->inverseTransformOf(Vec(0.0, 0.0, -1.0));
        frame.setPosition(origin + ((b - a) * v) * v / v.norm());
        // The one world point is written into each part's own coordinates, so the joints coincide
        // although the parts have different frames.
        mine->position = toPoint(final_frame.coordinatesOf(middle));
        theirs->position = toPoint(parent->final_frame.coordinatesOf(middle));
    }
    shape->updateModel();
    shape->mesh.updateBoundingBox();
    parent->shape->updateModel();
    parent->shape->mesh.updateBoundingBox();
    shape->finishSkinningSetup();
    parent->shape->finishSkinningSetup();
    if (mergeParts(this, parent))
        return true;
    frame.setPosition(origin);
    mine->position = myJointWas;
    theirs->position = theirJointWas;
    return false;
}

// Joins two distant joints by adding a bone from this part's joint to a new joint at the parent's.
// The merge then finds its two joints already together, so the part practically stays where it is.
bool ShapeView::attachJointToJoint(ShapeView* parent)
{
    const Vec theirs = toVec(parent->pairJoint->position);
    const OpenMesh::Vec3d p = toPoint(final_frame.coordinatesOfFrom(theirs, &parent->final_frame));
    TorSkeletonJoint* mine = pairJoint;
    // snapAndMerge reads attachJoint on both sides, so the pair is handed over in that form.
    parent->attachJoint = parent->pairJoint;
    parent->pairJoint = nullptr;
    pairJoint = nullptr;
    if ((p - mine->position).norm() < kWeldDistance) {
        // Joints already at one place are welded: a bone between them would have no length.
        attachJoint = mine;
        return snapAndMerge(parent, false);
    }
    auto* bridge = new TorSkeletonJoint(&shape->skeleton, p, mine->type, mine->id);
    new TorSkeletonBone(&shape->skeleton, mine, bridge, 0);
    attachJoint = bridge;
    if (snapAndMerge(parent, false))
        return true;
    // The bridge goes again, and its bone with it.
    attachJoint = nullptr;
    delete bridge;
    shape->skinningWeightsChanged();
    return false;
}

// Turns a point inside the parent's bone into a joint by splitting the bone there, then merges as
// for a joint end. After a failed merge the split remains; attach undoes it with its copy.
bool ShapeView::attachAtBonePoint(ShapeView* parent)
{
    TorSkeletonBone* bone = parent->attachBone;
    // Refused before the split, so the parent's skeleton is still untouched.
    if (!Shape3d::canSplitBone(bone, parent->attachPoint))
        return false;
    // The ends are read now so that nothing below depends on the bone once it has been split.
    TorSkeletonJoint* first = bone->joint0;
    TorSkeletonJoint* last = bone->joint1;
    const std::pair<TorSkeletonJoint*, TorSkeletonBone*> split
        = parent->shape->splitBone(bone, parent->attachPoint);
    if (!split.first)
        return false;
    parent->attachJoint = split.first;
    parent->attachKeptJoints = { first, last };
    return snapAndMerge(parent, false);
}
