/*
 * Builds the whole user interface in one constructor and wires it together. A control's signal
 * goes either to a slot here, which copies form boxes into the sketch view's actions or passes a
 * value on, or straight to the sketch view or a 3D view. Order counts throughout: the sketch view
 * exists before the 3D views that borrow it, the settings form is published before a 3D view can
 * paint, and the destructor takes things down from world to views to form.
 */
#include "VandrelWindow.h"

#include "SketchedShape.h"
#include "Undo.h"
#include "Vandrel.h"
#include "World.h"
#include "WorldView.h"

#include <QAction>
#include <QButtonGroup>
#include <QGLViewer/constraint.h>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>

#include <cstdio>

using qglviewer::Vec;

namespace
{

QPushButton* checkableButton(const QString& text, QWidget* parent, bool checked)
{
    QPushButton* button = new QPushButton(text, parent);
    button->setCheckable(true);
    button->setChecked(checked);
    return button;
}

QSlider* rangeSlider(int minimum, int maximum, int value, QWidget* parent)
{
    QSlider* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setTickInterval(1);
    // The range comes first because a slider clamps its value to the range in force, 0 to 99 by
    // default.
    slider->setValue(value);
    return slider;
}

} // namespace

VandrelWindow::VandrelWindow()
    : QWidget(nullptr, Qt::WindowFlags())
{
    // As a child of this window the sketch view is deleted by the base class, after the destructor
    // body, so it outlives the 3D views that borrow it.
    sketchView_ = new Vandrel(this);

    mainLayout_ = new QVBoxLayout(this);
    mainLayout_->setContentsMargins(8, 8, 8, 8);
    buttonGrid_ = new QGridLayout();
    modeButtons_ = new QButtonGroup(this);
    modeButtons_->setExclusive(true);

    undoButton_ = new QPushButton(tr("Undo"), this);
    redoButton_ = new QPushButton(tr("Redo"), this);
    editButton_ = checkableButton(tr("Edit"), this, false);
    sketchButton_ = checkableButton(tr("Sketch"), this, true);
    severButton_ = checkableButton(tr("Sever"), this, false);
    silhouetteButton_ = checkableButton(tr("Silhouette"), this, true);

    accuracySlider_ = rangeSlider(1, 5, 3, this);
    pointsSlider_ = rangeSlider(1, 30, 5, this);

    pointsLabel_ = new QLabel(tr("Number of points: "), this);
    // Matches the slider's start value by hand: the slider is set before its signal is connected,
    // so no slot fills in this text.
    pointsValueLabel_ = new QLabel(QStringLiteral("5"), this);
    accuracyLabel_ = new QLabel(tr("Accuracy"), this);

    // The second checked button of an exclusive group unchecks the first: only "Silhouette" stays.
    modeButtons_->addButton(editButton_);
    modeButtons_->addButton(sketchButton_);
    modeButtons_->addButton(severButton_);
    modeButtons_->addButton(silhouetteButton_);
    modeButtons_->setExclusive(true);

    buttonGrid_->setSpacing(0);
    // Widgets sit in columns 0, 2, 4 and 6, which share the width equally; columns 1, 3 and 5 and
    // row 1 are gaps of 8 pixels.
    buttonGrid_->setColumnStretch(0, 1);
    buttonGrid_->addWidget(undoButton_, 0, 0);
    buttonGrid_->setColumnMinimumWidth(1, 8);
    buttonGrid_->addWidget(redoButton_, 0, 2);
    buttonGrid_->setColumnStretch(2, 1);
    buttonGrid_->setColumnMinimumWidth(3, 8);
    buttonGrid_->addWidget(editButton_, 0, 4);
    buttonGrid_->setColumnStretch(4, 1);
    buttonGrid_->setColumnMinimumWidth(5, 8);
    buttonGrid_->addWidget(sketchButton_, 0, 6);
    buttonGrid_->setRowMinimumHeight(1, 8);
    buttonGrid_->addWidget(silhouetteButton_, 2, 2);
    buttonGrid_->addWidget(severButton_, 2, 4);
    buttonGrid_->addWidget(accuracySlider_, 2, 6);
    buttonGrid_->addWidget(accuracyLabel_, 3, 6, Qt::AlignHCenter);
    buttonGrid_->addWidget(pointsSlider_, 4, 2);
    buttonGrid_->addWidget(pointsLabel_, 5, 2, Qt::AlignLeft);
    buttonGrid_->addWidget(pointsValueLabel_, 5, 2, Qt::AlignRight);
    buttonGrid_->setColumnStretch(6, 1);

    mainLayout_->addLayout(buttonGrid_);
    mainLayout_->addWidget(sketchView_, 1);
    setLayout(mainLayout_);

    connect(silhouetteButton_, &QPushButton::clicked, this, &VandrelWindow::slot_silsketchmode);
    // Off until the sketch view signals that there is something to undo or redo; its bool goes
    // straight into setEnabled.
    redoButton_->setEnabled(false);
    undoButton_->setEnabled(false);
    connect(sketchView_, &Vandrel::signal_canundo, undoButton_, &QPushButton::setEnabled);
    connect(sketchView_, &Vandrel::signal_canredo, redoButton_, &QPushButton::setEnabled);
    connect(pointsSlider_, &QSlider::valueChanged, this, &VandrelWindow::slot_dpsliderchanged);

    settingsWindow_ = new QWidget(nullptr, Qt::WindowFlags());
    form_.setupUi(settingsWindow_);
    settingsWindow_->show();
    // The 3D views read settingsForm without a null test when they compile or paint, so it is set
    // before the first one is built.
    settingsForm = &form_;

    // Must be the first WorldView built: the front of worldViews supplies the shared GL context,
    // and the side views start hidden and so have none to offer. The null constraint leaves this
    // camera free.
    mainView_ = new WorldView(sketchView_, Vec(0.0, 0.0, -1000.0), Vec(0.0, 1.0, 0.0), nullptr);

    // Shading, faces and debug colours are baked into the shapes' lists: those are rebuilt first.
    auto rebuildAll = [this]() {
        WorldView::rebuildShapeLists();
        mainView_->updateAll();
    };
    // With mainView_ as the context object the connections end when that view is deleted, so the
    // lambda cannot run on a dead view.
    connect(form_.facesGroupBox, &QGroupBox::toggled, mainView_, rebuildAll);
    connect(form_.smoothRadioButton, &QRadioButton::toggled, mainView_, rebuildAll);
    connect(form_.flatRadioButton, &QRadioButton::toggled, mainView_, rebuildAll);
    connect(form_.debugCheckBox, &QCheckBox::stateChanged, mainView_, rebuildAll);
    // Every other box: the scene compiled again and repainted.
    for (QCheckBox* box : { form_.wireFrameCheckBox, form_.drawSmoothingCheckBox, form_.cutLoopCheckBox,
             form_.segmentsCheckBox, form_.draw3dSkeletonCheckBox, form_.draw3dBoneFrameCheckBox,
             form_.pointWeightCheckBox, form_.halfplaneCheckBox, form_.snap_jointscheckBox,
             form_.displayListCheckBox, form_.highlightCheckBox })
        connect(box, &QCheckBox::stateChanged, mainView_, &WorldView::updateAll);
    connect(form_.boneIndexspinBox, qOverload<int>(&QSpinBox::valueChanged), mainView_,
        &WorldView::boneIndexChanged);
    connect(form_.skinningweightButton, &QPushButton::clicked, mainView_, &WorldView::shapeAttach);
    connect(
        form_.highlightSpinBox, qOverload<int>(&QSpinBox::valueChanged), mainView_, &WorldView::updateAll);

    // The side views' cameras cannot rotate (until Scroll Lock lifts the constraint).
    auto fixedCamera = [this]() {
        // Held by unique_ptr, so the raw pointer given to the view stays good when the vector
        // grows.
        sideViewConstraints_.push_back(std::make_unique<qglviewer::WorldConstraint>());
        qglviewer::WorldConstraint* constraint = sideViewConstraints_.back().get();
        constraint->setRotationConstraintType(qglviewer::AxisPlaneConstraint::FORBIDDEN);
        return constraint;
    };
    // The vector is the view direction and the camera starts at its negative: this view sits at x
    // = 1000 and looks towards -x, the next looks down from y = 1000 with -z up, and the last
    // looks the same way as the main view but with rotation forbidden.
    WorldView* viewA = new WorldView(sketchView_, Vec(-1000.0, 0.0, 0.0), Vec(0.0, 1.0, 0.0), fixedCamera());
    WorldView* viewB = new WorldView(sketchView_, Vec(0.0, -1000.0, 0.0), Vec(0.0, 0.0, -1.0), fixedCamera());
    WorldView* viewC = new WorldView(sketchView_, Vec(0.0, 0.0, -1000.0), Vec(0.0, 1.0, 0.0), fixedCamera());

    mainView_->activateWindow();
    mainView_->setFocus();

    topSplitter_ = new QSplitter(Qt::Horizontal, nullptr);
    leftSplitter_ = new QSplitter(Qt::Vertical, topSplitter_);
    rightSplitter_ = new QSplitter(Qt::Vertical, topSplitter_);
    // addWidget makes the splitter the parent of the view, so deleting topSplitter_ deletes all
    // four views.
    leftSplitter_->addWidget(viewB);
    leftSplitter_->addWidget(mainView_);
    rightSplitter_->addWidget(viewC);
    rightSplitter_->addWidget(viewA);
    topSplitter_->addWidget(leftSplitter_);
    topSplitter_->addWidget(rightSplitter_);
    // Proportions, not pixels: the splitter shares out its real width as 6 to 4.
    topSplitter_->setSizes({ 6, 4 });
    leftSplitter_->setSizes({ 4, 6 });

    // Hidden explicitly, so that showing the splitter window does not bring them up with it.
    viewB->hide();
    viewC->hide();
    viewA->hide();

    topSplitter_->setWindowTitle(tr("3D World View"));
    topSplitter_->showMaximized();
    setWindowTitle(tr("2D Sketch View"));
    showMinimized();

    for (QCheckBox* box :
        { form_.draw_sketch_checkBox, form_.draw_triangulation_checkBox, form_.draw_skeleton_checkBox,
            form_.draw_cylinders_checkBox, form_.draw_cap_checkBox, form_.draw_bezier_checkBox })
        connect(box, &QCheckBox::stateChanged, this, &VandrelWindow::slot_handledrawingsettings);
    for (QRadioButton* radio :
        { form_.dp_simple_radioButton, form_.dp_simple_linear_radioButton, form_.dp_linear_radioButton })
        connect(radio, &QRadioButton::toggled, this, &VandrelWindow::slot_handlecylindersettings);
    connect(form_.simpleDP, &QCheckBox::stateChanged, this, &VandrelWindow::slot_handlecylindersettings);
    for (QCheckBox* box : { form_.draw_bezier_axis_checkBox, form_.draw_bezier_control_checkBox,
             form_.draw_cylinder_axis_checkBox, form_.draw_cross_sections_checkBox,
             form_.draw_original_cross_sections_checkBox })
        connect(box, &QCheckBox::stateChanged, this, &VandrelWindow::slot_handledrawingsettings);
    connect(form_.clearButton, &QPushButton::clicked, sketchView_, &Vandrel::clearStroke);
    connect(
        form_.retriangulateButton, &QPushButton::clicked, sketchView_, qOverload<>(&Vandrel::triangulate));
}

