/*
 * Copies the form's values into a plain struct, so changes made to the form afterwards do not
 * reach a build that holds it.
 */
#include "PartBuildSettings.h"

#include "Precondition.h"
#include "SettingsForm.h"

#include <algorithm>

PartBuildSettings PartBuildSettings::fromForm()
{
    VANDREL_PRECONDITION(settingsForm);
    PartBuildSettings settings;
    settings.ringSpacing = settingsForm->ringSpacingSpinBox->value();
    settings.distForTan = settingsForm->distForTanSpinBox->value();
    // A form value of 0 becomes 0.01, while 0.5 passes unchanged.
    settings.aperb = std::max(settingsForm->aperbSpinBox->value(), kMinAperb);
    settings.chordSections = settingsForm->chordSectionsCheckBox->isChecked();
    settings.gridMeshEnd = settingsForm->gridMeshEndCheckBox->isChecked();
    settings.autoSkin = settingsForm->autoSkinCheckBox->isChecked();
    return settings;
}
