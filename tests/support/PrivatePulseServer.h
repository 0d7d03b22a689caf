#pragma once

#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtTest/QTest>

#include <csignal>
#include <optional>

// A PulseAudio server of the test's own, its socket and state in a temporary
// folder, with one speaker (a null sink named "speaker") and one microphone
// named "desk", "Desk" to the user: silent, or a pipe the test writes 16 kHz
// s16le PCM into, as the harness's microphone is, with the same noise floor
// fed in front of it (tests/support/microphone_floor.py, at the level of
// QV_TEST_MIC_FLOOR), which goes on across restarts. It runs off the session
// bus, where the harness's server, or that of a test run at the same time,
// holds PulseAudio's name, and without the display, through which the bus
// would be found too. Its clients' requests travel over its socket (not a
// ring buffer the two share), where a test sees what a stopped server has
// not read. Signals go to its process alone; it is woken and ended when this
// object goes, and can be started again on the same socket.
class PrivatePulseServer {
public:
    enum class Microphone { Silent, Pipe };

    explicit PrivatePulseServer(Microphone microphone = Microphone::Silent) : m_microphone(microphone) {
        const QByteArray source =
            microphone == Microphone::Pipe
                ? "load-module module-pipe-source source_name=desk file=" + sourcePipe().toUtf8()
                      + " format=s16le rate=16000 channels=1 source_properties=device.description=Desk\n"
                : QByteArray("load-module module-null-source source_name=desk description=Desk channels=1\n");
        m_folder.write(QStringLiteral("pulse.pa"),
                       "load-module module-native-protocol-unix auth-anonymous=1 srbchannel=no socket="
                           + socket().toUtf8() + "\nload-module module-null-sink sink_name=speaker\n" + source
                           + "set-default-sink speaker\nset-default-source desk\n");
    }
    ~PrivatePulseServer() {
        stop();
        m_floor.kill();
        m_floor.waitForFinished(5000);
    }
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    static bool installed() {
        return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
               && !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
    }

    // What PULSE_SERVER names for a client of this server.
    QString address() const { return QStringLiteral("unix:") + socket(); }
    // The pipe of a Microphone::Pipe server, for QV_TEST_MIC_FIFO.
    QString fifo() const { return m_folder.file(QStringLiteral("mic.fifo")); }
    // The socket that makes its microphone exact while held, for QV_TEST_MIC_EXACT.
    QString exactSocket() const { return m_folder.file(QStringLiteral("mic.exact")); }
    // The socket its clients connect to.
    QString socket() const { return m_folder.file(QStringLiteral("pulse.sock")); }
    // The folder it keeps its state in, for the clients' HOME too.
    QString folder() const { return m_folder.path(); }
    // Points this process's sound clients at this server for the life of
    // `environment`.
    void directClients(ScopedEnvironment& environment) const {
        environment.set("PULSE_SERVER", address().toUtf8());
        environment.set("HOME", folder().toUtf8());
        environment.set("XDG_RUNTIME_DIR", folder().toUtf8());
    }
    qint64 processId() const { return m_server.processId(); }

    // Starts it and waits until it answers; false when it did not.
    bool start() {
        // A pipe a killed server left is made again.
        QFile::remove(sourcePipe());
        QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        own.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        own.remove(QStringLiteral("DISPLAY"));
        own.insert(QStringLiteral("HOME"), folder());
        own.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder());
        m_server.setProcessEnvironment(own);
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("-F"), m_folder.file(QStringLiteral("pulse.pa")),
                        QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--disallow-exit")});
        return m_server.waitForStarted(5000)
               && QTest::qWaitFor([this] { return pactl({QStringLiteral("info")}).has_value(); }, 10000)
               && (m_microphone == Microphone::Silent || startFloor());
    }

    // Sends `signal` to the server (SIGSTOP: a server that hangs); false when it does not run.
    bool signal(int signal) {
        return m_server.state() != QProcess::NotRunning && ::kill(pid_t(m_server.processId()), signal) == 0;
    }

    void stop() {
        if (m_server.state() == QProcess::NotRunning)
            return;
        signal(SIGCONT);
        m_server.kill();
        m_server.waitForFinished(5000);
    }

    // Runs pactl against this server: what it printed, none when it failed.
    std::optional<QByteArray> pactl(const QStringList& arguments) const {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), address());
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral("pactl"), arguments);
        if (!run.waitForFinished(5000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            return std::nullopt;
        return run.readAllStandardOutput();
    }

private:
    // The pipe the server's source reads, which the floor feeds.
    QString sourcePipe() const { return m_folder.file(QStringLiteral("source.fifo")); }

    bool startFloor() {
        if (m_floor.state() != QProcess::NotRunning)
            return true;
        m_floor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_floor.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(QUORVANE_TEST_SOURCE "/support/microphone_floor.py"), QStringLiteral("--source"),
                       sourcePipe(), QStringLiteral("--input"), fifo(), QStringLiteral("--exact"), exactSocket()});
        return m_floor.waitForStarted(5000)
               && QTest::qWaitFor([this] { return QFileInfo(exactSocket()).exists(); }, 10000);
    }

    TempFolder m_folder;
    Microphone m_microphone;
    QProcess m_server;
    QProcess m_floor;
};
