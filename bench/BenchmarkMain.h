#pragma once

// The main of a benchmark executable that runs the program's model and sketch code: offscreen Qt,
// the settings form at its defaults, one thread under CHOLMOD, the program's console lines and
// Qt's debug lines kept out of the report, which goes to standard error.

#include "SettingsFixture.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

inline void dropQtDebugLines(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        std::cerr << message.toStdString() << '\n';
}

inline int runBenchmarks(int argc, char** argv)
{
    // OpenBLAS and OpenMP read their thread counts when they load, before main: start again with
    // them set. Their threads spin against each other and against the other processes of a shared
    // machine, which makes the figures meaningless; the goals are for one thread. CHOLMOD asks
    // OpenMP for threads of its own accord: only the thread limit holds it to one.
    if (!std::getenv("OPENBLAS_NUM_THREADS") || !std::getenv("OMP_THREAD_LIMIT")) {
        setenv("OPENBLAS_NUM_THREADS", "1", 0);
        setenv("OMP_NUM_THREADS", "1", 0);
        setenv("OMP_THREAD_LIMIT", "1", 0);
        execv("/proc/self/exe", argv);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qSetGlobalQHashSeed(0);
    qInstallMessageHandler(dropQtDebugLines);
    QApplication application(argc, argv);
    ScopedSettingsForm settings;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::fflush(stdout);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0)
        dup2(quiet, STDOUT_FILENO);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
