#include "FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

namespace
{

const int kPollMs = 10;
const int kGiveUpPolls = 3000;

void answerWhenOpen(const QString& fileName, int pollsLeft)
{
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
        if (pollsLeft > 0)
            QTimer::singleShot(kPollMs, [fileName, pollsLeft] { answerWhenOpen(fileName, pollsLeft - 1); });
        return;
    }
    if (fileName.isEmpty()) {
        dialog->reject();
        return;
    }
    dialog->selectFile(fileName);
    QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
}

} // namespace

void answerNextFileDialog(const QString& fileName)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTimer::singleShot(0, [fileName] { answerWhenOpen(fileName, kGiveUpPolls); });
}
