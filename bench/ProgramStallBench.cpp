// The longest stall of the real program's GUI thread, from its own watch
// (QV_STALL_LOG: every gap of 5 ms or more between the ticks of a 1 ms
// timer), across a launch, a dictation, a reading of the pasted take (reader
// key on the selected text) and a quit, each run in a home of its own with a
// speech server that answers at once. The quit's figure runs from the last
// turn of the event loop to the program's exit. A stall's figure is the
// program's own: the time the machine took the GUI thread's processor away
// within it (MachinePauses) is taken out, and the stall as seen is reported
// beside it. Median, p90 and max over the runs; aim: max under 50 ms. The
// repair of the speech engine is measured apart, as a user comes to it: the
// Microphone Test opened from the General page, a take of sound that the
// engine answers with an error, and the repair button clicked; its figure
// runs from the click until the window says the engine is repaired. The repair installs the build's engine archive
// from the distribution folder and starts the real test engine from it, so
// the quit that follows is also reported: it stops a real engine. Notes of
// the largest size a phone may send, under the id of a phone the program
// trusts, are measured apart: the time from one note's last byte to its
// receipt, and for forty of them the longest stall and the resident memory
// they leave behind (/proc/<pid>/status).
//   scripts/run-tests.sh BUILD -L bench -R ProgramStall -V
#include "support/ProgramAccessTree.h" // before Qt: GLib headers use the name "signals"

#include "BenchRun.h"
#include "DesktopBench.h"
#include "InstantEngine.h"
#include "MachinePauses.h"
#include "ProgramDrive.h"
#include "ProgramPhone.h"
#include "engine/MlxServer.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/EngineWait.h"
#include "support/MicrophoneFeed.h"
#include "support/PortLock.h"
#include "support/ProgramHome.h"
#include "support/TargetWindow.h"
#include "support/TestEngine.h"
#include "support/XClient.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

using ProgramDrive::keyboard;
using ProgramDrive::kSampleBytesPerSecond;
using ProgramDrive::kSettings;
using ProgramDrive::pressChord;
using ProgramDrive::pressDictationHotkey;
using ProgramDrive::speak;
using ProgramDrive::target;

const QString kStalls = QStringLiteral("stalls.log");
const QByteArray kWindowSettings = R"({"onboardingDone":true,"openWindowAtLaunch":true})";
// The microphone test records three seconds; a loud take runs a little longer.
constexpr int kTakeSeconds = 5;
constexpr int kRepairTimeoutMs = 180000;
constexpr int kPollMs = 500;

qint64 monotonicNow() {
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

// A stall as the program's watch saw it, and its own part: what is left
// once the machine's pauses within it are taken out.
struct Stall {
    qint64 seen = 0;
    qint64 own = 0;
    Stall orLonger(const Stall& other) const { return {std::max(seen, other.seen), std::max(own, other.own)}; }
};

// What the program's watch wrote: the gaps with the time each ended, the
// time of each mark, and the stacks of the GUI thread sampled during the gaps.
struct StallLog {
    struct Gap {
        qint64 end = 0;
        qint64 length = 0;
        // The processor the GUI thread ran on as the gap ended.
        int processor = -1;
        qint64 start() const { return end - length; }
    };
    struct Sample {
        qint64 at = 0;
        QList<QByteArray> frames;
    };
    std::optional<qint64> started;
    std::vector<Gap> gaps;
    std::vector<Sample> samples;
    std::optional<qint64> quitting;
    std::optional<qint64> exited;

    static StallLog parse(const QByteArray& text) {
        StallLog log;
        for (const QByteArray& line : text.split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() >= 4 && fields[0] == "stack") {
                const qint64 at = fields[1].toLongLong();
                if (log.samples.empty() || log.samples.back().at != at)
                    log.samples.push_back({at, {}});
                log.samples.back().frames.append(fields.mid(3).join(' '));
                continue;
            }
            if (fields.size() == 3) {
                log.gaps.push_back({fields[0].toLongLong(), fields[1].toLongLong(), fields[2].toInt()});
                continue;
            }
            if (fields.size() != 2)
                continue;
            if (fields[0] == "start")
                log.started = fields[1].toLongLong();
            else if (fields[0] == "quitting")
                log.quitting = fields[1].toLongLong();
            else if (fields[0] == "exit")
                log.exited = fields[1].toLongLong();
        }
        return log;
    }
    // The distinct stacks sampled during `gap`, each with how often it was seen.
    std::vector<std::pair<QList<QByteArray>, int>> stacksIn(const Gap& gap) const {
        std::vector<std::pair<QList<QByteArray>, int>> stacks;
        for (const Sample& sample : samples) {
            if (sample.at <= gap.start() || sample.at > gap.end)
                continue;
            const auto seen = std::find_if(stacks.begin(), stacks.end(),
                                           [&](const auto& stack) { return stack.first == sample.frames; });
            if (seen == stacks.end())
                stacks.emplace_back(sample.frames, 1);
            else
                ++seen->second;
        }
        return stacks;
    }
    // The longest gap that ended within [from, to], as it was and less the
    // time the machine was paused during it.
    Stall longestIn(qint64 from, qint64 to, const MachinePauses& pauses) const {
        Stall worst;
        for (const Gap& gap : gaps)
            if (gap.end >= from && gap.end <= to)
                worst = worst.orLonger({gap.length, gap.length - pauses.within(gap.processor, gap.start(), gap.end)});
        return worst;
    }
};

