#include "ExitShortcut.h"

#include <QGLViewer/qglviewer.h>
#include <QKeyEvent>

bool isExitShortcut(const QGLViewer& viewer, const QKeyEvent& event)
{
    const unsigned int shortcut = viewer.shortcut(QGLViewer::EXIT_VIEWER);
    if (shortcut == 0)
        return false;
    // libQGLViewer stores a shortcut as key code plus modifier bits, without the keypad flag.
    const unsigned int modifiers = static_cast<unsigned int>(event.modifiers() & ~Qt::KeypadModifier);
    return shortcut == static_cast<unsigned int>(event.key()) + modifiers;
}
