#include "dictation/ProgramAudio.h"

#include "support/Paths.h"

#include <QCoreApplication>

ProgramAudio::ProgramAudio()
    : m_audio(nullptr, nullptr, Paths::engineFolder() + QStringLiteral("/ducked-volume.json"), &m_worker) {
    m_worker.setMaxThreadCount(1);
    // The one thread stays: a take's start does not wait for a new one.
    m_worker.setExpiryTimeout(-1);
    if (QCoreApplication* app = QCoreApplication::instance())
        m_restoreAtQuit = QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { m_audio.restore(); });
}

ProgramAudio::~ProgramAudio() {
    QObject::disconnect(m_restoreAtQuit);
    m_audio.finishPending();
}