// Gaps this long or longer are reported with their stacks.
constexpr qint64 kExplainedStallMs = 25;

// The frames of the program itself named by addr2line ("quorvane(+0x1f2e3)
// [0x...]" becomes "quorvane: Function(args)"), the others as the C library
// named them.
QList<QByteArray> named(const QList<QByteArray>& frames) {
    static const QRegularExpression own(QStringLiteral("^(\\S*/quorvane)\\(\\+(0x[0-9a-f]+)\\)"));
    QStringList offsets;
    for (const QByteArray& frame : frames)
        if (const QRegularExpressionMatch match = own.match(QString::fromUtf8(frame)); match.hasMatch())
            offsets << match.captured(2);
    QStringList names;
    if (!offsets.isEmpty()) {
        QProcess addr2line;
        addr2line.start(QStringLiteral("addr2line"), QStringList{QStringLiteral("-C"), QStringLiteral("-f"),
                                                                 QStringLiteral("-e"), QStringLiteral(QUORVANE_BINARY)}
                                                         + offsets);
        if (addr2line.waitForFinished(10000)) {
            const QStringList lines = QString::fromUtf8(addr2line.readAllStandardOutput()).split(QLatin1Char('\n'));
            for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
                names << lines[i];
        }
    }
    QList<QByteArray> result;
    qsizetype next = 0;
    for (const QByteArray& frame : frames) {
        if (own.match(QString::fromUtf8(frame)).hasMatch() && next < names.size())
            result << "quorvane: " + names[next++].toUtf8();
        else
            result << frame;
    }
    return result;
}

// Writes every gap of at least kExplainedStallMs in [from, to], the program's
// own or the machine's, with the stacks the watch sampled during it.
void explainStalls(const StallLog& log, const MachinePauses& pauses, const char* phase, qint64 from, qint64 to) {
    for (const StallLog::Gap& gap : log.gaps) {
        if (gap.end < from || gap.end > to || gap.length < kExplainedStallMs)
            continue;
        const auto stacks = log.stacksIn(gap);
        qInfo("%s: a stall of %lld ms, %lld ms of it the machine's pause, %d stack samples", phase, gap.length,
              pauses.within(gap.processor, gap.start(), gap.end), int(stacks.size()));
        for (const auto& [frames, seen] : stacks) {
            qInfo("  seen %d times:", seen);
            for (const QByteArray& frame : named(frames))
                qInfo("    %s", frame.constData());
        }
    }
}

// The stall log of a program that has quit, and the longest stall of its
// quit: a gap after it was asked to, or the time from the last turn of its
// event loop to its exit.
struct QuitStalls {
    StallLog log;
    Stall quit;
};

