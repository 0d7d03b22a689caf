// A phone's receipt with 1,000 notes in the inbox and the Dashboard open on
// them: from the last byte of a one-note frame to the last byte of the
// receipt at the phone, through the real link, the real inbox on its file and the real
// Dashboard, which follows every arrival. Aim: median under 10 ms.
// The Dashboard opened with a click in the sidebar while 200 long notes wait
// (499, 501 and 50,001 characters each): the time from the click to the
// page's first frame (aim: median and p90 under 200 ms), and the longest
// stall of the GUI thread from the click until the rows the page makes at
// first are all made and laid out (aim: max under 50 ms), the machine's own
// pauses taken out.
// Offscreen or under the desktop harness: build/bench/bench_PhoneDashboardBench
#include "BenchInbox.h"
#include "BenchRun.h"
#include "GuiStallWatch.h"
#include "MachinePauses.h"
#include "SidebarOpen.h"
#include "mainwindow/DashboardPane.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/PhoneNoteRow.h"
#include "phonelink/PhoneInbox.h"
#include "phonelink/PhoneLink.h"
#include "state/AppState.h"
#include "stores/HistoryStore.h"
#include "stores/StatsStore.h"
#include "support/Defaults.h"
#include "support/FakeNoteTarget.h"
#include "support/FakePhoneNotesInbox.h"
#include "support/PhoneClient.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QtConcurrent>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>

