/*
 * Quits through at most one registered QuitPreparation: quitProgram dismisses open alerts, then
 * runs the preparation or, without one, quits the application at once. A constructor registers its
 * object in the file-level pointer, and the destructor clears that pointer only while it still
 * holds this object. run keeps the first quit's deadline and ends the loop once the preparation
 * finishes or that deadline's loop bound passes.
 */
#include "app/ProgramQuit.h"

#include "looks/Alert.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

QuitPreparation* installed = nullptr;

} // namespace

void quitProgram() {
    dismissOpenAlerts();
    if (installed)
        installed->run();
    else
        QCoreApplication::quit();
}

QuitPreparation::QuitPreparation(std::function<QFuture<void>(const QuitDeadline&)> prepare, std::function<void()> end)
    : m_prepare(std::move(prepare)), m_end(std::move(end)) {
    installed = this;
}

QuitPreparation::~QuitPreparation() {
    if (installed == this)
        installed = nullptr;
}

std::function<void()> QuitPreparation::defaultEnd() {
    return [] { QCoreApplication::quit(); };
}

void QuitPreparation::run() {
    if (m_running)
        return;
    m_running = true;
    if (!m_deadline)
        m_deadline.emplace();
    // The preparation's end or the bound's, whichever comes first, ends the loop.
    const auto end = [this, ended = std::make_shared<bool>(false)] {
        // The timer and the continuation both call this; the shared flag lets only the first of
        // them through to m_end.
        if (std::exchange(*ended, true))
            return;
        m_running = false;
        m_end();
    };
    QFuture<void> prepared = m_prepare ? m_prepare(*m_deadline) : QtFuture::makeReadyFuture();
    if (prepared.isFinished()) {
        end();
        return;
    }
    // A preparation that never finishes must not keep the program.
    QTimer::singleShot(m_deadline->untilLoopEnds(), &m_context, end);
    prepared.then(&m_context, end);
}