class Program {
public:
    explicit Program(const QString& engine, const QByteArray& settings = kSettings) : m_home(settings) {
        QProcessEnvironment environment = m_home.environment(engine);
        environment.insert(QStringLiteral("QV_STALL_LOG"), m_home.file(kStalls));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(QUORVANE_BINARY), {});
        m_process.waitForStarted(10000);
    }
    ~Program() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Asks the program to quit (SIGTERM) and tells whether it exited with 0, no signal.
    bool quit() {
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            qWarning("the program did not end within 30 s of its quit");
            return false;
        }
        if (m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0)
            return true;
        qWarning("the program ended with %s %d", m_process.exitStatus() == QProcess::NormalExit ? "status" : "signal",
                 m_process.exitCode());
        return false;
    }
    // Quits the program and reads its stall log; none, with the benchmark
    // skipped, when it did not exit cleanly or wrote no log.
    std::optional<QuitStalls> quitMeasured(benchmark::State& state, const MachinePauses& pauses) {
        const qint64 quitAsked = monotonicNow();
        if (!quit()) {
            state.SkipWithError("the program did not exit cleanly");
            return std::nullopt;
        }
        const StallLog log = stalls();
        if (!log.started || !log.exited || !log.quitting) {
            state.SkipWithError("the program wrote no stall log (QV_STALL_LOG)");
            return std::nullopt;
        }
        // Which processors the exit ran on is not known: none of it is taken for a pause.
        const qint64 lastTurn = *log.exited - *log.quitting;
        const Stall afterLastTurn{lastTurn, lastTurn};
        return QuitStalls{log, log.longestIn(quitAsked, *log.exited, pauses).orLonger(afterLastTurn)};
    }
    qint64 pid() const { return m_process.processId(); }
    QString trace() const { return ProgramDrive::trace(m_home); }
    StallLog stalls() const { return StallLog::parse(m_home.read(kStalls)); }
    bool startTake() { return ProgramDrive::startTake(m_home); }
    // Selects the focused field's text and reads it with the reader key;
    // true once the reading has started and its half second of sound has played.
    bool readSelection() {
        keyboard->press("Control_L");
        keyboard->tap("a");
        keyboard->release("Control_L");
        TargetWindow::spinUntil([] { return false; }, 300);
        pressChord("r");
        if (!TargetWindow::spinUntil([&] { return trace().contains(QStringLiteral("reader voice override=")); },
                                     10000)) {
            const QStringList lines = trace().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            qWarning("no reading started; the program's trace ends:\n%s",
                     qPrintable(lines.mid(std::max<qsizetype>(0, lines.size() - 8)).join(QLatin1Char('\n'))));
            return false;
        }
        TargetWindow::spinUntil([] { return false; }, 1500);
        return true;
    }

private:
    ProgramHome m_home;
    QProcess m_process;
};

