// The real program dictating under the desktop services, driven as a user
// drives it: the hotkey through XTest, speech into the harness microphone, a
// Qt target window in another process.
//  - The program's own time from the stop trigger to the paste, from its own
//    trace, with a speech server that answers at once: one the program
//    launched, and one that was running before it started (adopted, so the
//    stale-engine check searches the machine's process table). Aim: p90 under
//    15 ms.
//  - From the stop hotkey to the text in the target window with the stand-in
//    engine the program provisions, warm, on a 5 s take of flite speech. Aims:
//    median under 400 ms, and the first dictation after launch (the median
//    of three launches' first) under 1.2 times the warm median.
// Each run ends the program and counts only when it exited cleanly.
//   scripts/run-tests.sh BUILD -L bench -R ProgramDictation -V
#include "BenchRun.h"
#include "DesktopBench.h"
#include "InstantEngine.h"
#include "ProgramDrive.h"
#include "dictation/FrontmostApp.h"
#include "engine/MlxServer.h"
#include "insertion/AXText.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/EngineWait.h"
#include "support/MicrophoneFeed.h"
#include "support/PortLock.h"
#include "support/ProgramHome.h"
#include "support/TargetWindow.h"
#include "support/TestEngine.h"

#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
using ProgramDrive::kSampleBytesPerSecond;
using ProgramDrive::kSettings;
using ProgramDrive::pressDictationHotkey;
using ProgramDrive::speak;
using ProgramDrive::target;

const QString kInstantServer = QStringLiteral(QUORVANE_SOURCE_DIR "/bench/instant_speech_server.py");

// The real program in a home of its own, ended on the way out; clean() tells
// whether it then exited with status 0 and no signal.
class Program {
public:
    Program(const QString& engine) : m_home(kSettings) {
        m_process.setProcessEnvironment(m_home.environment(engine));
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(QUORVANE_BINARY), {});
        m_process.waitForStarted(10000);
    }
    ~Program() { end(); }

    bool end() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(15000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
                return false;
            }
        }
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    QString trace() const { return ProgramDrive::trace(m_home); }
    const ProgramHome& home() const { return m_home; }
    bool startTake() { return ProgramDrive::startTake(m_home); }

private:
    ProgramHome m_home;
    QProcess m_process;
};

bool clearTarget() {
    return target->ask(QStringLiteral("focus line"), QStringLiteral("focused"))
           && target->ask(QStringLiteral("selectall"), QStringLiteral("selected"))
           && target->ask(QStringLiteral("type "), QStringLiteral("typed"))
           && TargetWindow::spinUntil(
               [] {
                   const std::optional<FrontmostApp> front = FrontmostApp::current();
                   return front && front->pid == target->pid() && AXText::focusedElement()
                          && AXText::textBeforeCaret(50).value_or(QString()).isEmpty();
               },
               10000);
}

void BM_ProgramStopToPaste(benchmark::State& state) {
    const bool adopted = state.range(0) == 1;
    const QString real = TestEngine::folder();
    if (!ProgramDrive::desktopReady(state, real))
        return;
    const PortLock port(MlxServer::port);
    if (!ProgramDrive::portFree(state))
        return;
    InstantEngine engine(real);
    QProcess running;
    const std::shared_ptr<void> endRunning(nullptr, [&running](void*) {
        running.kill();
        running.waitForFinished();
    });
    if (adopted) {
        running.start(QStringLiteral("/usr/bin/python3"),
                      {kInstantServer, QStringLiteral("--port"), QString::number(MlxServer::port)});
        if (!waitForEngine(true, 20000)) {
            state.SkipWithError("the running instant engine did not answer");
            return;
        }
    }
    const QByteArray speech = QByteArray(kSampleBytesPerSecond, '\0') + QByteArray(kSampleBytesPerSecond / 2, '\x40');
    std::vector<double> milliseconds;
    {
        Program program(engine.path());
        if (!waitForEngine(true, 30000)) {
            state.SkipWithError("the program's engine did not answer");
            return;
        }
        if (!clearTarget()) {
            state.SkipWithError("the target window did not take the focus");
            return;
        }
        const QRegularExpression total(QStringLiteral("timing total=([0-9.]+)s \\(stop to paste\\)"));
        for (auto _ : state) {
            if (!program.startTake()) {
                state.SkipWithError("the hotkey did not start a dictation");
                return;
            }
            speak(speech);
            const qsizetype before = program.trace().count(QStringLiteral("timing total="));
            pressDictationHotkey();
            if (!TargetWindow::spinUntil(
                    [&] { return program.trace().count(QStringLiteral("timing total=")) > before; }, 10000)) {
                state.SkipWithError("the take was not pasted");
                return;
            }
            QRegularExpressionMatchIterator lines = total.globalMatch(program.trace());
            QRegularExpressionMatch last;
            while (lines.hasNext())
                last = lines.next();
            milliseconds.push_back(last.captured(1).toDouble() * 1000.0);
            state.SetIterationTime(milliseconds.back() / 1000.0);
        }
        if (!program.end()) {
            state.SkipWithError("the program did not exit cleanly");
            return;
        }
    }
    BenchRun::reportSpread(state, milliseconds);
}
BENCHMARK(BM_ProgramStopToPaste)
    ->ArgName("adopted")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// Each launch's first dictation against the later ones: the first of a
