/*
 * Starts a terminal emulator whose shell puts its tty in raw mode without echo and then runs `cat`
 * into a file in a temporary folder, so every byte typed into the terminal ends up in that file.
 * The terminal's window is found by matching the `_NET_WM_PID` property of the root window's
 * children against the process id. The constructor keeps the window only once it is viewable and
 * the file exists. `focus()` needs that window and then waits for `FrontmostApp` to report the
 * terminal's pid. Each X step opens and closes its own display connection.
 */
#include "support/TerminalTarget.h"

#include "dictation/FrontmostApp.h"

#include <QFileInfo>
#include <QtTest/QTest>

#include <optional>

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Covers both the process start and the later wait for the window and the file.
constexpr int kStartWaitMs = 15000;
constexpr int kFocusWaitMs = 10000;
const QString kReceived = QStringLiteral("received");

// A window gone by the time the focus is asked for is a failed focus, not the
// end of the test program.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// Reads a single 32-bit CARDINAL item. Xlib hands back format-32 data as C longs, hence the cast.
// A missing property, another type, or an item count other than one gives nullopt.
std::optional<unsigned long> windowPid(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    std::optional<unsigned long> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
            == Success
        && data && items == 1 && format == 32)
        pid = *reinterpret_cast<unsigned long*>(data);
    // Xlib may allocate the buffer even when the checks above fail, so it is freed on every path.
    if (data)
        XFree(data);
    return pid;
}

// The viewable top-level window of the process `pid`; 0 while there is none.
Window viewableWindowOf(Display* display, qint64 pid) {
    // Only direct children of the root are searched, and the first viewable match wins. A failed
    // query reads the same as "no window yet".
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes{};
        if (windowPid(display, children[i]) == static_cast<unsigned long>(pid)
            && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

TerminalTarget::TerminalTarget(const QString& program) : m_program(program) {
    m_process.setProgram(program);
    // The shell's line discipline passes every byte on as it came.
    m_process.setArguments({QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("stty raw -echo; exec cat > ") + kReceived});
    m_process.setWorkingDirectory(m_folder.path());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(kStartWaitMs))
        return;
    // A connection of its own, closed before the constructor returns; `focus()` opens a new one.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    Window window = 0;
    (void)QTest::qWaitFor(
        [&] {
            // Queried again on each poll because the terminal maps its window some time after it
            // starts. The `qWaitFor` result is ignored; the file check below decides readiness.
            window = viewableWindowOf(display, m_process.processId());
            return window != 0 && QFileInfo::exists(m_folder.file(kReceived));
        },
        kStartWaitMs);
    XCloseDisplay(display);
    // A window found while `cat` never created its file leaves `m_window` at 0, so `ready()` stays
    // false.
    if (QFileInfo::exists(m_folder.file(kReceived)))
        m_window = window;
}

// Asks politely first, then kills after 3 s. The final wait reaps the process either way.
TerminalTarget::~TerminalTarget() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

bool TerminalTarget::focus() {
    if (m_window == 0)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // Errors are ignored only around these calls. `XSync` makes any error from `XSetInputFocus`
    // arrive while the handler is still installed, which is why the old handler comes back only
    // after it.
    const XErrorHandler previous = XSetErrorHandler(ignoreError);
    XSetInputFocus(display, m_window, RevertToParent, CurrentTime);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    // Success means the desktop reports the terminal as frontmost within 10 s, not merely that the
    // focus request was sent.
    return QTest::qWaitFor(
        [this] {
            const std::optional<FrontmostApp> front = FrontmostApp::current();
            return front && front->pid == pid();
        },
        kFocusWaitMs);
}

// Reads the file as it is now, so bytes still in flight in the terminal are not yet included.
QByteArray TerminalTarget::received() const { return m_folder.read(kReceived); }
