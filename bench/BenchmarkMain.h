#pragma once

// The main of a benchmark executable that runs the program's model and sketch code: offscreen Qt,
// the settings form at its defaults (the builds and solves read it), the program's console lines
// and Qt's debug lines kept out of the report, which goes to standard error (through `reporter`
// when given, else a console table). Included by one benchmark source each, so it is defined
// here. The solves hold the BLAS and CHOLMOD to one thread themselves.

#include "SettingsFixture.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

// Milliseconds of the steady clock since `start`: the steps that benchmarks time apart.
inline double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline void dropQtDebugLines(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        std::cerr << message.toStdString() << '\n';
}

inline int runBenchmarks(int argc, char** argv, benchmark::ConsoleReporter* reporter = nullptr)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qSetGlobalQHashSeed(0);
    QApplication application(argc, argv);
    qInstallMessageHandler(dropQtDebugLines);
    ScopedSettingsForm settings;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::fflush(stdout);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0)
        dup2(quiet, STDOUT_FILENO);
    benchmark::ConsoleReporter console(
        isatty(STDERR_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular);
    if (!reporter)
        reporter = &console;
    reporter->SetOutputStream(&std::cerr);
    reporter->SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    return 0;
}
