#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// A network of the calling thread's own: a network namespace holding only
// loopback, so the sockets this thread and the processes it starts make from
// then on, and the kernel's tables of them, are seen by nothing else on the
// machine. Its ports for outgoing connections can be narrowed to a few, which
// makes the kernel's rare choices (a connection joined to itself on a port
// nothing listens on) happen every time. Making one needs root, which CI has;
// `failure()` says why it is not there. The namespace lasts as long as the
// thread's process.
class PrivateNetwork {
public:
    PrivateNetwork() {
        if (::geteuid() != 0)
            m_failure = QStringLiteral("a network namespace needs root");
        else if (::unshare(CLONE_NEWNET) != 0)
            m_failure = QStringLiteral("unshare(CLONE_NEWNET): ") + QString::fromLocal8Bit(std::strerror(errno));
        else if (!loopbackUp())
            m_failure = QStringLiteral("bringing loopback up: ") + QString::fromLocal8Bit(std::strerror(errno));
    }

    // Empty when the network is there.
    QString failure() const { return m_failure; }

    // Outgoing connections take their own port from `first` to `last` only.
    bool narrowOutgoingPorts(quint16 first, quint16 last) {
        QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
        return range.open(QIODevice::WriteOnly)
               && range.write(QByteArray::number(first) + ' ' + QByteArray::number(last) + '\n') > 0;
    }

private:
    static bool loopbackUp() {
        const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (control < 0)
            return false;
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        bool up = ::ioctl(control, SIOCGIFFLAGS, &request) == 0;
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        up = up && ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
        ::close(control);
        return up;
    }

    QString m_failure;
};