VandrelWindow::~VandrelWindow()
{
    // The shapes and the history hold display lists of the views' context and borrow the views.
    clearUndoList();
    clearWorld();
    // The 3D views go first: they read the form while they exist.
    delete topSplitter_;
    topSplitter_ = nullptr;
    // Freed after the views, whose cameras hold plain pointers to them.
    sideViewConstraints_.clear();
    delete settingsWindow_;
    settingsWindow_ = nullptr;
    // Left alone if it has come to point at another form in the meantime.
    if (settingsForm == &form_)
        settingsForm = nullptr;
}

void VandrelWindow::makeRoomForSideViews()
{
    auto restore = [](QSplitter* splitter, int first, int second) {
        const QList<int> sizes = splitter->sizes();
        // Two sizes above 0 mean a layout the user may have chosen, so it stays; a splitter
        // without exactly two children is left alone too.
        if (sizes.size() != 2 || (sizes[0] > 0 && sizes[1] > 0))
            return;
        const int total = sizes[0] + sizes[1];
        // A total of 1001 at 6 to 4 gives 1001 * 6 / 10 = 600, and the remaining 401 go to the
        // second, so rounding loses no pixel.
        const int firstSize = total * first / (first + second);
        splitter->setSizes({ firstSize, total - firstSize });
    };
    // The views have only just been shown: bring the splitters up to date before reading them.
    rightSplitter_->refresh();
    leftSplitter_->refresh();
    topSplitter_->refresh();
    restore(topSplitter_, 6, 4);
    restore(leftSplitter_, 4, 6);
    restore(rightSplitter_, 1, 1);
}

