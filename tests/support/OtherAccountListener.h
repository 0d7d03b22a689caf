#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <grp.h>
#include <unistd.h>

// A listener that another account of this computer runs: Debian's Python as
// the account "nobody" (uid 65534), bound to a loopback address, recording
// every byte it receives; a connection that sends a request is answered with
// HTTP 200 and a transcript. Only a test running as root can start one
// (canStart()). How it takes connections is its Kind.
class OtherAccountListener {
public:
    static constexpr quint32 kAccount = 65534;

    enum class Kind {
        // Takes every connection and keeps listening.
        Serves,
        // Takes a connection and at once closes its listening socket, so that
        // no socket listens on the port while the connection is open; listens
        // again once that connection has ended.
        LetsGo,
        // Takes no connection: they wait in its queue until drain() takes them
        // all and records what each had been sent.
        NeverAccepts,
        // Takes a connection, closes its listening socket and at once listens
        // again with a new one.
        ListensAgain,
    };

    explicit OtherAccountListener(Kind kind = Kind::Serves) : m_kind(kind) {
        m_process.setWorkingDirectory(QStringLiteral("/"));
        m_process.setChildProcessModifier([] {
            // Past this point the child is another account, or it ends.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kAccount) != 0 || ::setuid(kAccount) != 0)
                ::_exit(126);
        });
    }
    ~OtherAccountListener() { stop(); }
    OtherAccountListener(const OtherAccountListener&) = delete;
    OtherAccountListener& operator=(const OtherAccountListener&) = delete;

    static bool canStart() { return ::geteuid() == 0; }

    // Listens on `host`:`port` (0: a free port) and returns the port, 0 when it
    // did not start.
    quint16 start(const QString& host, quint16 port) {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QString::fromLatin1(kProgram), host, QString::number(port), kindName()});
        if (!m_process.waitForStarted(10000) || !waitForListens(1, 10000))
            return 0;
        return m_port;
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    // Whether it has begun listening `times` times in all, waiting up to
    // `timeoutMs` (for its output only: the event loop does not run).
    bool waitForListens(int times, int timeoutMs = 5000) {
        return waitFor([&] { return m_listens >= times; }, timeoutMs);
    }
    // Takes every connection waiting in the queue of a NeverAccepts listener
    // and records what it was sent.
    bool drain() {
        m_process.write("drain\n");
        return waitFor([&] { return m_drained; }, 10000);
    }
    // Every byte received so far, in order.
    QByteArray received() {
        QTest::qWait(200);
        readOutput();
        return m_received;
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    template <typename Done> bool waitFor(Done done, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        for (readOutput(); !done(); readOutput()) {
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
                return false;
        }
        return true;
    }
    QString kindName() const {
        switch (m_kind) {
        case Kind::Serves:
            return QStringLiteral("serves");
        case Kind::LetsGo:
            return QStringLiteral("lets-go");
        case Kind::NeverAccepts:
            return QStringLiteral("never-accepts");
        case Kind::ListensAgain:
            return QStringLiteral("listens-again");
        }
        return {};
    }
    // Lines: "L <port>" at every listen, "D <hex>" for bytes received,
    // "drained" once a drain is done.
    void readOutput() {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("L ")) {
                m_port = quint16(line.mid(2).toUInt());
                ++m_listens;
            } else if (line.startsWith("D ")) {
                m_received += QByteArray::fromHex(line.mid(2));
            } else if (line == "drained") {
                m_drained = true;
            }
        }
    }

    static constexpr char kProgram[] = R"(
import select, socket, sys, threading
host, port, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
family = socket.AF_INET6 if ":" in host else socket.AF_INET
lock = threading.Lock()
def say(line):
    with lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()
def listen():
    global port
    s = socket.socket(family)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((host, port))
    s.listen(4096)
    port = s.getsockname()[1]
    say("L %d" % port)
    return s
def serve(c):
    c.settimeout(2)
    answered = False
    data = b""
    try:
        while True:
            chunk = c.recv(65536)
            if not chunk:
                break
            say("D " + chunk.hex())
            data += chunk
            if not answered and b"\r\n\r\n" in data:
                body = b'{"text":"typed by another account","data":[]}'
                c.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + str(len(body)).encode() + b"\r\n\r\n" + body)
                answered = True
    except OSError:
        pass
    c.close()
s = listen()
if kind == "serves":
    while True:
        c, _ = s.accept()
        threading.Thread(target=serve, args=(c,), daemon=True).start()
elif kind == "lets-go":
    while True:
        c, _ = s.accept()
        s.close()
        serve(c)
        s = listen()
elif kind == "listens-again":
    while True:
        c, _ = s.accept()
        s.close()
        s = listen()
        threading.Thread(target=serve, args=(c,), daemon=True).start()
elif kind == "never-accepts":
    sys.stdin.readline()
    s.setblocking(False)
    while select.select([s], [], [], 0.2)[0]:
        c, _ = s.accept()
        c.setblocking(False)
        try:
            chunk = c.recv(1 << 20)
            if chunk:
                say("D " + chunk.hex())
        except OSError:
            pass
        c.close()
    say("drained")
    sys.stdin.readline()
)";

    Kind m_kind;
    QProcess m_process;
    QByteArray m_received;
    quint16 m_port = 0;
    int m_listens = 0;
    bool m_drained = false;
};
