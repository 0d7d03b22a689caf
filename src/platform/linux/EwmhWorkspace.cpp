/*
 * Finds which application owns the active X11 window and where that window lies on screen, and
 * marks the program's own windows as shown in or hidden from the taskbar. frontmostApplication
 * takes the active window (from _NET_ACTIVE_WINDOW or, without a window manager, the input focus
 * climbed up to a window with WM_CLASS), reads its PID, class hint and GTK application id, and
 * matches them against .desktop entries scanned once from the standard application folders to get
 * an identifier, a name and an icon. The result is reused while the same window and PID stay in
 * front. setShownInTaskbar either asks the window manager with a client message or writes
 * _NET_WM_STATE itself, depending on whether the window is mapped and a manager runs.
 */
#include "platform/linux/EwmhWorkspace.h"

#include "platform/linux/X11Connection.h"
#include "platform/linux/X11Property.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QStandardPaths>
#include <QTextStream>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A WM_CLASS hint marks a client's top-level window; both strings that XGetClassHint allocates are
// freed.
bool hasClass(Display* display, Window window) {
    XClassHint hint{};
    if (!XGetClassHint(display, window, &hint))
        return false;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return true;
}

// The top-level window that holds `window`: the nearest one with a class.
Window topLevelOf(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    // Climbs parent by parent; reaching the root, or a failed XQueryTree, gives 0.
    while (window != 0 && window != root) {
        if (hasClass(display, window))
            return window;
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            return 0;
        // The children list is not needed, but XQueryTree allocates it.
        if (children)
            XFree(children);
        window = parent;
    }
    return 0;
}

Window activeWindow(Display* display) {
    if (const Window active = X11Property::window(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW"))
        return active;
    // No window manager: the window with the input focus.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // None and PointerRoot are the special focus values that name no window.
    if (focus == None || focus == PointerRoot)
        return 0;
    return topLevelOf(display, focus);
}

// The largest image of _NET_WM_ICON (width, height, then ARGB pixels, repeated).
QIcon windowIcon(Display* display, Window window) {
    // Example: [16, 16, 256 pixels, 32, 32, 1024 pixels] has 1284 values; blocks start at 0 and
    // 258, and the 32×32 image is kept.
    const QList<unsigned long> values =
        X11Property::longs(display, window, "_NET_WM_ICON", XA_CARDINAL).value_or(QList<unsigned long>());
    const auto count = static_cast<unsigned long>(values.size());
    QImage best;
    for (unsigned long i = 0; i + 2 <= count;) {
        const unsigned long w = values[i], h = values[i + 1];
        // The walk stops at the first malformed block: a zero side, a side over 1024, or pixels
        // past the end.
        if (w == 0 || h == 0 || w > 1024 || h > 1024 || i + 2 + w * h > count)
            break;
        // Only a strictly larger area replaces the best, so of equal sizes the first wins; a null
        // image has area 0.
        if (qsizetype(w * h) > qsizetype(best.width()) * best.height()) {
            QImage image(int(w), int(h), QImage::Format_ARGB32);
            for (unsigned long p = 0; p < w * h; ++p)
                image.setPixel(int(p % w), int(p / w), uint(values[i + 2 + p]));
            best = image;
        }
        i += 2 + w * h;
    }
    return best.isNull() ? QIcon() : QIcon(QPixmap::fromImage(best));
}

// Whether an EWMH window manager runs: the root names a check window that names itself.
bool windowManagerRuns(Display* display) {
    // Both ends must agree, so a property left behind by a manager that has exited, naming a
    // window that no longer names itself, does not count.
    const Window check = X11Property::window(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK");
    return check != 0 && X11Property::window(display, check, "_NET_SUPPORTING_WM_CHECK") == check;
}

bool isMapped(Display* display, Window window) {
    XWindowAttributes attributes{};
    // IsUnviewable, mapped under an unmapped ancestor, also counts as mapped.
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsUnmapped;
}

// _NET_WM_STATE client message actions.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
// The request comes from an ordinary application.
constexpr long kSourceApplication = 1;

// Adds or removes one state in the window's own _NET_WM_STATE list.
void changeStateProperty(Display* display, Window window, Atom state, bool add) {
    // The list is rebuilt without `state`, which is appended only when adding, so it never holds
    // duplicates. Format-32 data is passed to Xlib as an array of long.
    const Atom netWmState = XInternAtom(display, "_NET_WM_STATE", False);
    QList<long> states;
    for (const unsigned long atom :
         X11Property::longs(display, window, "_NET_WM_STATE", XA_ATOM).value_or(QList<unsigned long>()))
        if (atom != state)
            states << long(atom);
    if (add)
        states << long(state);
    XChangeProperty(display, window, netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.constData()), int(states.size()));
}

// An empty name gives a null icon, so frontmostApplication falls back to the window's own icon.
QIcon entryIcon(const QString& icon) {
    if (icon.isEmpty())
        return {};
    if (QFileInfo(icon).isAbsolute())
        return QFile::exists(icon) ? QIcon(icon) : QIcon();
    return QIcon::fromTheme(icon);
}

} // namespace

// Only keys in the [Desktop Entry] group are read; a repeated key overwrites the earlier one, and
// localized keys such as Name[de] never match. Hidden=true or a missing Name gives nullopt.
std::optional<EwmhWorkspace::DesktopEntry> EwmhWorkspace::parseDesktopEntry(const QString& path, const QString& id) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    entry.id = id;
    bool inMainGroup = false;
    bool hidden = false;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // equals < 1 drops lines without '=' and lines that start with it.
        if (!inMainGroup || equals < 1 || line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.startupWMClass = value;
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            hidden = true;
    }
    if (hidden || entry.name.isEmpty())
        return std::nullopt;
    return entry;
}

