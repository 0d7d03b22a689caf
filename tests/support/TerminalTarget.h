#pragma once

#include "support/TempFolder.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// A real terminal emulator on the test display whose shell runs `cat` in raw
// mode into a file, so that the file holds every byte the terminal hands its
// program, control bytes included, exactly as they came. Only for desktop
// tests; the terminal ends with the object.
class TerminalTarget {
public:
    // `program` is the terminal ("xterm", "urxvt", "stterm"); it must take
    // the command to run after "-e".
    explicit TerminalTarget(const QString& program);
    ~TerminalTarget();
    TerminalTarget(const TerminalTarget&) = delete;
    TerminalTarget& operator=(const TerminalTarget&) = delete;

    // Whether the terminal's window is up and `cat` has opened its file.
    bool ready() const { return m_window != 0; }
    qint64 pid() const { return m_process.processId(); }
    const QString& program() const { return m_program; }

    // Gives the terminal's window the input focus and waits until the desktop
    // reports the terminal as the frontmost application.
    bool focus();
    // The bytes `cat` has written so far.
    QByteArray received() const;

private:
    QString m_program;
    TempFolder m_folder;
    QProcess m_process;
    unsigned long m_window = 0;
};
