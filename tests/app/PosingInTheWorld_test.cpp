/*
 * Poses parts in the main view through synthetic mouse and key events, then checks joints, mesh
 * points, drawn pixels and the undo list. The fixture turns skeleton positions into screen pixels,
 * builds drag paths from them and measures what moved. Most checks follow one pattern: copy the
 * points and the undo count, act, compare, press Ctrl+Z and compare again. Undo can put a new
 * ShapeView in the world, so a test has to fetch its part, joints and bones again after each
 * Ctrl+Z.
 */
#include "AppFixture.h"

#include "OutlineFixtures.h"
#include "SettingsForm.h"
#include "Shape3d.h"
#include "ShapeView.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"
#include "Undo.h"
#include "World.h"
#include "WorldFixtures.h"
#include "WorldView.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{

using qglviewer::Vec;

// Helpers shared by the tests below. They keep no state of their own: what they look at is the
// part passed in, the main view and the world's global lists.
class PosingInTheWorldTest : public AppFixture
{
protected:
    // The three-armed star drawn in the main view: one part, in editing mode.
    ShapeView* drawStar()
    {
        ShapeView* part = sketchPart(mainView(), OutlineFixtures::threeArmedStar());
        EXPECT_EQ(worldShapes.size(), 1u);
        return part;
    }

    // The unrounded screen position, for measuring distances; at() rounds the same point to a
    // pixel for mouse events.
    Vec shown(const ShapeView* part, const OpenMesh::Vec3d& point) const
    {
        return onScreen(*part, *mainView(), point);
    }
    QPoint at(const ShapeView* part, const OpenMesh::Vec3d& point) const
    {
        return rounded(shown(part, point));
    }

    // A limb tip of the part (a joint of type 0), the one furthest to the right on screen.
    TorSkeletonJoint* tip(const ShapeView* part) const
    {
        // Stays null when the part has no joint of type 0, so callers check it or rely on the
        // star's three limbs. On equal x the joint met first wins.
        TorSkeletonJoint* found = nullptr;
        for (TorSkeletonJoint* joint : part->shape->skeleton.joints) {
            if (joint->type == 0
                && (!found || shown(part, joint->position).x > shown(part, found->position).x))
                found = joint;
        }
        return found;
    }

