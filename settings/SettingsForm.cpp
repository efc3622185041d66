/*
 * Holds the shared form pointer, which stays null until it is assigned.
 */
#include "SettingsForm.h"

SettingsForm* settingsForm = nullptr;