namespace {

constexpr int kNotesHeld = 1000;
const QString kPhone = QStringLiteral("bench-phone");

// Sends `frame` and answers the time from its last byte to the whole receipt;
// zero when no receipt came.
std::chrono::nanoseconds timeToReceipt(quint16 port, const QByteArray& frame) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    for (qsizetype sent = 0; sent < frame.size();) {
        const ssize_t n = ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    const auto lastByte = std::chrono::steady_clock::now();
    // The receipt is whole once its announced length has arrived; the link
    // closes the connection afterwards, in its own time.
    QByteArray receipt;
    const auto whole = [&receipt] {
        return receipt.size() > 4 && receipt.size() >= 4 + qsizetype(qFromBigEndian<quint32>(receipt.constData()));
    };
    char chunk[256];
    for (ssize_t n; !whole() && (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        receipt.append(chunk, n);
    const auto received = std::chrono::steady_clock::now();
    ::close(fd);
    return whole() ? received - lastByte : std::chrono::nanoseconds{};
}

// Sends a frame while this thread serves the link; the time to its receipt.
std::chrono::nanoseconds exchange(PhoneLink& link, const QByteArray& frame) {
    QFuture<std::chrono::nanoseconds> sent =
        QtConcurrent::run([port = link.port(), frame] { return timeToReceipt(port, frame); });
    while (!sent.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return sent.result();
}

void FrameToReceipt1000NotesDashboardOpen(benchmark::State& state) {
    BenchInbox phones(kPhone);
    const TempFolder& folder = phones.folder;
    Defaults& defaults = phones.defaults;
    PhoneInbox& inbox = phones.inbox;
    PhoneLink link(inbox, nullptr, QHostAddress::LocalHost, PhoneLink::Limits{});
    link.start();

    StatsStore stats(folder.file(QStringLiteral("data")));
    HistoryStore history(folder.file(QStringLiteral("data")), defaults);
    DashboardServices services = DashboardServices::standard(stats, history, inbox, nullptr);
    services.defaults = &defaults;
    DashboardPane dashboard(services);
    dashboard.resize(900, 700);
    dashboard.show();

    // The inbox fills through the link, as from the phone, and the page catches up.
    if (exchange(link, PhoneClient::frame(PhoneClient::batch(kNotesHeld, kPhone))).count() == 0
        || inbox.notes().size() != kNotesHeld) {
        state.SkipWithError("the phone's first notes were not received");
        return;
    }
    const auto settle = [] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    settle();

    std::vector<double> milliseconds;
    for (auto _ : state) {
        const int number = kNotesHeld + int(milliseconds.size());
        const std::chrono::nanoseconds took = exchange(link, PhoneClient::frame(PhoneClient::batch(1, kPhone, number)));
        if (took.count() == 0) {
            state.SkipWithError("no receipt");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        milliseconds.push_back(std::chrono::duration<double, std::milli>(took).count());
        // Phones send seconds apart: the page finishes its update in between.
        settle();
    }
    // The page followed the arrivals: the newest note leads its list.
    const QString newest = QStringLiteral("note number %1").arg(kNotesHeld + int(milliseconds.size()) - 1);
    const auto shows = [&] {
        const QList<QWidget*> rows = dashboard.phoneRows();
        auto* first = rows.isEmpty() ? nullptr : qobject_cast<PhoneNoteRow*>(rows.constFirst());
        return first && first->text()->text() == newest;
    };
    const auto listed = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!shows() && std::chrono::steady_clock::now() < listed)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!shows()) {
        state.SkipWithError("the Dashboard did not list the newest note");
        return;
    }
    BenchRun::reportSpread(state, milliseconds);
}
BENCHMARK(FrameToReceipt1000NotesDashboardOpen)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

constexpr int kLongNotes = 200;
constexpr int kOpens = 20;
// How long the page is watched after its first rows are made: their layout
// and paint follow.
constexpr std::chrono::milliseconds kAfterRows{300};
constexpr std::chrono::seconds kRowsDeadline{10};

// Turns the event loop for `span`.
void turnFor(std::chrono::milliseconds span) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < span.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A dictated note of `length` characters: sentences cut where the length ends.
QString dictated(int number, qsizetype length) {
    const QString sentence =
        QStringLiteral("Note %1: ask the garage to look at the brakes again before the long drive on Friday. ")
            .arg(number);
    return sentence.repeated(int(length / sentence.size()) + 1).first(length);
}

// The main window over an inbox of kLongNotes notes of one length, half of
// them cleaned (with the phone's wording kept beside them), on the Dashboard.
struct LongNotesWindow {
    TempFolder folder;
    Defaults defaults{folder.file(QStringLiteral("defaults.json"))};
    StatsStore stats{folder.file(QStringLiteral("data"))};
    HistoryStore history{folder.file(QStringLiteral("data")), defaults};
    FakePhoneNotesInbox inbox;
    FakeNoteTarget target;
    AppState app;
    std::unique_ptr<MainWindowView> view;

    explicit LongNotesWindow(qsizetype length) {
        const QDateTime now = QDateTime::currentDateTime();
        QList<PhoneNote> notes;
        for (int i = 0; i < kLongNotes; ++i) {
            PhoneNote note{QUuid::createUuid(), {}, dictated(i, length), now.addSecs(-90 * i), 60, {}, {}, {}, {}};
            if (i % 2 == 0) {
                note.original = dictated(i, length).toLower();
                note.cleanedBy = QStringLiteral("Notes");
            }
            notes.append(note);
        }
        inbox.accept(notes);
        inbox.setJustArrived(0);
        target.pinned = NoteTarget::kNotesIdentifier;
        target.appName = QStringLiteral("Notes");
        stats.setTotals({123456, 2000, 40000});
        view = std::make_unique<MainWindowView>(
            app,
            [this](MainWindowPane pane) -> QWidget* {
                if (pane != MainWindowPane::Dashboard)
                    return MainWindowView::titlePage(pane);
                DashboardServices services = DashboardServices::standard(stats, history, inbox, &target);
                services.defaults = &defaults;
                return new DashboardPane(services);
            },
            true);
        view->resize(1180, 780);
        view->show();
        turnFor(std::chrono::milliseconds(300));
    }

    // Whether the Dashboard on screen has made every row it makes at first.
    bool rowsMade() const {
        auto* pane = qobject_cast<DashboardPane*>(view->page());
        return pane && pane->phoneRows().size() == std::min<qsizetype>(kLongNotes, DashboardPane::kPhoneRowsPerScreen);
    }
};

// What a run of the benchmark reports of each open.
enum class Figure { ClickToFirstFrame, LongestStall };

void DashboardOpenWith200LongNotes(benchmark::State& state, Figure figure) {
    LongNotesWindow window(state.range(0));
    const MachinePauses pauses;
    GuiStallWatch watch(pauses);
    std::vector<double> frames;
    std::vector<double> stalls;
    qint64 seenWorst = 0;
    for (auto _ : state) {
        // From another page, as a user comes back to the Dashboard.
        if (!SidebarOpen::toFirstFrame(*window.view, MainWindowPane::General)) {
            state.SkipWithError("the General page did not paint");
            return;
        }
        turnFor(std::chrono::milliseconds(100));
        watch.start();
        const std::optional<std::chrono::nanoseconds> frame =
            SidebarOpen::toFirstFrame(*window.view, MainWindowPane::Dashboard);
        if (!frame) {
            state.SkipWithError("the Dashboard did not paint within 5 s of the click");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        while (!window.rowsMade() && clock.elapsed() < std::chrono::milliseconds(kRowsDeadline).count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!window.rowsMade()) {
            state.SkipWithError("the Dashboard did not make its first rows within 10 s");
            return;
        }
        turnFor(kAfterRows);
        watch.stop();
        const GuiStallWatch::Stall stall = watch.longest();
        seenWorst = std::max(seenWorst, stall.seen);
        frames.push_back(std::chrono::duration<double, std::milli>(*frame).count());
        stalls.push_back(double(stall.own));
        qInfo("open %d: first frame after %.1f ms, longest stall of the program's own %lld ms, as seen %lld ms",
              int(frames.size()), frames.back(), stall.own, stall.seen);
        state.SetIterationTime(figure == Figure::ClickToFirstFrame ? frames.back() / 1000.0
                                                                   : double(stall.own) / 1000.0);
    }
    BenchRun::reportSpread(state, figure == Figure::ClickToFirstFrame ? frames : stalls);
    if (figure == Figure::LongestStall)
        state.counters["seen_max_ms"] = double(seenWorst);
}
// Notes just under and over the length a row shows, and very long ones.
void overNoteLengths(benchmark::internal::Benchmark* bench) {
    bench->Arg(499)->Arg(501)->Arg(50'001)->UseManualTime()->Iterations(kOpens)->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(DashboardOpenWith200LongNotes, clickToFirstFrame, Figure::ClickToFirstFrame)->Apply(overNoteLengths);
BENCHMARK_CAPTURE(DashboardOpenWith200LongNotes, longestStall, Figure::LongestStall)->Apply(overNoteLengths);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services the program's root installs, for the whole program, as its root holds them.
    SharedServices shared;
    return BenchRun::run(&argc, argv);
}