    // A drag with the button and modifiers from `from` along `offset`, in ten moves.
    void drag(QPoint from, QPoint offset, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
    {
        // Eleven points, the first being `from` itself. Multiplying before dividing keeps rounding
        // from adding up over the steps: for an offset of (0, 40), step 3 is 120 / 10 = 12 pixels
        // down.
        std::vector<QPoint> path;
        for (int i = 0; i <= 10; ++i)
            path.push_back(from + offset * i / 10);
        dragAlong(mainView(), path, button, modifiers);
    }

    // A Ctrl+left drag from `from` round `pivot` by `degrees`, in six moves.
    void turnAbout(QPoint from, const Vec& pivot, double degrees)
    {
        // The path keeps the starting distance from the pivot, so the drag is a pure turn apart
        // from rounding to pixels. Screen y points down, which makes positive degrees run
        // clockwise as seen. For 30 degrees the six moves are 5 degrees apart.
        const double radius = std::hypot(from.x() - pivot.x, from.y() - pivot.y);
        const double start = std::atan2(from.y() - pivot.y, from.x() - pivot.x);
        std::vector<QPoint> path { from };
        for (int i = 1; i <= 6; ++i) {
            const double angle = start + degrees * M_PI / 180.0 * i / 6.0;
            path.emplace_back(int(std::lround(pivot.x + radius * std::cos(angle))),
                int(std::lround(pivot.y + radius * std::sin(angle))));
        }
        dragAlong(mainView(), path, Qt::LeftButton, Qt::ControlModifier);
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(mainView(), Qt::Key(k), modifiers);
    }

    // A click: press and release without a move.
    void click(QPoint where, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
    {
        // The last button argument is the state after the event, as Qt reports it: the press
        // includes the button, the release no longer does.
        sendMouse(mainView(), QEvent::MouseButtonPress, where, button, button, modifiers);
        sendMouse(mainView(), QEvent::MouseButtonRelease, where, button, Qt::NoButton, modifiers);
    }

    // The joints' positions, sorted (a copy of a skeleton orders its joints by new pointers).
    static std::vector<OpenMesh::Vec3d> joints(const ShapeView* part)
    {
        std::vector<OpenMesh::Vec3d> result;
        for (const TorSkeletonJoint* joint : part->shape->skeleton.joints)
            result.push_back(joint->position);
        std::sort(result.begin(), result.end(), [](const OpenMesh::Vec3d& a, const OpenMesh::Vec3d& b) {
            // Orders by x, then y, then z, so (0, 5, 0) comes before (1, 0, 0). Equal sets of
            // positions thus give equal vectors, whatever the pointers were.
            return std::lexicographical_compare(a.data(), a.data() + 3, b.data(), b.data() + 3);
        });
        return result;
    }

    static double largestDifference(
        const std::vector<OpenMesh::Vec3d>& a, const std::vector<OpenMesh::Vec3d>& b)
    {
        // Compares entry by entry and so needs both lists in the same order. Extra entries of the
        // longer list are ignored, and an empty list gives 0; a change in size has to be checked
        // separately.
        double largest = 0.0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            largest = std::max(largest, (a[i] - b[i]).norm());
        return largest;
    }

    // The mean motion of the vertices near each limb tip of the part, between two sets of points:
    // those nearer to the tip's rest position than a third of its distance from the part's centre
    // joint.
    static std::vector<std::pair<const TorSkeletonJoint*, double>> tipMotions(
        const ShapeView* part, const std::vector<OpenMesh::Vec3d>& before)
    {
        const Shape3d& shape = *part->shape;
        const TorSkeletonJoint* centre = nullptr;
        for (const TorSkeletonJoint* joint : shape.skeleton.joints) {
            // The centre is the joint with the most bones, which in the star is where the three
            // limbs meet. On a tie the first one found stays.
            if (!centre || joint->bones.size() > centre->bones.size())
                centre = joint;
        }
        std::vector<std::pair<const TorSkeletonJoint*, double>> motions;
        for (const TorSkeletonJoint* joint : shape.skeleton.joints) {
            if (joint->type != 0)
                continue;
            // Rest positions choose the vertices, so the same ones are measured whatever the
            // current pose. A tip 90 units from the centre takes in the vertices less than 30 from
            // it.
            const double reach = (joint->restPosition - centre->restPosition).norm() / 3.0;
            double sum = 0.0;
            int count = 0;
            for (TriMesh::VertexHandle vh : shape.mesh.vertices()) {
                if ((shape.mesh.property(shape.restPositionHandle, vh) - joint->restPosition).norm()
                    < reach) {
                    // `before` is indexed by vertex number, so it must come from this same mesh,
                    // in vertex order and with no vertices added or removed since.
                    sum += (shape.mesh.point(vh) - before[size_t(vh.idx())]).norm();
                    ++count;
                }
            }
            // A tip with no vertices near it fails the test here; the conditional below then
            // yields 0 instead of dividing by zero.
            EXPECT_GT(count, 0);
            motions.emplace_back(joint, count ? sum / count : 0.0);
        }
        return motions;
    }

    // The pixels of the main view within `radius` of `centre` that show the skeleton's green.
    int greenPixelsNear(QPoint centre, int radius)
    {
        const QImage image = mainView()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        // Both corners belong to the QRect, so a radius of 10 covers 21 by 21 pixels. Green has to
        // lead red and blue by more than 40, which admits shaded greens but no greys.
        return countPixels(image, QRect(centre - QPoint(radius, radius), centre + QPoint(radius, radius)),
            [](QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; });
    }

    // The pure red pixels of the main view over the part (the chain's reach; the axis overlay in
    // its corner is left out).
    int redPixelsOver(const ShapeView* part)
    {
        QRectF box;
        for (TriMesh::VertexHandle vh : part->shape->mesh.vertices()) {
            const Vec p = shown(part, part->shape->mesh.point(vh));
            // The box needs a size of its own: QRectF ignores a rectangle of zero width and height
            // when uniting, and a bare point would be lost.
            box |= QRectF(p.x, p.y, 1.0, 1.0);
        }
        const QImage image = mainView()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        // The margin of 20 pixels takes in parts of the skeleton drawn a little outside the mesh.
        return countPixels(image, box.toAlignedRect().adjusted(-20, -20, 20, 20),
            [](QColor c) { return c.red() > 200 && c.green() < 40 && c.blue() < 40; });
    }

    SettingsForm& form() const { return *settingsForm; }
};

// The bone at a tip, and the joint at its other end.
TorSkeletonJoint* jointBefore(const TorSkeletonJoint* tipJoint)
{
    // Needs a joint with at least one bone, since an empty set has no first element to read. With
    // several bones it would take whichever the set orders first.
    return (*tipJoint->bones.begin())->otherJoint(tipJoint);
}

// The limb root (type 2) on the way from a tip towards the junction.
TorSkeletonJoint* rootOf(TorSkeletonJoint* tipJoint)
{
    // Remembering visited joints keeps the walk from turning back along the bone it came by.
    std::set<const TorSkeletonJoint*> seen { tipJoint };
    TorSkeletonJoint* joint = tipJoint;
    while (joint && joint->type != 2) {
        // Stays null when there is no unvisited neighbour, which ends the loop and makes the
        // function return null. At a fork the last unvisited neighbour wins, so the result is
        // definite only along an unbranched limb.
        TorSkeletonJoint* next = nullptr;
        for (TorSkeletonBone* bone : joint->bones) {
            TorSkeletonJoint* other = bone->otherJoint(joint);
            if (!seen.count(other))
                next = other;
        }
        joint = next;
        if (joint)
            seen.insert(joint);
    }
    return joint;
}

} // namespace

// Four steps on one part. Each ends by undoing its change, so the undo count is back at `added`
// and the next step starts from the same pose.
TEST_F(PosingInTheWorldTest, TheRoadOfOnePartThroughPosing)
{
    ShapeView* part = drawStar();
    ASSERT_NE(part, nullptr);
    const size_t added = undoList.size();

    // 1. Ctrl+right drags a limb's end joint 40 pixels: the joint follows, that limb's end follows
    //    it, the others stay; one undo brings points and joints back bit for bit.
    {
        TorSkeletonJoint* end = tip(part);
        ASSERT_NE(end, nullptr);
        const Vec before = shown(part, end->position);
        // Copies taken before the drag, since the drag changes the mesh and joints in place.
        const std::vector<OpenMesh::Vec3d> pointsBefore = meshPoints(*part);
        const std::vector<OpenMesh::Vec3d> jointsBefore = joints(part);
        const QPoint from = at(part, end->position);
        drag(from, QPoint(0, 40), Qt::RightButton, Qt::ControlModifier);
        EXPECT_EQ(undoList.size(), added + 1);
        EXPECT_FALSE(mainView()->dragInProgress());
        const Vec after = shown(part, end->position);
        // The expected 40 pixels are subtracted from the vertical motion, leaving the error alone.
        // One pixel is allowed because the press starts at a rounded position.
        EXPECT_LT(std::hypot(after.x - before.x, after.y - before.y - 40.0), 1.0);

        double dragged = 0.0;
        double others = 0.0;
        for (const auto& [joint, motion] : tipMotions(part, pointsBefore)) {
            if (joint == end)
                dragged = motion;
            else
                others = std::max(others, motion);
        }
        // The ratio shows that the pose stays local: if the dragged end moves 30 units, the other
        // tips may move less than 3. The next check rules out passing with hardly any motion at
        // all.
        EXPECT_GT(dragged, 10.0 * others);
        EXPECT_GT(dragged, 5.0);

        key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(worldShapes.size(), 1u);
        // `end` belongs to the part from before the undo and must not be used from here on.
        part = worldShapes.front();
        // Exact equality demands that the saved values come back; computing the pose backwards
        // would leave rounding errors.
        EXPECT_EQ(meshPoints(*part), pointsBefore);
        EXPECT_EQ(joints(part), jointsBefore);
        EXPECT_EQ(undoList.size(), added);
    }

    // 2. Ctrl+left near a limb's end turns it about the joint before; linear blending and dual
    //    quaternions pose the mesh differently; without "Deform with skeleton" only the skeleton
    //    moves.
    {
        const std::vector<OpenMesh::Vec3d> pointsBefore = meshPoints(*part);
        // Captures by reference, so each call works on whatever `part` points to then, including
        // the part fetched again after an undo.
        auto turnTheTip = [&]() {
            TorSkeletonJoint* end = tip(part);
            TorSkeletonJoint* pivot = jointBefore(end);
            const OpenMesh::Vec3d pivotPosition = pivot->position;
            const double length = (end->position - pivotPosition).norm();
            const Vec pivotShown = shown(part, pivotPosition);
            const Vec endShown = shown(part, end->position);
            const Vec towardsPivot = (pivotShown - endShown).unit();
            // Five pixels from the tip towards the pivot, so the press lands on the bone beside
            // its end.
            const QPoint near = rounded(endShown + 5.0 * towardsPivot);
            const OpenMesh::Vec3d endBefore = end->position;
            turnAbout(near, pivotShown, 30.0);
            EXPECT_EQ(pivot->position, pivotPosition);
            // A turn about the pivot keeps the bone's length; the tolerance is relative to that
            // length.
            EXPECT_NEAR((end->position - pivotPosition).norm(), length, 1e-6 * length);
            // Turning by 30 degrees moves the end by 2 sin(15°), about 0.52 of the length. Asking
            // for 0.3 leaves room for pixel rounding but fails if the joint hardly moved.
            EXPECT_GT((end->position - endBefore).norm(), 0.3 * length);
        };
        form().lbs_radioButton->setChecked(true);
        turnTheTip();
        const std::vector<OpenMesh::Vec3d> linear = meshPoints(*part);
        EXPECT_GT(largestDifference(linear, pointsBefore), 1.0);
        key(Qt::Key_Z, Qt::ControlModifier);
        part = worldShapes.front();
        EXPECT_EQ(meshPoints(*part), pointsBefore);

        form().dqs_radioButton->setChecked(true);
        turnTheTip();
        const std::vector<OpenMesh::Vec3d> dual = meshPoints(*part);
        EXPECT_GT(largestDifference(dual, pointsBefore), 1.0);
        // Both turns start from the same points and follow the same path, so a difference between
        // the results comes from the blending method.
        EXPECT_GT(largestDifference(dual, linear), 1e-3);
        key(Qt::Key_Z, Qt::ControlModifier);
        part = worldShapes.front();

        form().deformWithSkelCheckBox->setChecked(false);
        const std::vector<OpenMesh::Vec3d> jointsBefore = joints(part);
        turnTheTip();
        // Joints move while the points stay, so the skin no longer matches the skeleton and the
        // part counts as unskinned. The undo below has to bring the skinned state back too.
        EXPECT_EQ(meshPoints(*part), pointsBefore);
        EXPECT_NE(joints(part), jointsBefore);
        EXPECT_FALSE(part->shape->isSkinned());
        key(Qt::Key_Z, Qt::ControlModifier);
        part = worldShapes.front();
        EXPECT_TRUE(part->shape->isSkinned());
        // Later steps use the same form, and the chain drag should deform the mesh again.
        form().deformWithSkelCheckBox->setChecked(true);
        EXPECT_EQ(undoList.size(), added);
    }

    // 3. Alt+left marks a limb root with a black sphere; Alt+right drags the chain from it by the
    //    limb's tip towards the mouse, drawn while it lasts; the release leaves no chain.
    {
        TorSkeletonJoint* end = tip(part);
        TorSkeletonJoint* root = rootOf(end);
        ASSERT_NE(root, nullptr);
        const QPoint rootAt = at(part, root->position);
        // The root's green sphere disappears inside the larger black one.
        const int greenBefore = greenPixelsNear(rootAt, 10);
        // Makes sure the green sphere was visible to begin with; otherwise the drop to a tenth
        // would prove nothing. With 150 green pixels before, fewer than 15 may remain.
        EXPECT_GT(greenBefore, 100);
        click(rootAt, Qt::LeftButton, Qt::AltModifier);
        EXPECT_EQ(part->shape->skeleton.chainStart, root);
        EXPECT_LT(greenPixelsNear(rootAt, 10), greenBefore / 10);
        // Marking the root draws no chain yet, so red found later comes from the drag.
        EXPECT_EQ(redPixelsOver(part), 0);

        const QPoint from = at(part, end->position);
        const QPoint offset(0, 40);
        const QPoint target = from + offset;
        // The events are sent singly instead of through drag(), because the chain exists only
        // between press and release and has to be examined there.
        sendMouse(
            mainView(), QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton, Qt::AltModifier);
        ASSERT_NE(part->shape->skeleton.chain, nullptr);
        for (int i = 1; i <= 10; ++i)
            sendMouse(mainView(), QEvent::MouseMove, from + offset * i / 10, Qt::NoButton, Qt::RightButton,
                Qt::AltModifier);
        EXPECT_GT(redPixelsOver(part), 20);
        const Vec pulled = shown(part, end->position);
        // The chain need not reach the mouse exactly. An unmoved tip would be about 40 pixels from
        // the target, so the limit of 20 requires at least half the way.
        EXPECT_LT(std::hypot(pulled.x - target.x(), pulled.y - target.y()), 20.0);
        sendMouse(
            mainView(), QEvent::MouseButtonRelease, target, Qt::RightButton, Qt::NoButton, Qt::AltModifier);
        EXPECT_EQ(part->shape->skeleton.chain, nullptr);
        // The marked root outlives the drag, so another chain can be pulled from it without
        // marking it again.
        EXPECT_EQ(part->shape->skeleton.chainStart, root);
        EXPECT_EQ(redPixelsOver(part), 0);
        key(Qt::Key_Z, Qt::ControlModifier);
        part = worldShapes.front();
        // One Ctrl+Z returns to the old count, so the whole chain drag made a single entry in
        // spite of its ten moves.
        EXPECT_EQ(undoList.size(), added);
    }

    // 4. A Shift double-click at a quarter of an unselected bone's screen length splits it there
    //    (the first press selects it); Shift+left then Shift+Delete collapses a bone; Ctrl+Z
    //    undoes each.
    {
        const size_t bones = part->shape->skeleton.bones.size();
        // The bone longest on screen gives the most room between its joints. Above 20 pixels, the
        // quarter point is more than 5 pixels from joint0, so the clicks aim at the bone and not
        // at a joint.
        TorSkeletonBone* longest = nullptr;
        double longestShown = 0.0;
        for (TorSkeletonBone* bone : part->shape->skeleton.bones) {
            const Vec d = shown(part, bone->joint1->position) - shown(part, bone->joint0->position);
            if (std::hypot(d.x, d.y) > longestShown) {
                longestShown = std::hypot(d.x, d.y);
                longest = bone;
            }
        }
        ASSERT_GT(longestShown, 20.0);
        const Vec s0 = shown(part, longest->joint0->position);
        const Vec s1 = shown(part, longest->joint1->position);
        const Vec quarter = s0 + 0.25 * (s1 - s0);
        const QPoint where = rounded(quarter);
        // A copy of the set, so that the joint made by the split can be told from the old ones by
        // its pointer.
        const std::set<TorSkeletonJoint*> jointsBefore = part->shape->skeleton.joints;

        sendMouse(
            mainView(), QEvent::MouseButtonPress, where, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        sendMouse(
            mainView(), QEvent::MouseButtonRelease, where, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
        EXPECT_EQ(part->selectedBone, longest);
        // Qt delivers a double-click as press, release, double-click, release, with the
        // double-click event in place of a second press. The sequence is spelt out here so that
        // the selection can be checked in between.
        sendMouse(mainView(), QEvent::MouseButtonDblClick, where, Qt::LeftButton, Qt::LeftButton,
            Qt::ShiftModifier);
        sendMouse(
            mainView(), QEvent::MouseButtonRelease, where, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
        ASSERT_EQ(part->shape->skeleton.bones.size(), bones + 1);
        // The split bone is gone as a selection, so nothing keeps pointing at it.
        EXPECT_EQ(part->selectedBone, nullptr);
        EXPECT_EQ(undoList.size(), added + 1);
        TorSkeletonJoint* made = nullptr;
        for (TorSkeletonJoint* joint : part->shape->skeleton.joints) {
            if (!jointsBefore.count(joint))
                made = joint;
        }
        ASSERT_NE(made, nullptr);
        const Vec madeShown = shown(part, made->position);
        // Compared with the pixel clicked, not with the exact quarter point, as the view knows
        // only the pixel.
        EXPECT_LT(std::hypot(madeShown.x - where.x(), madeShown.y - where.y()), 1.0);

        key(Qt::Key_Z, Qt::ControlModifier);
        part = worldShapes.front();
        EXPECT_EQ(part->shape->skeleton.bones.size(), bones);

        // The undo replaced the skeleton, so `longest` is out of date; the same pixel selects the
        // matching bone of the restored part.
        click(where, Qt::LeftButton, Qt::ShiftModifier);
        ASSERT_NE(part->selectedBone, nullptr);
        key(Qt::Key_Delete, Qt::ShiftModifier);
        EXPECT_EQ(part->shape->skeleton.bones.size(), bones - 1);
        EXPECT_EQ(part->selectedBone, nullptr);
        // With Shift, Delete removes the bone and leaves the part in the world.
        EXPECT_EQ(worldShapes.size(), 1u);
        EXPECT_EQ(undoList.size(), added + 1);
        key(Qt::Key_Z, Qt::ControlModifier);
        part = worldShapes.front();
        EXPECT_EQ(part->shape->skeleton.bones.size(), bones);
    }
}

TEST_F(PosingInTheWorldTest, OnlyThePartThatMadeADraggerIsPosedAndOneUndoRestoresIt)
{
    ShapeView* star = drawStar();
    ASSERT_NE(star, nullptr);
    TorSkeletonJoint* end = tip(star);
    const QPoint from = at(star, end->position);
    // A skinned pillow under the tip, its joints 50 pixels from it, posed but never deformed: a
    // deform of it would move its points.
    ShapeView* pillow = addPillowPart(mainView(), QRectF(from.x() - 100.0, from.y() - 30.0, 200.0, 60.0));
    pillow->shape->bindSkin();
    (*pillow->shape->skeleton.bones.begin())->orientation = qglviewer::Quaternion(Vec(0.0, 0.0, 1.0), 0.5);
    const std::vector<OpenMesh::Vec3d> starBefore = meshPoints(*star);
    const std::vector<OpenMesh::Vec3d> starJoints = joints(star);
    const std::vector<OpenMesh::Vec3d> pillowBefore = meshPoints(*pillow);
    const size_t records = undoList.size();

    sendMouse(
        mainView(), QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    // Shows that the press really hit both parts. Without it the pillow could stay unchanged
    // simply because it was missed.
    EXPECT_EQ(selectedShapes.size(), 2u);
    ASSERT_TRUE(mainView()->dragInProgress());
    for (int i = 1; i <= 5; ++i)
        sendMouse(mainView(), QEvent::MouseMove, from + QPoint(0, 6 * i), Qt::NoButton, Qt::RightButton,
            Qt::ControlModifier);
    sendMouse(mainView(), QEvent::MouseButtonRelease, from + QPoint(0, 30), Qt::RightButton, Qt::NoButton,
        Qt::ControlModifier);

    EXPECT_GT(largestDifference(meshPoints(*star), starBefore), 5.0);
    EXPECT_EQ(meshPoints(*pillow), pillowBefore);
    EXPECT_TRUE(pillow->shape->isSkinned());
    ASSERT_EQ(undoList.size(), records + 1);
    auto* composite = dynamic_cast<CompositeUndo*>(undoList.back());
    ASSERT_NE(composite, nullptr);
    // One child means that only the star was recorded. An entry for the pillow would show that it
    // had been treated as posed.
    EXPECT_EQ(composite->children.size(), 1u);

    key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(worldShapes.size(), 2u);
    // The pillow is still the same object, whereas the star was replaced by its saved copy, as the
    // unequal pointers below confirm.
    EXPECT_EQ(worldShapes.back(), pillow);
    ShapeView* restored = worldShapes.front();
    EXPECT_NE(restored, star);
    EXPECT_EQ(meshPoints(*restored), starBefore);
    EXPECT_EQ(joints(restored), starJoints);
    EXPECT_EQ(meshPoints(*pillow), pillowBefore);
}

TEST_F(PosingInTheWorldTest, CtrlDOnAFreshPartKeepsItsPointsAndRecordsOneEntry)
{
    // Runs the same check for both blending methods, each on a newly drawn star.
    for (bool linear : { true, false }) {
        SCOPED_TRACE(linear ? "LBS" : "DQS");
        (linear ? form().lbs_radioButton : form().dqs_radioButton)->setChecked(true);
        ShapeView* part = drawStar();
        ASSERT_NE(part, nullptr);
        ASSERT_FALSE(part->shape->skinningSetupFinished);
        // A plain click on the part makes it the current shape, which the key press below acts on.
        click(pointOnPart(*part, *mainView()), Qt::LeftButton, Qt::NoModifier);
        ASSERT_TRUE(hasCurrentShape());
        const std::vector<OpenMesh::Vec3d> before = meshPoints(*part);
        const size_t records = undoList.size();

        key(Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(undoList.size(), records + 1);
        EXPECT_NE(dynamic_cast<GeneralUndo*>(undoList.back()), nullptr);
        EXPECT_TRUE(part->shape->skinningSetupFinished);
        // A small tolerance instead of equality: posing an unmoved skeleton still runs the points
        // through arithmetic that may round.
        EXPECT_LT(largestDifference(meshPoints(*part), before), 1e-9);
        clearUndoList();
        clearWorld();
        // Accepting an outline leaves sketching mode, so it is switched on again for the next
        // pass. The world must be empty as well, because drawStar() expects exactly one shape.
        sketchingMode = 1;
    }
}

TEST_F(PosingInTheWorldTest, KeysThatChangeTheWorldWaitWhileASkeletonIsDragged)
{
    struct Key {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key keys[] = {
        { "Ctrl+Z", Qt::Key_Z, Qt::ControlModifier },
        { "Delete", Qt::Key_Delete, Qt::NoModifier },
        { "Ctrl+D", Qt::Key_D, Qt::ControlModifier },
        { "Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier },
        { "Ctrl+C", Qt::Key_C, Qt::ControlModifier },
        { "Ctrl+B", Qt::Key_B, Qt::ControlModifier },
    };
    ShapeView* part = drawStar();
    ASSERT_NE(part, nullptr);
    TorSkeletonJoint* end = tip(part);
    const QPoint from = at(part, end->position);
    sendMouse(
        mainView(), QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    // The move changes the pose before the copies below are taken, so an undo that slipped through
    // would show in the points.
    sendMouse(mainView(), QEvent::MouseMove, from + QPoint(0, 20), Qt::NoButton, Qt::RightButton,
        Qt::ControlModifier);
    ASSERT_TRUE(mainView()->dragInProgress());
    // Gives Shift+Delete a bone to collapse; with nothing selected it would pass without being
    // tested.
    part->selectedBone = *end->bones.begin();
    const std::vector<OpenMesh::Vec3d> posed = meshPoints(*part);
    const size_t bones = part->shape->skeleton.bones.size();
    const size_t records = undoList.size();
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name);
        key(k.key, k.modifiers);
        ASSERT_EQ(worldShapes.size(), 1u);
        // The same pointer rules out an undo that swapped the part for a copy, even if the copy
        // looked alike.
        EXPECT_EQ(worldShapes.front(), part);
        EXPECT_EQ(undoList.size(), records);
        EXPECT_EQ(part->shape->skeleton.bones.size(), bones);
        EXPECT_EQ(meshPoints(*part), posed);
    }
    sendMouse(mainView(), QEvent::MouseButtonRelease, from + QPoint(0, 20), Qt::RightButton, Qt::NoButton,
        Qt::ControlModifier);
    EXPECT_FALSE(mainView()->dragInProgress());
    // Once released, the keys act again.
    key(Qt::Key_Z, Qt::ControlModifier);
    // `records` was counted during the drag. Ending one below it means the drag's entry was
    // already on the list before the release, and that the release added no second one.
    EXPECT_EQ(undoList.size(), records - 1);
}

TEST_F(PosingInTheWorldTest, ACollapseLeavesTheViewNoPointerToTheBoneOrJointItDeleted)
{
    ShapeView* part = drawStar();
    ASSERT_NE(part, nullptr);
    TorSkeletonBone* bone = *tip(part)->bones.begin();
    // Every pointer a view keeps into its skeleton, aimed at the bone and both its ends.
    part->selectedBone = bone;
    part->highlightedBone = bone;
    // Set directly, since no single gesture would aim all five pointers at once.
    part->attachBone = bone;
    part->attachJoint = bone->joint0;
    part->pairJoint = bone->joint1;
    part->collapseSelectedBone();
    const TorSkeleton& skeleton = part->shape->skeleton;
    // Looks the bone up by address only. It may be deleted by now, so the test must not read
    // through the pointer.
    ASSERT_FALSE(skeleton.bones.count(bone));
    for (TorSkeletonBone* kept : { part->selectedBone, part->highlightedBone, part->attachBone })
        EXPECT_EQ(kept, nullptr);
    // A pointer may be cleared or moved to a joint that lives on; what it may not do is name a
    // joint outside the skeleton.
    for (TorSkeletonJoint* kept : { part->attachJoint, part->pairJoint })
        EXPECT_TRUE(kept == nullptr || skeleton.joints.count(kept));
    // The two pointers started at opposite ends of the bone. When the collapse turns two ends into
    // one joint, at least one of them has to be cleared, so that they don't both name the
    // survivor.
    EXPECT_TRUE(part->attachJoint == nullptr || part->pairJoint == nullptr);
}

TEST_F(PosingInTheWorldTest, APressFirstLetsGoOfDraggersWhoseReleaseWasLost)
{
    ShapeView* part = drawStar();
    ASSERT_NE(part, nullptr);
    TorSkeletonJoint* end = tip(part);
    // Sets the chain's root directly instead of by Alt+left, so the Alt+right press below starts a
    // chain at once.
    part->shape->skeleton.chainStart = rootOf(end);
    const QPoint from = at(part, end->position);
    sendMouse(mainView(), QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton, Qt::AltModifier);
    ASSERT_TRUE(mainView()->dragInProgress());
    ASSERT_NE(part->shape->skeleton.chain, nullptr);

    // The release went elsewhere; the next press, on empty space, starts afresh.
    click(QPoint(20, 20), Qt::LeftButton, Qt::NoModifier);
    // The dragger from the first press is gone although its own right-button release was never
    // sent.
    EXPECT_FALSE(mainView()->dragInProgress());
    EXPECT_EQ(part->shape->skeleton.chain, nullptr);
}
