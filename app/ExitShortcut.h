#pragma once

class QGLViewer;
class QKeyEvent;

// Whether the key event is the viewer's "exit viewer" shortcut (Escape unless the viewer set
// another). The views handle it themselves: libQGLViewer's own handling writes every viewer's
// state file before it quits, and the program saves nothing at exit.
bool isExitShortcut(const QGLViewer& viewer, const QKeyEvent& event);
