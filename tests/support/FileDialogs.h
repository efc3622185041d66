#pragma once

#include <QString>

// Answers the next file dialog that a key or button opens, as a user would: selects `fileName`
// and accepts, or cancels when `fileName` is empty. Qt's own dialogs are used (not the
// platform's), so the answer can be given from within the dialog's event loop. Call it just
// before the event that opens the dialog; it gives up after half a minute without one.
void answerNextFileDialog(const QString& fileName);
