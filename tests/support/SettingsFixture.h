#pragma once

#include "SettingsForm.h"

#include <QWidget>
#include <memory>

// Builds the real settings form on a hidden window and publishes it as the process-wide
// settingsForm for the lifetime of the object, so each test starts from the defaults.
class ScopedSettingsForm
{
public:
    ScopedSettingsForm();
    ~ScopedSettingsForm();
    ScopedSettingsForm(const ScopedSettingsForm&) = delete;
    ScopedSettingsForm& operator=(const ScopedSettingsForm&) = delete;

    SettingsForm& form() { return form_; }
    QWidget& window() { return *window_; }

private:
    std::unique_ptr<QWidget> window_;
    SettingsForm form_;
    SettingsForm* previous_;
};