// few launches, so that one slow or quick take of a few tens of milliseconds
// does not make the ratio.
constexpr int kLaunches = 3;
constexpr int kTakesPerLaunch = 3;
constexpr int kTakes = kLaunches * kTakesPerLaunch;

void BM_ProgramStopToTextRealEngine(benchmark::State& state) {
    const QString engine = TestEngine::folder();
    if (!ProgramDrive::desktopReady(state, engine))
        return;
    const PortLock port(MlxServer::port);
    if (!ProgramDrive::portFree(state))
        return;
    std::unique_ptr<Program> program;
    QByteArray take;
    std::vector<double> firsts;
    std::vector<double> warm;
    qsizetype traced = 0;
    int taken = 0;
    for (auto _ : state) {
        if (taken % kTakesPerLaunch == 0) {
            if (program && (!program->end() || !waitForEngine(false, 30000))) {
                state.SkipWithError("the program did not exit cleanly with its engine");
                return;
            }
            program = std::make_unique<Program>(engine);
            traced = 0;
            take = MicrophoneFeed::spokenPcm(
                program->home(),
                QStringLiteral("please schedule a meeting with the marketing team for next tuesday afternoon"));
            if (take.isEmpty() || take.size() > 5 * kSampleBytesPerSecond) {
                state.SkipWithError("flite did not speak the take");
                return;
            }
            take += QByteArray(5 * kSampleBytesPerSecond - take.size(), '\0');
            if (!waitForEngine(true, 120000)) {
                state.SkipWithError("the program's engine did not answer");
                return;
            }
        }
        if (!clearTarget()) {
            state.SkipWithError("the target window did not take the focus");
            return;
        }
        if (!program->startTake()) {
            state.SkipWithError("the hotkey did not start a dictation");
            return;
        }
        speak(take);
        const Clock::time_point stop = Clock::now();
        pressDictationHotkey();
        if (!TargetWindow::spinUntil(
                [] { return AXText::textBeforeCaret(500).value_or(QString()).contains(QStringLiteral("marketing")); },
                30000)) {
            state.SkipWithError("the text did not reach the target window");
            return;
        }
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - stop).count();
        state.SetIterationTime(took / 1000.0);
        const bool first = taken % kTakesPerLaunch == 0;
        // The program's own account of the take's steps, for comparing the
        // first take with the warm ones.
        const QString trace = program->trace();
        for (const QString& line : trace.mid(traced).split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("timing ")))
                qInfo("launch %d, take %d (%.0f ms to the window): %s", taken / kTakesPerLaunch + 1,
                      taken % kTakesPerLaunch + 1, took, qPrintable(line.trimmed()));
        traced = trace.size();
        (first ? firsts : warm).push_back(took);
        ++taken;
    }
    if (program && !program->end()) {
        state.SkipWithError("the program did not exit cleanly");
        return;
    }
    BenchRun::reportSpread(state, warm);
    if (firsts.empty() || warm.empty())
        return;
    std::sort(firsts.begin(), firsts.end());
    const double first = firsts[firsts.size() / 2];
    state.counters["first_ms"] = first;
    const double median = state.counters["median_ms"];
    state.counters["median_x"] = state.counters["p90_x"] = state.counters["max_x"] = first / median;
}
BENCHMARK(BM_ProgramStopToTextRealEngine)->UseManualTime()->Iterations(kTakes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return DesktopBench::run(argc, argv, [&] {
        LinuxPlatform services;
        Platform::install(services.services());
        // The services the program's root installs, as its root holds them.
        SharedServices shared;
        return ProgramDrive::run(&argc, argv);
    });
}
