// A write to the clipboard or the PRIMARY selection made the instant after
// another application copied, before Qt has handled the news of that copy:
// the X server keeps an owner that took the selection later than the time Qt
// claims it with, so the write must be made again before it is on the
// selection, and one that a still newer copy beats leaves that copy alone.
#include "platform/linux/ClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

// X11 last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool underHarness() { return !qEnvironmentVariableIsEmpty("QV_DESKTOP_HARNESS"); }

constexpr int kClaimSettledMs = 5000;

// Another application on a connection of its own, copying without serving
// its copy (nothing here asks for the data).
class OtherApplication {
public:
    OtherApplication() : m_display(XOpenDisplay(nullptr)) {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(m_display, m_window, PropertyChangeMask);
    }
    ~OtherApplication() {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    OtherApplication(const OtherApplication&) = delete;
    OtherApplication& operator=(const OtherApplication&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    Window window() const { return m_window; }

    Atom selection(QClipboard::Mode mode) {
        return mode == QClipboard::Selection ? XA_PRIMARY : XInternAtom(m_display, "CLIPBOARD", False);
    }

    // Takes the selection at a server time later than any event this
    // process has handled so far; whether the X server made it the owner.
    bool copy(QClipboard::Mode mode) {
        const Time before = serverTime();
        Time now = before;
        while (now == before)
            now = serverTime();
        XSetSelectionOwner(m_display, selection(mode), m_window, now);
        return owner(mode) == m_window;
    }

    Window owner(QClipboard::Mode mode) { return XGetSelectionOwner(m_display, selection(mode)); }

private:
    // The server's time now: the time stamp of a property change on our window.
    Time serverTime() {
        XChangeProperty(m_display, m_window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(m_display, m_window, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    Display* m_display = nullptr;
    Window m_window = 0;
};

class ClipboardClaimDesktopTest : public testing::TestWithParam<QClipboard::Mode> {
protected:
    void SetUp() override {
        if (!underHarness())
            GTEST_SKIP() << "run through scripts/run-tests.sh, which starts the desktop services";
        ASSERT_TRUE(first.isOpen() && second.isOpen());
    }

    // Whether the write was held, once the pasteboard knows.
    static std::optional<bool> taken(ClipboardPasteboard& pasteboard) {
        std::optional<bool> held;
        pasteboard.whenTaken([&held](bool taken) { held = taken; });
        if (!QTest::qWaitFor([&held] { return held.has_value(); }, kClaimSettledMs))
            return std::nullopt;
        return held;
    }

    // A write by the program before: from then on Qt claims the selection
    // at the time of the last event it handled (its first claim asks the
    // server for the time).
    static void writeEarlier(ClipboardPasteboard& pasteboard) {
        pasteboard.writeText(QStringLiteral("earlier"), false);
        ASSERT_EQ(taken(pasteboard), std::optional<bool>(true));
    }

    OtherApplication first;
    OtherApplication second;
};

TEST_P(ClipboardClaimDesktopTest, AWriteRightAfterAnotherApplicationsCopyEndsUpOnTheSelection) {
    const QClipboard::Mode mode = GetParam();
    ClipboardPasteboard pasteboard(mode);
    ASSERT_NO_FATAL_FAILURE(writeEarlier(pasteboard));
    ASSERT_TRUE(first.copy(mode));
    const qint64 before = pasteboard.changeCount();
    pasteboard.writeText(QStringLiteral("dictated"), true);

    EXPECT_EQ(taken(pasteboard), std::optional<bool>(true));
    EXPECT_NE(first.owner(mode), first.window());
    EXPECT_EQ(QGuiApplication::clipboard()->text(mode), QStringLiteral("dictated"));
    // One write, one change, however often it had to be made.
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
}

TEST_P(ClipboardClaimDesktopTest, ACopyNewerThanAWriteBeingMadeAgainStaysAndTheWriteIsReportedLost) {
    const QClipboard::Mode mode = GetParam();
    ClipboardPasteboard pasteboard(mode);
    ASSERT_NO_FATAL_FAILURE(writeEarlier(pasteboard));
    ASSERT_TRUE(first.copy(mode));
    pasteboard.writeText(QStringLiteral("dictated"), true);
    const qint64 written = pasteboard.changeCount();
    ASSERT_TRUE(second.copy(mode));

    EXPECT_EQ(taken(pasteboard), std::optional<bool>(false));
    EXPECT_EQ(second.owner(mode), second.window());
    EXPECT_NE(pasteboard.changeCount(), written);
}

INSTANTIATE_TEST_SUITE_P(ClipboardAndPrimary, ClipboardClaimDesktopTest,
                         testing::Values(QClipboard::Clipboard, QClipboard::Selection),
                         [](const testing::TestParamInfo<QClipboard::Mode>& info) {
                             return info.param == QClipboard::Selection ? std::string("Primary")
                                                                        : std::string("Clipboard");
                         });

} // namespace
