#pragma once

// The main of a benchmark that builds parts: an offscreen application with the settings form at
// its defaults (the builds read it), the program's console lines discarded, and the report on
// standard error (through `reporter` when given, else a console table). Included by one benchmark
// source each, so it is defined here.
#include "SettingsFixture.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

inline int runBenchmarksQuietly(int argc, char** argv, benchmark::ConsoleReporter* reporter = nullptr)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qSetGlobalQHashSeed(0);
    QApplication application(argc, argv);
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
