#pragma once

#include "SettingsForm.h"

#include <QWidget>
#include <memory>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;
class QSplitter;
class QVBoxLayout;
class Vandrel;
class WorldView;
namespace qglviewer
{
class WorldConstraint;
}

// The main window "2D Sketch View": the command buttons, two sliders and the 2D sketch view. Its
// constructor builds everything else that lives for the whole run: the "Settings" window with
// the settings form (published as settingsForm), the four 3D views in the "3D World View"
// splitter window (side views hidden), and every connection between the form, this window, the
// sketch view and the main 3D view. The settings window and the splitter window have no parent;
// this window deletes them when it goes, so nothing of the run outlives it.
class VandrelWindow : public QWidget
{
    Q_OBJECT

public:
    VandrelWindow();
    // Empties the undo history and the world, then deletes the 3D views' window and the settings
    // window; settingsForm is reset to null.
    ~VandrelWindow() override;

    VandrelWindow(const VandrelWindow&) = delete;
    VandrelWindow& operator=(const VandrelWindow&) = delete;

    Vandrel* sketchView() const { return sketchView_; }
    // The free 3D view (the side views are the other entries of worldViews).
    WorldView* mainView() const { return mainView_; }
    QWidget* settingsWindow() const { return settingsWindow_; }
    // The "3D World View" window.
    QSplitter* worldWindow() const { return topSplitter_; }
    SettingsForm& form() { return form_; }

    // Called when the side views are shown: a splitter that was laid out while all its views were
    // hidden has collapsed them to nothing, and gets its start proportions back (6:4 across, 4:6
    // on the left, even on the right). Sizes the user has set are kept.
    void makeRoomForSideViews();

public slots:
    // Prints a diagnostic line with the state of "Draw Triangulation" and copies the first four
    // drawing boxes into the sketch view's actions. Nothing is connected to it.
    void test();
    // Copies the form's drawing boxes into the sketch view's drawing actions, then repaints it.
    void slot_handledrawingsettings();
    // Refits the sketched shape with the fitter chosen so far, copies the form's fitter radios
    // into the sketch view's fitter actions, then repaints it. A radio change emits two toggles,
    // so the second refit uses the new fitter.
    void slot_handlecylindersettings();

protected slots:
    // "Silhouette": the sketch view's silhouette sketching.
    void slot_silsketchmode();
    // The points slider: shows the value beside it and refits the sketch to that many cylinders.
    void slot_dpsliderchanged(int value);

private:
    void copyDrawingBoxes(int count);

    QWidget* settingsWindow_ = nullptr;
    SettingsForm form_;
    QVBoxLayout* mainLayout_ = nullptr;
    Vandrel* sketchView_ = nullptr;
    WorldView* mainView_ = nullptr;
    QSplitter* topSplitter_ = nullptr;
    QSplitter* leftSplitter_ = nullptr;
    QSplitter* rightSplitter_ = nullptr;
    QGridLayout* buttonGrid_ = nullptr;
    QButtonGroup* modeButtons_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    QPushButton* redoButton_ = nullptr;
    QPushButton* sketchButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* severButton_ = nullptr;
    QPushButton* silhouetteButton_ = nullptr;
    QSlider* pointsSlider_ = nullptr;
    QSlider* accuracySlider_ = nullptr;
    QLabel* accuracyLabel_ = nullptr;
    QLabel* pointsLabel_ = nullptr;
    QLabel* pointsValueLabel_ = nullptr;
    // The side views' camera constraints (rotation forbidden); the views borrow them.
    std::vector<std::unique_ptr<qglviewer::WorldConstraint>> sideViewConstraints_;
};
