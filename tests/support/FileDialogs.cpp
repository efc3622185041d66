#include "FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

FileDialogAnswer::FileDialogAnswer(const QString& fileName)
    : fileName_(fileName)
    , timer_(std::make_unique<QTimer>())
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // The dialog runs its own event loop; the timer fires inside it once the dialog is shown.
    QObject::connect(timer_.get(), &QTimer::timeout, [this]() { check(); });
    timer_->start(10);
}

FileDialogAnswer::~FileDialogAnswer() = default;

void FileDialogAnswer::check()
{
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
        return;
    timer_->stop();
    answered_ = true;
    title_ = dialog->windowTitle();
    if (fileName_.isEmpty()) {
        dialog->reject();
    } else {
        dialog->selectFile(fileName_);
        static_cast<QDialog*>(dialog)->accept();
    }
}
