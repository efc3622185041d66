#include "VandrelApplication.h"
#include "VandrelWindow.h"

#include <QHashFunctions>

#include <cstdio>

int main(int argc, char* argv[])
{
    // The 3D views share one scene in one GL context group; Qt must know before it exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Same iteration order of every QHash and QSet in every run, so results repeat.
    qSetGlobalQHashSeed(0);
    // A failed precondition from here on abandons the operation in hand, not the whole session.
    VandrelApplication application(argc, argv);

    VandrelWindow window;
    window.resize(800, 600);
    std::printf("Vandrel initiated.\n");
    std::fflush(stdout);
    QApplication::setActiveWindow(&window);
    window.show();
    return application.exec();
}
