// The phone link's own time: from the last byte of a 100-note frame to the
// receipt at the phone (the polish pass excluded), the same for one note into
// an all but full inbox, and decoding a 4 MiB batch.
// And how long another device on the network can lock every phone out by
// holding connections open: the time from the attack to a phone's receipt;
// and the time from the last byte of a phone's slow upload to its receipt
// while other hosts of its network do their worst.
#include "BenchInbox.h"
#include "BenchRun.h"
#include "ProgramPhone.h"
#include "phonelink/FrameReader.h"
#include "phonelink/PhoneInbox.h"
#include "phonelink/PhoneLink.h"
#include "phonelink/PhoneNoteCodec.h"
#include "support/Neighbours.h"
#include "support/PhoneClient.h"

#include <QCoreApplication>
#include <QFuture>
#include <QTimer>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int kNotesPerFrame = 100;
constexpr qsizetype kLargeBatch = 4 * 1024 * 1024;

// Sends `frame` from `options.from`, in pieces of `options.pieceSize` bytes
// `options.pause` apart, and answers the time from its last byte to the whole
// receipt; zero when none came.
std::chrono::nanoseconds timeToReceipt(quint16 port, const QByteArray& frame,
                                       const PhoneClient::Options& options = {}) {
    const int fd = PhoneClient::connectFrom(port, options.from);
    if (fd < 0)
        return {};
    const qsizetype piece = options.pieceSize > 0 ? options.pieceSize : frame.size();
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t n =
            ::send(fd, frame.constData() + sent, size_t(std::min(piece, frame.size() - sent)), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
        if (sent < frame.size())
            std::this_thread::sleep_for(options.pause);
    }
    const auto lastByte = std::chrono::steady_clock::now();
    QByteArray receipt;
    char chunk[256];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        receipt.append(chunk, n);
    const auto received = std::chrono::steady_clock::now();
    ::close(fd);
    return receipt.size() > 4 ? received - lastByte : std::chrono::nanoseconds{};
}

