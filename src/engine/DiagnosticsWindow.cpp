/*
 * Builds the microphone-test view as a window of its own, centred on the primary screen, and
 * brings it to the front when it is shown.
 */
#include "engine/DiagnosticsWindow.h"

#include "engine/DiagnosticsView.h"
#include "engine/EngineBootstrap.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace DiagnosticsWindow {

std::unique_ptr<DiagnosticsView> make(EngineBootstrap& engine, const DataProblems& problems) {
    auto window = std::make_unique<DiagnosticsView>(engine, &problems);
    window->setWindowTitle(QStringLiteral("Microphone Test"));
    // Kept off so that closing only hides the window, and the unique_ptr's owner stays its only
    // deleter.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    return window;
}

void show(DiagnosticsView& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace DiagnosticsWindow
