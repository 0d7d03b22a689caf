#pragma once

#include <QByteArray>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// While it lives, the harness's microphone gives exactly what tests feed it,
// with exact zeros where nothing is fed, instead of a room's noise floor under
// and around it: for a test that compares what it fed bit for bit. It holds a
// connection to the microphone's exact socket (QV_TEST_MIC_EXACT, see
// tests/support/microphone_floor.py); the floor comes back when it goes, also
// when the test's process ends without unwinding.
class ExactMicrophone {
public:
    ExactMicrophone() : ExactMicrophone(qgetenv("QV_TEST_MIC_EXACT")) {}
    explicit ExactMicrophone(const QByteArray& socketPath) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return;
        // The answer comes once the floor is off: audio fed after it is exact.
        pollfd answered{m_fd, POLLIN, 0};
        char answer[sizeof kAnswer] = {};
        m_held = ::poll(&answered, 1, kAnswerTimeoutMs) == 1 && ::recv(m_fd, answer, sizeof answer - 1, 0) > 0
                 && std::strcmp(answer, kAnswer) == 0;
    }
    ~ExactMicrophone() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ExactMicrophone(const ExactMicrophone&) = delete;
    ExactMicrophone& operator=(const ExactMicrophone&) = delete;

    // Whether the microphone said it is exact now.
    bool held() const { return m_held; }

private:
    static constexpr char kAnswer[] = "exact\n";
    static constexpr int kAnswerTimeoutMs = 5000;
    int m_fd = -1;
    bool m_held = false;
};