// Times, for each iteration, the receipt of the frame `nextFrame` makes, sent
// to `link` from another thread while this one turns the event loop, and
// reports their spread; a frame without a receipt ends the run as an error.
void timeReceipts(benchmark::State& state, const PhoneLink& link, const std::function<QByteArray()>& nextFrame,
                  const PhoneClient::Options& options = {}) {
    std::vector<double> times;
    for (auto _ : state) {
        QFuture<std::chrono::nanoseconds> exchange = QtConcurrent::run(
            [port = link.port(), frame = nextFrame(), options] { return timeToReceipt(port, frame, options); });
        while (!exchange.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const std::chrono::nanoseconds took = exchange.result();
        if (took.count() == 0) {
            state.SkipWithError("no receipt");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        times.push_back(std::chrono::duration<double, std::milli>(took).count());
    }
    BenchRun::reportSpread(state, times);
}

void FrameToReceipt100Notes(benchmark::State& state) {
    BenchInbox phones(QStringLiteral("bench-phone"));
    PhoneInbox& inbox = phones.inbox;
    // The bench sends far more batches a minute than one phone may: the rate
    // limits of its address and its network would close all but the first
    // sixty unread.
    PhoneLink::Limits limits;
    limits.maxBatchesPerPeer = 1000;
    limits.maxBatchesPerPrefix = 1000;
    PhoneLink link(inbox, nullptr, QHostAddress::LocalHost, limits);
    link.start();
    timeReceipts(state, link, [&inbox] {
        // Emptied and written before the frame: the receipt waits for its own notes only.
        inbox.clear();
        inbox.finishWrites();
        return PhoneClient::frame(PhoneClient::batch(kNotesPerFrame, QStringLiteral("bench-phone")));
    });
}
BENCHMARK(FrameToReceipt100Notes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The same for a one-note frame into an inbox all but full of one-character
// notes, as a sender using a trusted phone's id could fill it: the batch's
// check for notes already there goes through none of them.
void FrameToReceiptOneNoteFullInbox(benchmark::State& state) {
    BenchInbox phones(QStringLiteral("bench-phone"));
    constexpr qsizetype kRoomLeft = 200;
    QByteArray file = "[";
    for (qsizetype i = 0; i < PhoneInbox::kMaxNotes - kRoomLeft; ++i) {
        if (i > 0)
            file += ',';
        file += R"({"id":")" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1()
                + R"(","text":"a","captured":"2026-05-01T08:00:00Z","seconds":0,"deviceID":"bench-phone"})";
    }
    file += "]";
    PhoneInbox inbox(phones.folder.write(QStringLiteral("full-inbox.json"), file), phones.cleanup, phones.services);
    PhoneLink::Limits limits;
    limits.maxBatchesPerPeer = 1000;
    limits.maxBatchesPerPrefix = 1000;
    PhoneLink link(inbox, nullptr, QHostAddress::LocalHost, limits);
    link.start();
    int sent = 0;
    timeReceipts(state, link,
                 [&sent] { return PhoneClient::frame(PhoneClient::batch(1, QStringLiteral("bench-phone"), sent++)); });
    state.counters["notes"] = double(inbox.notes().size());
}
BENCHMARK(FrameToReceiptOneNoteFullInbox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void Decode4MiBBatch(benchmark::State& state) {
    // Notes of about 1 KiB each until the batch fills 4 MiB.
    const QString text = QString(QStringLiteral("the quick brown fox jumps over the lazy dog ")).repeated(23);
    QByteArray batch = "[";
    for (int i = 0; batch.size() < kLargeBatch - 2048; ++i) {
        if (i > 0)
            batch += ',';
        batch += R"({"id":")" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + R"(","text":")"
                 + text.toUtf8() + R"(","captured":"2025-01-31T09:15:00+02:00","seconds":12.5,"deviceID":"p"})";
    }
    batch += "]";
    std::size_t notes = 0;
    for (auto _ : state) {
        const std::optional<QList<PhoneNote>> decoded = PhoneNoteCodec::decode(batch);
        notes = decoded ? std::size_t(decoded->size()) : 0;
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["notes"] = double(notes);
    state.counters["MiB"] = double(batch.size()) / (1024.0 * 1024.0);
}
BENCHMARK(Decode4MiBBatch)->Unit(benchmark::kMillisecond);

