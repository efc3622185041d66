/*
 * Wraps event delivery in a catch-all, so that an exception from a handler does not unwind through
 * Qt's event loop.
 */
#include "VandrelApplication.h"

#include "Precondition.h"

#include <cstdio>
#include <exception>

VandrelApplication::VandrelApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setPreconditionResponse(PreconditionResponse::Throw);
}

bool VandrelApplication::notify(QObject* receiver, QEvent* event)
{
    // An event sent from within a handler comes through here again, so the innermost delivery
    // catches first.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "Operation abandoned: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "Operation abandoned: an unknown exception\n");
    }
    std::fflush(stderr);
    return false;
}