void BM_ProgramGuiStall(benchmark::State& state) {
    const QString real = TestEngine::folder();
    if (!ProgramDrive::desktopReady(state, real))
        return;
    const PortLock port(MlxServer::port);
    if (!ProgramDrive::portFree(state))
        return;
    InstantEngine engine(real);
    const QByteArray speech = QByteArray(kSampleBytesPerSecond, '\0') + QByteArray(kSampleBytesPerSecond / 2, '\x40');
    const MachinePauses pauses;
    std::vector<double> worst;
    Stall launchWorst, dictationWorst, readingWorst, quitWorst;
    qint64 pauseWorst = 0;
    for (auto _ : state) {
        if (!target->ask(QStringLiteral("focus line"), QStringLiteral("focused"))) {
            state.SkipWithError("the target window did not take the focus");
            return;
        }
        const qint64 launched = monotonicNow();
        Program program(engine.path());
        if (!waitForEngine(true, 30000)) {
            state.SkipWithError("the program's engine did not answer");
            return;
        }
        const qint64 ready = monotonicNow();
        if (!program.startTake()) {
            state.SkipWithError("the hotkey did not start a dictation");
            return;
        }
        speak(speech);
        const qsizetype pasted = program.trace().count(QStringLiteral("timing total="));
        pressDictationHotkey();
        if (!TargetWindow::spinUntil([&] { return program.trace().count(QStringLiteral("timing total=")) > pasted; },
                                     10000)) {
            state.SkipWithError("the take was not pasted");
            return;
        }
        const qint64 dictated = monotonicNow();
        if (!program.readSelection()) {
            state.SkipWithError("the reader key did not start a reading");
            return;
        }
        const qint64 read = monotonicNow();
        const std::optional<QuitStalls> ended = program.quitMeasured(state, pauses);
        if (!ended)
            return;
        const StallLog& log = ended->log;
        const Stall launch = log.longestIn(launched, ready, pauses);
        const Stall dictation = log.longestIn(ready, dictated, pauses);
        const Stall reading = log.longestIn(dictated, read, pauses);
        const Stall quit = ended->quit;
        const qint64 pause = pauses.longestIn(launched, *log.exited);
        launchWorst = launchWorst.orLonger(launch);
        dictationWorst = dictationWorst.orLonger(dictation);
        readingWorst = readingWorst.orLonger(reading);
        quitWorst = quitWorst.orLonger(quit);
        pauseWorst = std::max(pauseWorst, pause);
        worst.push_back(double(std::max({launch.own, dictation.own, reading.own, quit.own})));
        qInfo("run %d: longest GUI stall of the program's own (as seen, with the machine's pauses) launch %lld (%lld) "
              "ms, dictation %lld (%lld) ms, reading %lld (%lld) ms, quit %lld (%lld) ms; the machine's longest "
              "pause %lld ms",
              int(worst.size()), launch.own, launch.seen, dictation.own, dictation.seen, reading.own, reading.seen,
              quit.own, quit.seen, pause);
        explainStalls(log, pauses, "launch", launched, ready);
        explainStalls(log, pauses, "dictation", ready, dictated);
        explainStalls(log, pauses, "reading", dictated, read);
        explainStalls(log, pauses, "quit", read, *log.exited);
    }
    BenchRun::reportSpread(state, worst);
    state.counters["launch_max_ms"] = double(launchWorst.own);
    state.counters["dictation_max_ms"] = double(dictationWorst.own);
    state.counters["reading_max_ms"] = double(readingWorst.own);
    state.counters["quit_max_ms"] = double(quitWorst.own);
    state.counters["seen_max_ms"] =
        double(std::max({launchWorst.seen, dictationWorst.seen, readingWorst.seen, quitWorst.seen}));
    state.counters["machine_pause_max_ms"] = double(pauseWorst);
}
BENCHMARK(BM_ProgramGuiStall)->Iterations(5)->Unit(benchmark::kMillisecond);

// The program's elements as a screen reader reaches them, for finding where
// to click; read afresh on every call, as windows come and go.
class ProgramWidgets {
public:
    explicit ProgramWidgets(qint64 pid) : m_pid(pid) { atspi_init(); }