QHash<QString, EwmhWorkspace::DesktopEntry> EwmhWorkspace::scanDesktopEntries() {
    QHash<QString, DesktopEntry> entries;
    // Earlier folders take precedence (the user's own entries first).
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Example: folder/kde/foo.desktop gets the id "kde-foo".
            QString id = QDir(folder).relativeFilePath(path);
            id.chop(int(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // The first file found for an id wins. A hidden or nameless file is never recorded, so
            // a later file with the same id can still fill it.
            if (entries.contains(id))
                continue;
            if (const std::optional<DesktopEntry> entry = parseDesktopEntry(path, id))
                entries.insert(id, *entry);
        }
    }
    return entries;
}

std::pair<QString, std::optional<EwmhWorkspace::DesktopEntry>>
EwmhWorkspace::identify(const QHash<QString, DesktopEntry>& entries, const QString& applicationId,
                        const QString& instance, const QString& cls) {
    // A GTK application id is the identifier even when no entry has that id.
    if (!applicationId.isEmpty()) {
        const auto it = entries.constFind(applicationId);
        return {applicationId, it == entries.cend() ? std::nullopt : std::optional<DesktopEntry>(*it)};
    }
    for (const QString& wmClass : {cls, instance}) {
        if (wmClass.isEmpty())
            continue;
        // QHash order is unspecified, so when two entries share a StartupWMClass, either may be
        // returned.
        for (const DesktopEntry& entry : entries)
            if (entry.startupWMClass.compare(wmClass, Qt::CaseInsensitive) == 0)
                return {entry.id, entry};
    }
    // An entry named after the class ("firefox.desktop" for class "Firefox").
    const QString lowered = cls.toLower();
    const auto it = entries.constFind(lowered);
    return {lowered, it == entries.cend() ? std::nullopt : std::optional<DesktopEntry>(*it)};
}

std::optional<Workspace::Application> EwmhWorkspace::frontmostApplication() {
    Display* display = X11Connection::display();
    if (!display)
        return std::nullopt;
    const Window window = activeWindow(display);
    if (window == 0)
        return std::nullopt;

    Application app;
    app.window = quint64(window);
    if (const std::optional<unsigned long> pid = X11Property::cardinal(display, window, "_NET_WM_PID"))
        app.pid = qint64(*pid);
    // The same window with the same PID returns the stored result without reading the class, the
    // id or icons again.
    if (m_last && m_last->window == window && m_last->application.pid == app.pid)
        return m_last->application;

    QString instance, cls;
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        instance = QString::fromLocal8Bit(hint.res_name);
        cls = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const QString applicationId = QString::fromUtf8(X11Property::text(display, window, "_GTK_APPLICATION_ID", utf8));

    // Scanned on the first call only; .desktop files added afterwards are not seen by this object.
    if (!m_scanned) {
        m_entries = scanDesktopEntries();
        m_scanned = true;
    }
    const auto [identifier, entry] = identify(m_entries, applicationId, instance, cls);
    app.identifier = identifier;
    // Without an entry, the name is the WM_CLASS class.
    app.name = entry ? entry->name : cls;
    app.icon = entry ? entryIcon(entry->icon) : QIcon();
    if (app.icon.isNull())
        app.icon = windowIcon(display, window);
    m_last = Known{window, app};
    return app;
}

std::optional<QRect> EwmhWorkspace::frontmostWindowFrame() {
    Display* display = X11Connection::display();
    if (!display)
        return std::nullopt;
    const Window window = activeWindow(display);
    XWindowAttributes attributes{};
    // Only a viewable window has a frame; width and height are the window's own, without any frame
    // a window manager draws around it.
    if (window == 0 || !XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The window's origin is converted to root coordinates.
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return std::nullopt;
    return QRect(x, y, attributes.width, attributes.height);
}

void EwmhWorkspace::setShownInTaskbar(QWindow& window, bool shown) {
    // Qt's own connection, so that this lands in order with Qt's requests for the window.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || !window.handle())
        return;
    const Window id = window.winId();
    const Atom skip = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
    // data.l[2] stays 0 from the zero initialization: only one state changes.
    if (isMapped(display, id) && windowManagerRuns(display)) {
        // A managed window's state belongs to the window manager: ask it.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        // Shown removes the skip-taskbar state; hidden adds it.
        event.xclient.data.l[0] = shown ? kStateRemove : kStateAdd;
        event.xclient.data.l[1] = long(skip);
        event.xclient.data.l[3] = kSourceApplication;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    } else {
        // Not shown yet (the window manager reads the list when the window maps),
        // or nobody else keeps the list.
        changeStateProperty(display, id, skip, !shown);
    }
    // Sends the request or property change now, in order with Qt's own requests on this
    // connection.
    XFlush(display);
}