// The two arrays are matched by index and hold five entries each; count must not exceed that, as
// it is not checked. A count of 4 leaves out the bezier box.
void VandrelWindow::copyDrawingBoxes(int count)
{
    const QCheckBox* boxes[] = { form_.draw_triangulation_checkBox, form_.draw_skeleton_checkBox,
        form_.draw_cylinders_checkBox, form_.draw_cap_checkBox, form_.draw_bezier_checkBox };
    QAction* actions[] = { sketchView_->drawTriangulationAction, sketchView_->drawSkeletonAction,
        sketchView_->drawCylindersAction, sketchView_->drawCapAction, sketchView_->drawBezierAction };
    for (int i = 0; i < count; ++i)
        actions[i]->setChecked(boxes[i]->isChecked());
}

void VandrelWindow::test()
{
    std::printf("this is a test\n\n");
    std::printf("state of the checkbox is: %d\n", form_.draw_triangulation_checkBox->isChecked() ? 1 : 0);
    std::fflush(stdout);
    copyDrawingBoxes(4);
}

void VandrelWindow::slot_handledrawingsettings()
{
    copyDrawingBoxes(5);
    sketchView_->update();
}

void VandrelWindow::slot_handlecylindersettings()
{
    // Without a sketched shape there is nothing to refit, but the actions still follow the form.
    if (sketchView_->currentSketchedShape())
        sketchView_->refitCylinders(0);
    sketchView_->simpleAction->setChecked(form_.dp_simple_radioButton->isChecked());
    sketchView_->simpleLinearAction->setChecked(form_.dp_simple_linear_radioButton->isChecked());
    sketchView_->linearAction->setChecked(form_.dp_linear_radioButton->isChecked());
    sketchView_->update();
}

void VandrelWindow::slot_silsketchmode()
{
    sketchView_->setSilhouetteMode();
}

void VandrelWindow::slot_dpsliderchanged(int value)
{
    pointsValueLabel_->setText(QString::number(value));
    sketchView_->setNumCylinders(value);
    sketchView_->update();
}
