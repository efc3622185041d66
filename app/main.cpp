#include "SettingsForm.h"

#include <QApplication>
#include <QHashFunctions>
#include <QWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Same iteration order of every QHash and QSet in every run, so results repeat.
    qSetGlobalQHashSeed(0);
    QApplication application(argc, argv);

    QWidget settingsWindow;
    SettingsForm form;
    form.setupUi(&settingsWindow);
    settingsWindow.show();
    settingsForm = &form;

    std::printf("Vandrel initiated.\n");
    std::fflush(stdout);
    return application.exec();
}
