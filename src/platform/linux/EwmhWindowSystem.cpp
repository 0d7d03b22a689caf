/*
 * Answers window-system questions on X11 for the program's own top-level widgets. Raising, focus
 * and activation go through Qt; desktop membership, stickiness, compositing and stacking order are
 * read from, or sent to, the window manager through EWMH root properties and client messages. The
 * constructor interns _NET_CURRENT_DESKTOP once and installs the object as a native event filter,
 * so property changes on that atom become currentDesktopChanged signals until the destructor
 * removes it. The compositor answer is kept in two members and refreshed at most once per
 * kCompositorKept. Each method that needs a display gives a neutral answer when none is open.
 */
#include "platform/linux/EwmhWindowSystem.h"

#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Property.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <optional>

#include <xcb/xcb.h>

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// "On every desktop" in _NET_WM_DESKTOP.
constexpr unsigned long kAllDesktops = 0xFFFFFFFF;

// Keeps only shown widgets that already have a QWindow, so the winId() calls in stackingPosition
// ask about native windows that exist.
QList<const QWidget*> visibleTopLevels() {
    QList<const QWidget*> windows;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowHandle())
            windows.append(widget);
    return windows;
}

} // namespace

EwmhWindowSystem::EwmhWindowSystem() {
    // Without a display the atom stays 0 and no filter is installed, so currentDesktopChanged is
    // never emitted.
    if (Display* display = X11Connection::display())
        m_currentDesktopAtom = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
    // Qt already listens to the root window's property changes.
    if (QCoreApplication::instance() && m_currentDesktopAtom != 0)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

EwmhWindowSystem::~EwmhWindowSystem() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool EwmhWindowSystem::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Returning false everywhere leaves every event to Qt; the filter only watches.
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client, so it is masked off and
    // sent and server PropertyNotify events are treated alike.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    // The window is not checked: any PropertyNotify on this atom that reaches Qt emits the signal.
    if (change->atom == m_currentDesktopAtom)
        emit currentDesktopChanged();
    return false;
}

void EwmhWindowSystem::bringToFront(QWidget& window) {
    // Shown first so that raise and activateWindow act on a mapped window.
    if (!window.isVisible())
        window.show();
    window.raise();
    window.activateWindow();
}

bool EwmhWindowSystem::hasFocus(const QWidget& window) { return window.isActiveWindow(); }

bool EwmhWindowSystem::applicationIsActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

// Any value that cannot be read makes the answer true. Example: current desktop 2; own 1 gives
// false, own 2 or 0xFFFFFFFF gives true.
bool EwmhWindowSystem::isOnCurrentDesktop(const QWidget& window) {
    Display* display = X11Connection::display();
    if (!display || !window.windowHandle())
        return true;
    const std::optional<unsigned long> current =
        X11Property::cardinal(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP");
    if (!current)
        return true;
    const std::optional<unsigned long> own = X11Property::cardinal(display, Window(window.winId()), "_NET_WM_DESKTOP");
    return !own || *own == kAllDesktops || *own == *current;
}

// Asks the window manager, not Qt, to move the window; nothing is sent when the current desktop
// cannot be read.
void EwmhWindowSystem::moveToCurrentDesktop(QWidget& window) {
    Display* display = X11Connection::display();
    if (!display || !window.windowHandle())
        return;
    const Window root = DefaultRootWindow(display);
    const std::optional<unsigned long> current = X11Property::cardinal(display, root, "_NET_CURRENT_DESKTOP");
    if (!current)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window.winId());
    event.xclient.message_type = XInternAtom(display, "_NET_WM_DESKTOP", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(*current);
    event.xclient.data.l[1] = 1; // from an application
    // Sent to the root with the substructure masks, which is where the window manager receives
    // such requests; XFlush sends it now instead of with Xlib's next buffered request.
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

void EwmhWindowSystem::keepOnEveryDesktop(QWidget& window) {
    Display* display = X11Connection::display();
    if (!display || !window.windowHandle())
        return;
    const Window root = DefaultRootWindow(display);
    auto send = [&](const char* type, long first, long second) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(window.winId());
        event.xclient.message_type = XInternAtom(display, type, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = first;
        event.xclient.data.l[1] = second;
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = 1; // from an application
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    };
    constexpr long kAddState = 1;
    // For _NET_WM_DESKTOP the second value (1) is the source indication; for _NET_WM_STATE the
    // second value is the state atom and l[3] carries the source.
    send("_NET_WM_DESKTOP", long(kAllDesktops), 1);
    send("_NET_WM_STATE", kAddState, long(XInternAtom(display, "_NET_WM_STATE_STICKY", False)));
    XFlush(display);
}

// Example: calls 300 ms apart share one answer; a call 1000 ms or more after the last query asks
// the server again.
bool EwmhWindowSystem::hasCompositor() {
    Display* display = X11Connection::display();
    if (!display)
        return false;
    // Every translucent window asks as it shows: one round trip a while does.
    if (m_compositorAsked.isValid() && m_compositorAsked.elapsed() < std::chrono::milliseconds(kCompositorKept).count())
        return m_compositor;
    // A compositing manager owns this selection for each screen it manages.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    // Screen 0, for instance, is checked through the owner of _NET_WM_CM_S0.
    m_compositor = XGetSelectionOwner(display, XInternAtom(display, name.constData(), False)) != None;
    m_compositorAsked.start();
    return m_compositor;
}

// Position 0 is the topmost of the program's own visible windows; other applications' windows in
// the list are skipped. Returns -1 for a window that is not one of them.
int EwmhWindowSystem::stackingPosition(const QWidget& window) {
    const QList<const QWidget*> ours = visibleTopLevels();
    if (!ours.contains(&window))
        return -1;
    Display* display = X11Connection::display();
    const std::optional<QList<Window>> order =
        display ? X11Property::longs(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)
                : std::nullopt;
    if (!order)
        return int(ours.indexOf(&window));
    int position = 0;
    // _NET_CLIENT_LIST_STACKING runs bottom to top, so it is walked backwards. Example: [A, ours1,
    // B, ours2] gives ours2 position 0 and ours1 position 1.
    for (auto it = order->crbegin(); it != order->crend(); ++it) {
        const auto found = std::find_if(ours.cbegin(), ours.cend(),
                                        [&](const QWidget* widget) { return Window(widget->winId()) == *it; });
        if (found == ours.cend())
            continue;
        if (*found == &window)
            return position;
        ++position;
    }
    // Reached when the window manager's list does not contain the window.
    return -1;
}
