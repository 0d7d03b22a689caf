#pragma once

#include "support/TempFolder.h"

#include <QProcessEnvironment>
#include <QString>

#include <chrono>

// The test engine's speech server with slow transcriptions, as a long take on
// a slow machine: a Python start-up module, put on the path of the engine's
// interpreter through the program's environment, makes every transcription of
// more than a second of audio wait for `stall` (by default ten minutes: one
// that never ends, for a test) before it is made, after it has added a line to
// a file of marks. Shorter ones (the server's warm-up) are answered as usual.
// The server itself is the real one.
class StalledTranscriptions {
public:
    explicit StalledTranscriptions(std::chrono::milliseconds stall = std::chrono::minutes(10)) : m_stall(stall) {
        m_folder.write(QStringLiteral("sitecustomize.py"), R"(
import os
import time

try:
    from mlx_audio.stt.models.parakeet import parakeet as _recogniser
except ImportError:  # an interpreter without the engine's packages
    _recogniser = None

# A WAV header and one second of 16 kHz 16-bit audio.
_ONE_SECOND_BYTES = 44 + 2 * 16000

if _recogniser is not None:
    _transcribe = _recogniser.ParakeetTDT.generate

    def _stalled(self, audio, **options):
        # The server hands the take's bytes over; a test may give a path.
        size = len(audio) if isinstance(audio, (bytes, bytearray, memoryview)) else os.path.getsize(audio)
        if size > _ONE_SECOND_BYTES:
            with open(os.environ["QV_TEST_STALLED_MARKS"], "a") as marks:
                marks.write("stalled\n")
            time.sleep(float(os.environ["QV_TEST_STALL_SECONDS"]))
        return _transcribe(self, audio, **options)

    _recogniser.ParakeetTDT.generate = _stalled
)");
    }

    // `environment` with the module on the interpreter's path.
    QProcessEnvironment applyTo(QProcessEnvironment environment) const {
        environment.insert(QStringLiteral("PYTHONPATH"), m_folder.path());
        environment.insert(QStringLiteral("QV_TEST_STALLED_MARKS"), marksPath());
        environment.insert(QStringLiteral("QV_TEST_STALL_SECONDS"),
                           QString::number(std::chrono::duration<double>(m_stall).count()));
        return environment;
    }

    // How many transcriptions have begun to stall.
    qsizetype stalled() const { return m_folder.read(kMarks).count('\n'); }

private:
    static inline const QString kMarks = QStringLiteral("marks");
    QString marksPath() const { return m_folder.file(kMarks); }

    std::chrono::milliseconds m_stall;
    TempFolder m_folder;
};