    // The middle on screen of the showing element named `name` with `role`.
    std::optional<QPoint> centreOf(const QString& name, AtspiRole role) const {
        std::optional<QPoint> centre;
        ProgramAccessTree::any(m_pid, [&](AtspiAccessible* element) {
            if (atspi_accessible_get_role(element, nullptr) != role
                || ProgramAccessTree::text(atspi_accessible_get_name(element, nullptr)) != name
                || !ProgramAccessTree::has(element, ATSPI_STATE_SHOWING))
                return false;
            centre = ProgramAccessTree::centreOnScreen(element);
            return centre.has_value();
        });
        return centre;
    }
    bool showing(const QString& name, AtspiRole role) const { return centreOf(name, role).has_value(); }
    // Presses the showing push button named `name` with its AT-SPI action, as
    // a screen reader does (for one below what its page shows); false when
    // there was none within `timeoutMs`.
    bool press(const QString& name, int timeoutMs = 15000) const {
        return TargetWindow::spinUntil(
            [&] {
                return ProgramAccessTree::any(m_pid, [&](AtspiAccessible* element) {
                    if (atspi_accessible_get_role(element, nullptr) != ATSPI_ROLE_PUSH_BUTTON
                        || ProgramAccessTree::text(atspi_accessible_get_name(element, nullptr)) != name
                        || !ProgramAccessTree::has(element, ATSPI_STATE_SHOWING))
                        return false;
                    AtspiAction* actions = atspi_accessible_get_action_iface(element);
                    if (!actions)
                        return false;
                    bool pressed = false;
                    const int count = atspi_action_get_n_actions(actions, nullptr);
                    for (int a = 0; a < count && !pressed; ++a) {
                        if (ProgramAccessTree::text(atspi_action_get_action_name(actions, a, nullptr))
                                .compare(QLatin1String("press"), Qt::CaseInsensitive)
                            == 0)
                            pressed = atspi_action_do_action(actions, a, nullptr);
                    }
                    g_object_unref(actions);
                    return pressed;
                });
            },
            timeoutMs);
    }
    // Clicks the element once it shows; false when it did not within `timeoutMs`.
    bool click(XClient& mouse, const QString& name, AtspiRole role, int timeoutMs = 15000) const {
        std::optional<QPoint> at;
        if (!TargetWindow::spinUntil([&] { return (at = centreOf(name, role)).has_value(); }, timeoutMs))
            return false;
        mouse.leftClick(*at);
        return true;
    }

private:
    qint64 m_pid;
};

void BM_ProgramGuiStallRepair(benchmark::State& state) {
    const QString real = TestEngine::folder();
    XClient mouse;
    if (!mouse.isOpen() || real.isEmpty()) {
        state.SkipWithError("no desktop or test engine (run under the desktop harness)");
        return;
    }
    const PortLock port(MlxServer::port);
    if (!ProgramDrive::portFree(state))
        return;
    const QByteArray loud(kSampleBytesPerSecond * kTakeSeconds, '\x40');
    const MachinePauses pauses;
    std::vector<double> worst;
    Stall repairWorst, quitWorst;
    for (auto _ : state) {
        // A repair replaces the engine's environment: a failing engine of its own per run.
        InstantEngine failing(real, InstantEngine::Transcriptions::Failing);
        Program program(failing.path(), kWindowSettings);
        if (!waitForEngine(true, 30000)) {
            state.SkipWithError("the program's engine did not answer");
            return;
        }
        const ProgramWidgets widgets(program.pid());
        if (!widgets.click(mouse, QStringLiteral("General"), ATSPI_ROLE_LIST_ITEM)
            || !widgets.press(QStringLiteral("Microphone Test\u2026"))) {
            state.SkipWithError("the Microphone Test could not be opened from the General page");
            return;
        }
        if (!widgets.click(mouse, QStringLiteral("Record 3 seconds and test"), ATSPI_ROLE_PUSH_BUTTON)) {
            state.SkipWithError("the Microphone Test's button was not found");
            return;
        }
        MicrophoneFeed feed;
        feed.feed(loud, [] { return true; });
        const QString repairButton = QStringLiteral("Repair speech engine");
        if (!widgets.click(mouse, repairButton, ATSPI_ROLE_PUSH_BUTTON, 30000)) {
            state.SkipWithError("the failed microphone test offered no repair");
            return;
        }
        const qint64 pressed = monotonicNow();
        // The press stops the engine; the repair has ended once the window says so.
        // The window is asked only once the new engine answers, so that the
        // screen reader's questions weigh on as little of the repair as can be.
        if (!waitForEngine(false, 10000) || !waitForEngine(true, kRepairTimeoutMs)) {
            state.SkipWithError("the repaired engine did not answer");
            return;
        }
        qint64 ended = 0;
        const bool repaired = TargetWindow::spinUntil(
            [&] {
                ended = monotonicNow();
                if (widgets.showing(QStringLiteral("Repaired. Run the test again to confirm."), ATSPI_ROLE_LABEL))
                    return true;
                TargetWindow::spinUntil([] { return false; }, kPollMs);
                return false;
            },
            kRepairTimeoutMs);
        if (!repaired || widgets.showing(repairButton, ATSPI_ROLE_PUSH_BUTTON)) {
            state.SkipWithError("the repair did not end with the engine repaired");
            return;
        }
        const std::optional<QuitStalls> quitted = program.quitMeasured(state, pauses);
        if (!quitted)
            return;
        const Stall repair = quitted->log.longestIn(pressed, ended, pauses);
        // Not part of the repair's figure: the quit now stops the real engine.
        const Stall quit = quitted->quit;
        repairWorst = repairWorst.orLonger(repair);
        quitWorst = quitWorst.orLonger(quit);
        worst.push_back(double(repair.own));
        qInfo(
            "run %d: longest GUI stall of the repair, the program's own %lld ms, as seen %lld ms (%lld ms long); quit "
            "with the repaired engine %lld (%lld) ms",
            int(worst.size()), repair.own, repair.seen, ended - pressed, quit.own, quit.seen);
        explainStalls(quitted->log, pauses, "repair", pressed, ended);
    }
    BenchRun::reportSpread(state, worst);
    state.counters["seen_max_ms"] = double(repairWorst.seen);
    state.counters["quit_real_engine_max_ms"] = double(quitWorst.own);
}
BENCHMARK(BM_ProgramGuiStallRepair)->Iterations(5)->Unit(benchmark::kMillisecond);

