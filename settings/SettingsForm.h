#pragma once

#include "ui_SettingsForm.h"

// The settings form: every tunable value of the program as a named control (object name "Form",
// window title "Settings"). Built onto a parentless widget by setupUi(); its controls are public
// members under their object names. Nothing of it is stored on disk: readers take a control's
// current value at the moment of use.
class SettingsForm : public Ui_Form
{
};

// The one form of the running program, set by the main window right after the settings window is
// shown. Model and sketch code read their parameters through it; tests point it at a form of
// their own.
extern SettingsForm* settingsForm;
