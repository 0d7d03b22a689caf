/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal quitRequested through a socket pair. The
 * handler only writes one byte to one end. A notifier on the other end, which the event loop
 * watches, reads that byte and emits quitRequested.
 */
#include "app/QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array kQuitSignals{SIGTERM, SIGINT, SIGHUP};

// The signal handler may only write to a file descriptor; the event loop reads
// the other end.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // When the pair cannot be made, no handler is installed and the signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
        emit quitRequested();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that a signal interrupts, rather than letting them fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int quitting : kQuitSignals)
        ::sigaction(quitting, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    for (const int quitting : kQuitSignals)
        ::signal(quitting, SIG_DFL);
}
