#pragma once

#include "mainwindow/MainWindowView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMouseEvent>

#include <chrono>
#include <optional>

// Opens a page of the main window as a user does, with a click on its row in
// the sidebar, and times the click to the page's first painted frame. GUI thread.
namespace SidebarOpen {

// A press and release of the left button at `at`, as a click delivers them.
inline void click(QWidget* target, QPoint at) {
    const QPointF global = target->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

// Notes the first paint of anything inside the page on screen.
class PagePaint : public QObject {
public:
    explicit PagePaint(MainWindowView& view) : m_view(view) {}
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || painted || !m_view.page())
            return false;
        for (QObject* at = watched; at; at = at->parent())
            if (at == m_view.page()) {
                painted = true;
                break;
            }
        return false;
    }

private:
    MainWindowView& m_view;
};

// Clicks `pane`'s row and turns the event loop until the page it opens has
// painted, for at most `wait`: the time from the click to that paint, or none
// when no paint came.
inline std::optional<std::chrono::nanoseconds> toFirstFrame(MainWindowView& view, MainWindowPane pane,
                                                            std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    QListWidget* sidebar = view.sidebar();
    const int row = int(view.sidebarPanes().indexOf(pane));
    const QRect place = sidebar->visualItemRect(sidebar->item(row));
    PagePaint watch(view);
    qApp->installEventFilter(&watch);
    QElapsedTimer clock;
    clock.start();
    click(sidebar->viewport(), place.center());
    while (!watch.painted && clock.elapsed() < wait.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const std::chrono::nanoseconds took{clock.nsecsElapsed()};
    qApp->removeEventFilter(&watch);
    if (!watch.painted)
        return std::nullopt;
    return took;
}

} // namespace SidebarOpen