const QString kPhone = QStringLiteral("bench-phone");
const QByteArray kPhoneSettings = R"({"onboardingDone":true,"openWindowAtLaunch":true,"knownPhones":["bench-phone"]})";
constexpr std::chrono::milliseconds kAnswerWait{30'000};
constexpr int kSettleMs = 3000;

// What the real program, its window open on the Dashboard, did with notes of
// the largest size a phone may send, one after another under the trusted
// phone's id: the time from each kept note's last byte to its receipt, how
// many were closed unanswered (past the inbox's bounds), its GUI thread's
// longest stall from the first frame until the program settled after the
// last, and its resident memory then and at its most, less before the first.
struct LargestNotes {
    std::vector<double> receiptMs;
    int closed = 0;
    Stall stall;
    double growthMiB = 0;
    double peakGrowthMiB = 0;
};

std::optional<LargestNotes> sendLargestNotes(benchmark::State& state, const QString& engine, int notes,
                                             const MachinePauses& pauses) {
    Program program(engine, kPhoneSettings);
    quint16 port = 0;
    if (!TargetWindow::spinUntil([&] { return (port = ProgramPhone::listeningPort(program.pid())) != 0; }, 30000)) {
        state.SkipWithError("the program's phone link did not listen");
        return std::nullopt;
    }
    TargetWindow::spinUntil([] { return false; }, kSettleMs);
    const std::optional<double> before = ProgramPhone::statusMiB(program.pid(), "VmRSS");
    LargestNotes run;
    const qint64 first = monotonicNow();
    for (int n = 0; n < notes; ++n) {
        const ProgramPhone::Sent sent =
            ProgramPhone::send(port, ProgramPhone::largestNoteFrame(kPhone, n), kAnswerWait);
        if (sent.receipt) {
            run.receiptMs.push_back(std::chrono::duration<double, std::milli>(sent.took).count());
        } else if (sent.closed) {
            ++run.closed;
        } else {
            state.SkipWithError("a note got neither a receipt nor a close within 30 s");
            return std::nullopt;
        }
    }
    TargetWindow::spinUntil([] { return false; }, kSettleMs);
    const qint64 settled = monotonicNow();
    const std::optional<double> after = ProgramPhone::statusMiB(program.pid(), "VmRSS");
    const std::optional<double> peak = ProgramPhone::statusMiB(program.pid(), "VmHWM");
    const std::optional<QuitStalls> ended = program.quitMeasured(state, pauses);
    if (!ended)
        return std::nullopt;
    if (!before || !after || !peak) {
        state.SkipWithError("the program's memory could not be read");
        return std::nullopt;
    }
    run.stall = ended->log.longestIn(first, settled, pauses);
    run.growthMiB = *after - *before;
    run.peakGrowthMiB = *peak - *before;
    qInfo("%d notes of 4 MiB: %d kept, %d closed unanswered; longest GUI stall %lld ms (%lld ms as seen); "
          "resident %.0f MiB before, %.0f MiB after, %.0f MiB at most",
          notes, int(run.receiptMs.size()), run.closed, run.stall.own, run.stall.seen, *before, *after, *peak);
    explainStalls(ended->log, pauses, "phone notes", first, settled);
    return run;
}

// One note of 4 MiB: from its last byte to its receipt. Aim: max under a second.
void BM_ProgramPhoneLargestNoteReceipt(benchmark::State& state) {
    const QString real = TestEngine::folder();
    if (!ProgramDrive::desktopReady(state, real))
        return;
    const PortLock port(MlxServer::port);
    if (!ProgramDrive::portFree(state))
        return;
    InstantEngine engine(real);
    const MachinePauses pauses;
    std::vector<double> receipts;
    for (auto _ : state) {
        const std::optional<LargestNotes> run = sendLargestNotes(state, engine.path(), 1, pauses);
        if (!run)
            return;
        if (run->receiptMs.size() != 1) {
            state.SkipWithError("the note of 4 MiB got no receipt");
            return;
        }
        receipts.push_back(run->receiptMs.front());
        state.counters["stall_max_ms"] = std::max(double(run->stall.own), double(state.counters["stall_max_ms"]));
    }
    BenchRun::reportSpread(state, receipts);
}
BENCHMARK(BM_ProgramPhoneLargestNoteReceipt)->Iterations(3)->Unit(benchmark::kMillisecond);

// Forty notes of 4 MiB under the trusted phone's id, as anyone who has seen
// one of its batches can send: the program's longest GUI stall (aim: max
// under 50 ms) and the memory they leave it holding (aim: under 200 MiB more
// than before).
void BM_ProgramPhoneLargestNotes(benchmark::State& state) {
    constexpr int kNotes = 40;
    const QString real = TestEngine::folder();
    if (!ProgramDrive::desktopReady(state, real))
        return;
    const PortLock port(MlxServer::port);
    if (!ProgramDrive::portFree(state))
        return;
    InstantEngine engine(real);
    const MachinePauses pauses;
    std::vector<double> stalls, growth, peaks, receipts;
    int kept = 0;
    for (auto _ : state) {
        const std::optional<LargestNotes> run = sendLargestNotes(state, engine.path(), kNotes, pauses);
        if (!run)
            return;
        stalls.push_back(double(run->stall.own));
        growth.push_back(run->growthMiB);
        peaks.push_back(run->peakGrowthMiB);
        receipts.insert(receipts.end(), run->receiptMs.begin(), run->receiptMs.end());
        kept = int(run->receiptMs.size());
    }
    BenchRun::reportSpread(state, stalls);
    std::sort(growth.begin(), growth.end());
    state.counters["median_MiB"] = growth[growth.size() / 2];
    state.counters["p90_MiB"] = growth.back();
    state.counters["max_MiB"] = growth.back();
    state.counters["peak_growth_max_MiB"] = *std::max_element(peaks.begin(), peaks.end());
    state.counters["kept"] = kept;
    state.counters["receipt_max_ms"] = receipts.empty() ? 0 : *std::max_element(receipts.begin(), receipts.end());
}
BENCHMARK(BM_ProgramPhoneLargestNotes)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return DesktopBench::run(argc, argv, [&] {
        // The platform the program installs: the engine's exchange asks its
        // process table who holds the far end before it sends a byte.
        LinuxPlatform platform;
        Platform::install(platform.services());
        // The services the program's root installs, as its root holds them.
        SharedServices shared;
        return ProgramDrive::run(&argc, argv);
    });
}
