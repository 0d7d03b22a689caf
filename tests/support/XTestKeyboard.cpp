/*
 * Posts fake key events through the XTest extension on a display connection of its own. Events
 * come either from the server's XTest device or, via `XTestFakeDeviceKeyEvent`, from the first
 * slave keyboard whose name lacks "XTEST". Keysym names are turned into key codes with the
 * server's current keymap, and every event is followed by `XSync`, so it has reached the server
 * when the call returns. The class also reads Num Lock from the XKB state. It probes whether
 * another client holds a Control-Alt combination by trying the grab itself and catching the X
 * error in a file-wide flag.
 */
#include "support/XTestKeyboard.h"

#include <QtTest/QTest>

#include <cstring>
#include <iterator>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

struct XTestKeyboard::Connection {
    Display* display = nullptr;
    // The keyboard the keys come from; none for the XTest device.
    XDevice* device = nullptr;
    // Starts true so the XTest mode counts as found; only the Keyboard mode can set it false.
    bool found = true;
};

namespace {

// The keyboard attached to the core one that is not the server's XTest
// keyboard: the device a user types on.
XDevice* userKeyboard(Display* display) {
    // Returns null when no such keyboard exists or it cannot be opened. The name match is
    // case-sensitive.
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    XDevice* opened = nullptr;
    for (int i = 0; i < count && !opened; ++i) {
        if (devices[i].use == XISlaveKeyboard && !std::strstr(devices[i].name, "XTEST"))
            opened = XOpenDevice(display, XID(devices[i].deviceid));
    }
    XIFreeDeviceInfo(devices);
    return opened;
}

} // namespace

// When the display fails to open, no keyboard is searched and `found` stays true. `isOpen()` still
// reports false through the display check.
XTestKeyboard::XTestKeyboard(Device device) : m_connection(std::make_unique<Connection>()) {
    m_connection->display = XOpenDisplay(nullptr);
    if (m_connection->display && device == Device::Keyboard) {
        m_connection->device = userKeyboard(m_connection->display);
        m_connection->found = m_connection->device != nullptr;
    }
}

// The device belongs to the connection, so it is closed before the display.
XTestKeyboard::~XTestKeyboard() {
    if (m_connection->device)
        XCloseDevice(m_connection->display, m_connection->device);
    if (m_connection->display)
        XCloseDisplay(m_connection->display);
}

bool XTestKeyboard::isOpen() const { return m_connection->display != nullptr && m_connection->found; }

// An unknown keysym name yields NoSymbol, which maps to key code 0.
unsigned int XTestKeyboard::keyCode(const char* keysym) const {
    return XKeysymToKeycode(m_connection->display, XStringToKeysym(keysym));
}

void XTestKeyboard::post(const char* keysym, bool down) {
    Display* display = m_connection->display;
    if (m_connection->device)
        XTestFakeDeviceKeyEvent(display, m_connection->device, keyCode(keysym), down, nullptr, 0, CurrentTime);
    else
        XTestFakeKeyEvent(display, keyCode(keysym), down, CurrentTime);
    // Flushes and waits, so the next step of a test sees the key already delivered.
    XSync(display, False);
}

void XTestKeyboard::press(const char* keysym) { post(keysym, true); }

void XTestKeyboard::release(const char* keysym) { post(keysym, false); }

void XTestKeyboard::tap(const char* keysym) {
    press(keysym);
    release(keysym);
}

// For example, {"Control_L","Alt_L","d"} presses Control, Alt, d and releases d, Alt, Control.
// With a zero or negative `held`, no event loop runs in between.
void XTestKeyboard::chord(std::initializer_list<const char*> keysyms, std::chrono::milliseconds held) {
    for (const char* keysym : keysyms)
        press(keysym);
    if (held.count() > 0)
        QTest::qWait(int(held.count()));
    for (auto keysym = std::rbegin(keysyms); keysym != std::rend(keysyms); ++keysym)
        release(*keysym);
}

// A failed XKB query reads as Num Lock off.
bool XTestKeyboard::numLockOn() const {
    XkbStateRec state;
    if (XkbGetState(m_connection->display, XkbUseCoreKbd, &state) != Success)
        return false;
    // Num Lock locks Mod2 on the usual keymaps.
    return state.locked_mods & Mod2Mask;
}

namespace {
// Shared by every instance. It is set by any X error that arrives while `noteError` is installed.
bool grabFailed = false;
int noteError(Display*, XErrorEvent*) {
    grabFailed = true;
    return 0;
}
} // namespace

void XTestKeyboard::ungrabControlAlt(const char* keysym) {
    Display* display = m_connection->display;
    XUngrabKey(display, int(keyCode(keysym)), ControlMask | Mod1Mask, DefaultRootWindow(display));
    XSync(display, False);
}

// A refused grab means someone else holds the combination. A grab that took is released at once,
// so the probe leaves nothing behind.
bool XTestKeyboard::controlAltHeld(const char* keysym) {
    if (!grabControlAlt(keysym))
        return true;
    ungrabControlAlt(keysym);
    return false;
}

bool XTestKeyboard::grabControlAlt(const char* keysym) {
    Display* display = m_connection->display;
    // Drains earlier requests first, so their errors are not counted against this grab.
    XSync(display, False);
    grabFailed = false;
    XErrorHandler previous = XSetErrorHandler(noteError);
    XGrabKey(display, int(keyCode(keysym)), ControlMask | Mod1Mask, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
    // Makes a BadAccess from `XGrabKey` arrive while `noteError` is still the handler.
    XSync(display, False);
    XSetErrorHandler(previous);
    return !grabFailed;
}
