#pragma once

#include "app/CrashTrace.h"
#include "support/ProgramHome.h"
#include "support/XTestKeyboard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <cstring>
#include <initializer_list>

// Starts the real program (the test target defines QUORVANE_BINARY) in
// `environment`, its output forwarded to the test's own.
inline bool startProgram(QProcess& program, const QProcessEnvironment& environment, const QStringList& arguments = {}) {
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUORVANE_BINARY), arguments);
    return program.waitForStarted(10000);
}
// The same in a private home.
inline bool startProgram(QProcess& program, const ProgramHome& home, const QString& engine,
                         const QStringList& arguments = {}) {
    return startProgram(program, home.environment(engine), arguments);
}

// Succeeds when no client on the display holds the Control-Alt chords of
// `keysyms`, the program's hotkeys. Checked before it starts: the suite's
// locks keep its own tests apart, but not a client outside the suite.
inline testing::AssertionResult chordsAreFree(XTestKeyboard& keyboard, std::initializer_list<const char*> keysyms) {
    for (const char* keysym : keysyms) {
        if (keyboard.controlAltHeld(keysym))
            return testing::AssertionFailure() << "Control-Alt-" << keysym << " is grabbed by a client outside the "
                                               << "suite, so the program cannot bind it; end that client";
    }
    return testing::AssertionSuccess();
}

// The crash trace the program `process` ran left in its home, the frames in
// the program's own file (whose names only its symbol table holds) named by
// addr2line; empty when there is none.
inline QString crashTraceOf(const QProcess& process) {
    const QProcessEnvironment environment = process.processEnvironment().isEmpty()
                                                ? QProcessEnvironment::systemEnvironment()
                                                : process.processEnvironment();
    const QString dataHome = environment.value(
        QStringLiteral("XDG_DATA_HOME"), environment.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share"));
    QFile file(QDir(dataHome).filePath(QStringLiteral("Quorvane/mlx-server-logs/") + CrashTrace::kFileName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // "file(+0xoffset)[0xaddress]": a frame the dynamic linker could not name.
    static const QRegularExpression unnamed(QStringLiteral(R"(^(.+)\(\+(0x[0-9a-f]+)\)\[)"));
    const QString program = QFileInfo(process.program()).canonicalFilePath();
    QList<qsizetype> own;
    QStringList offsets;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = unnamed.match(lines[i]);
        if (match.hasMatch() && QFileInfo(match.captured(1)).canonicalFilePath() == program) {
            own << i;
            offsets << match.captured(2);
        }
    }
    if (own.isEmpty())
        return lines.join(QLatin1Char('\n'));
    QProcess addr2line;
    addr2line.start(QStringLiteral("addr2line"),
                    QStringList{QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"), program} + offsets);
    if (addr2line.waitForFinished(10000) && addr2line.exitCode() == 0) {
        // Two lines a frame: the function, then its file and line.
        const QStringList named = QString::fromUtf8(addr2line.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (qsizetype k = 0; k < own.size() && 2 * k < named.size(); ++k)
            if (named[2 * k] != QLatin1String("??"))
                lines[own[k]] += QStringLiteral("  ") + named[2 * k];
    }
    return lines.join(QLatin1Char('\n'));
}

// How a finished process ended: success only for a normal exit with status 0.
// A process ended by a signal has its crash trace, if it left one, printed
// with the failure.
inline testing::AssertionResult endedCleanly(const QProcess& process) {
    const QString name = process.program().section(QLatin1Char('/'), -1);
    if (process.exitStatus() == QProcess::CrashExit) {
        // On a crash the exit code is the signal that ended the process.
        testing::AssertionResult failure = testing::AssertionFailure()
                                           << name.toStdString() << " was ended by signal " << process.exitCode()
                                           << " (" << strsignal(process.exitCode()) << ")";
        if (const QString trace = crashTraceOf(process); !trace.isEmpty())
            failure << "; its crash trace:\n" << trace.toStdString();
        return failure;
    }
    if (process.exitCode() != 0)
        return testing::AssertionFailure() << name.toStdString() << " exited with status " << process.exitCode();
    return testing::AssertionSuccess();
}

// Waits for a process that was asked to end; one still running after
// `patience` is killed, and that is a failure.
inline testing::AssertionResult finishes(QProcess& process, std::chrono::milliseconds patience) {
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(int(patience.count()))) {
        process.kill();
        process.waitForFinished(5000);
        return testing::AssertionFailure() << process.program().section(QLatin1Char('/'), -1).toStdString()
                                           << " did not end within " << patience.count() << " ms";
    }
    return endedCleanly(process);
}

// Asks the program to quit as a desktop session would, waits for it, and
// tells whether it ended cleanly.
inline testing::AssertionResult endProgram(QProcess& program,
                                           std::chrono::milliseconds patience = std::chrono::seconds(15)) {
    program.terminate();
    return finishes(program, patience);
}