// Another device opens four connections, each announcing the largest frame:
// with argument 0 it sends only the 4-byte headers, with 1 it also sends all
// but the last byte of each payload. A phone at another address then tries
// every 50 ms; the time is from the attack being in place to its receipt.
void PhoneLockOut(benchmark::State& state) {
    using namespace std::chrono_literals;
    const bool sendsPayload = state.range(0) == 1;
    constexpr int kConnections = 4;
    constexpr quint32 kAttacker = 0x7F000001, kPhone = 0x7F000002;
    BenchInbox phones(QStringLiteral("bench-phone"));
    PhoneInbox& inbox = phones.inbox;
    // The program's own limits.
    PhoneLink link(inbox, nullptr, QHostAddress::LocalHost, PhoneLink::Limits{});
    const auto waitFor = [](const auto& future) {
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    for (auto _ : state) {
        link.start();
        const QByteArray header = PhoneClient::frame("", FrameReader::kMaxLength);
        const QByteArray attack =
            sendsPayload ? header + QByteArray(qsizetype(FrameReader::kMaxLength) - 1, ' ') : header;
        PhoneClient::Options attacker;
        attacker.from = kAttacker;
        attacker.readTimeout = 120s;
        QList<QFuture<PhoneClient::Outcome>> held;
        for (int i = 0; i < kConnections; ++i)
            held.append(PhoneClient::send(link.port(), attack, attacker));
        // In place: every connection accepted and its bytes read or refused.
        const auto settleUntil = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < settleUntil)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        PhoneClient::Options phone;
        phone.from = kPhone;
        phone.readTimeout = 2s;
        const auto start = std::chrono::steady_clock::now();
        for (int n = 0;; ++n) {
            inbox.clear();
            const QByteArray frame = PhoneClient::frame(PhoneClient::batch(1, QStringLiteral("bench-phone"), n));
            QFuture<PhoneClient::Outcome> tried = PhoneClient::send(link.port(), frame, phone);
            waitFor(tried);
            if (tried.result().receipt())
                break;
            const auto pause = std::chrono::steady_clock::now() + 50ms;
            while (std::chrono::steady_clock::now() < pause)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        link.stop();
        for (const QFuture<PhoneClient::Outcome>& connection : held)
            waitFor(connection);
    }
}
BENCHMARK(PhoneLockOut)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Who else is on the phone's network in SlowUploadBesideNeighbours.
enum class Crowd { None, AnsweredAndStaying, HoldingNearlyAFrame, Churning, Trickling };

// The phone sends a 1 MiB batch in 16 KiB writes every 20 ms, as on a slow
// network, from 127.0.7.10, beside other hosts of 127.0.7.0/24: none, twenty
// keeping their answered connections open, two holding nearly a largest frame
// each, two churning connections, or sixteen trickling a byte every 100 ms
// (Neighbours). The link has the program's own limits.
void SlowUploadBesideNeighbours(benchmark::State& state) {
    using namespace std::chrono_literals;
    constexpr quint32 kNetwork = 0x7F000700;
    constexpr quint32 kFirstNeighbour = kNetwork + 20;
    BenchInbox phones(QStringLiteral("bench-phone"));
    PhoneInbox& inbox = phones.inbox;
    PhoneLink link(inbox, nullptr, QHostAddress::LocalHost, PhoneLink::Limits{});
    link.start();
    Neighbours neighbours(link.port());
    switch (Crowd(state.range(0))) {
    case Crowd::None:
        break;
    case Crowd::AnsweredAndStaying:
        for (quint32 host = 0; host < 20; ++host)
            neighbours.answerAndStay(kFirstNeighbour + host);
        break;
    case Crowd::HoldingNearlyAFrame:
        for (quint32 host = 0; host < 2; ++host)
            neighbours.holdNearly(kFirstNeighbour + host, FrameReader::kMaxLength);
        break;
    case Crowd::Churning:
        for (quint32 host = 0; host < 2; ++host)
            neighbours.churn(kFirstNeighbour + host);
        break;
    case Crowd::Trickling:
        neighbours.trickle(kFirstNeighbour, 16);
        break;
    }
    // In place: connections accepted, bytes read.
    for (const auto settled = std::chrono::steady_clock::now() + 1s; std::chrono::steady_clock::now() < settled;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    PhoneClient::Options phone;
    phone.from = kNetwork + 10;
    phone.pieceSize = 16 * 1024;
    phone.pause = 20ms;
    int sent = 0;
    timeReceipts(
        state, link,
        [&sent] {
            QByteArray large = PhoneClient::batch(1, QStringLiteral("bench-phone"), sent++);
            large.append(QByteArray(1024 * 1024 - large.size(), ' '));
            return PhoneClient::frame(large);
        },
        phone);
    neighbours.stop();
}
BENCHMARK(SlowUploadBesideNeighbours)
    ->DenseRange(int(Crowd::None), int(Crowd::Trickling))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A new phone is paired while `hosts` hosts of its network (1 or 20) each send
// a batch from a phone the user has not trusted, under the name the phone
// has, every 1-2 s, and a user takes 2 s over every question, adding the batch
// that opens with their own words and discarding the others. The phone sends
// its first batch once the flood has gone on for 10 s, and again a second
// after each close without a receipt, as its app does. Times the phone's first
// send to its receipt (aim: max under 90 s), and reports the memory the
// process holds more 20 s after the pairing, the flood still going, than when
// the phone first sent, and the questions asked until the pairing.
void PairingUnderFlood(benchmark::State& state) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    constexpr quint32 kNetwork = 0x7F000700;
    constexpr quint32 kPhone = kNetwork + 10, kFirstStranger = kNetwork + 20;
    constexpr auto kAnswerTime = 2s, kFloodBefore = 10s, kFloodAfter = 20s, kGiveUp = 180s;
    constexpr int kOwnNumber = 777777;
    const quint32 hosts = quint32(state.range(0));
    const QString ownOpening = QStringLiteral("\u201Cnote number %1\u201D").arg(kOwnNumber);
    const auto turnFor = [](Clock::duration time) {
        for (const auto end = Clock::now() + time; Clock::now() < end;)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    std::vector<double> times, growth, questions;
    int iteration = 0;
    for (auto _ : state) {
        BenchInbox phones(QStringLiteral("bench-phone"));
        PhoneInbox::Services services = phones.services;
        QObject answers;
        int asked = 0;
        services.alerts = [&](const Alert& alert, std::function<void(int)> answered) {
            ++asked;
            const int button = alert.text.contains(ownOpening) ? 0 : int(alert.buttons.size()) - 1;
            QTimer::singleShot(kAnswerTime, &answers, [button, answered = std::move(answered)] { answered(button); });
        };
        PhoneInbox inbox(phones.folder.file(QStringLiteral("pairing.json")), phones.cleanup, services);
        PhoneLink link(inbox, nullptr, QHostAddress::LocalHost, PhoneLink::Limits{});
        link.start();
        Neighbours strangers(link.port());
        strangers.sendUnknownBatches(kFirstStranger, hosts, 1000ms, 2000ms);
        turnFor(kFloodBefore);

        const double before = ProgramPhone::statusMiB(::getpid(), "VmRSS").value_or(0);
        const QString newPhone = QStringLiteral("new-phone-%1").arg(iteration++);
        const QByteArray frame = PhoneClient::frame(PhoneClient::batch(1, newPhone, kOwnNumber));
        PhoneClient::Options phone;
        phone.from = kPhone;
        phone.readTimeout = kGiveUp;
        const auto start = Clock::now();
        bool paired = false;
        while (!paired && Clock::now() - start < kGiveUp) {
            QFuture<PhoneClient::Outcome> sent = PhoneClient::send(link.port(), frame, phone);
            while (!sent.isFinished())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            paired = sent.result().receipt().has_value();
            if (!paired)
                turnFor(1s);
        }
        if (!paired) {
            state.SkipWithError("the new phone was not paired");
            return;
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        questions.push_back(asked);
        turnFor(kFloodAfter);
        growth.push_back(ProgramPhone::statusMiB(::getpid(), "VmRSS").value_or(0) - before);
        state.SetIterationTime(times.back() / 1000.0);
        strangers.stop();
    }
    BenchRun::reportSpread(state, times);
    std::sort(growth.begin(), growth.end());
    state.counters["median_MiB"] = growth[growth.size() / 2];
    state.counters["p90_MiB"] = growth[std::min(growth.size() - 1, size_t(0.9 * double(growth.size() - 1) + 0.5))];
    state.counters["max_MiB"] = growth.back();
    state.counters["questions_max"] = *std::max_element(questions.begin(), questions.end());
}
BENCHMARK(PairingUnderFlood)->Arg(1)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The services the program's root installs, for the whole program, as its root holds them.
    SharedServices shared;
    benchmark::AddCustomContext("aim", "frame to receipt: median under 10 ms; one note into a full inbox: median "
                                       "under 250 ms; 4 MiB decode under 150 ms; lock-out by four held connections "
                                       "under 100 ms; a slow upload's last byte to receipt beside hostile hosts "
                                       "under 100 ms; a new phone paired while strangers flood: max under 90 s, "
                                       "memory held under 32 MiB more");
    const int status = BenchRun::run(&argc, argv);
    return status;
}
