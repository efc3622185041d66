#pragma once

#include <QString>
#include <memory>

class QTimer;

// While it lives, answers the next file dialog that opens with `fileName`, as a user would, or
// cancels it when the name is empty. Qt's own dialogs are used, not the platform's, so the answer
// can be given from within the dialog's event loop.
class FileDialogAnswer
{
public:
    explicit FileDialogAnswer(const QString& fileName);
    ~FileDialogAnswer();
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;

    // Whether a dialog was answered, and its title.
    bool answered() const { return answered_; }
    const QString& title() const { return title_; }

private:
    void check();

    QString fileName_;
    QString title_;
    bool answered_ = false;
    std::unique_ptr<QTimer> timer_;
};
