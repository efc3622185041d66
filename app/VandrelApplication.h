#pragma once

#include <QApplication>

// The program's application object. Every event the event loop delivers passes through notify();
// a failed precondition (or any other exception) inside the handler abandons that one operation
// with a line on standard error ("Operation abandoned: " and the reason) instead of ending the
// process, so that the user's unsaved work stays open; the event counts as not handled.
// Constructing it switches failed preconditions from aborting to throwing.
class VandrelApplication : public QApplication
{
public:
    VandrelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
