#pragma once

#include <QApplication>

#include <functional>

// The program's application object. Every event the event loop delivers passes through notify();
// a failed precondition (or any other exception) inside the handler abandons that one operation
// with a line on standard error instead of ending the process, so that the user's unsaved work
// stays open. Constructing it switches failed preconditions from aborting to throwing.
class VandrelApplication : public QApplication
{
public:
    VandrelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs `deliver` and returns its result; when it throws, prints "Operation abandoned: " and the
// reason on standard error and returns false (the event counts as not handled).
bool deliverAbandoningOnFailure(const std::function<bool()>& deliver);
