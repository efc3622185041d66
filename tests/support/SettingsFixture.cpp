/*
 * Swaps settingsForm on construction and restores the earlier pointer, so nested scopes unwind.
 */
#include "SettingsFixture.h"

ScopedSettingsForm::ScopedSettingsForm() : window_(new QWidget), previous_(settingsForm)
{
    form_.setupUi(window_.get());
    settingsForm = &form_;
}

ScopedSettingsForm::~ScopedSettingsForm()
{
    settingsForm = previous_;
}
