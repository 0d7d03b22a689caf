#pragma once

// Types keys into the X display through XTest, over a connection of its own,
// the way a user at the keyboard would. Only for desktop tests.
#include <QString>

#include <chrono>
#include <initializer_list>
#include <memory>

class XTestKeyboard {
public:
    // Where the keys come from. The program posts its own keystrokes on the
    // server's XTest device; a user's keyboard is another device, whose keys
    // the server keeps apart from those (Xvfb has one, its own keyboard).
    enum class Device { XTest, Keyboard };

    explicit XTestKeyboard(Device device = Device::XTest);
    ~XTestKeyboard();
    // Whether the display is open and the device found.
    bool isOpen() const;

    // Presses or releases the key of an X keysym name ("Control_L", "d", "Num_Lock").
    void press(const char* keysym);
    void release(const char* keysym);
    void tap(const char* keysym);
    // Presses `keysyms` in order, holds them for `held` while the event loop
    // runs, and lets go in reverse order.
    void chord(std::initializer_list<const char*> keysyms, std::chrono::milliseconds held = {});
    // Whether Num Lock is on.
    bool numLockOn() const;
    // Grabs Control-Alt-<keysym> on the root window, as another program holding
    // the combination would; true when the grab took.
    bool grabControlAlt(const char* keysym);
    // Lets go of that grab again.
    void ungrabControlAlt(const char* keysym);
    // Whether another client holds Control-Alt-<keysym>: grabbing it fails.
    bool controlAltHeld(const char* keysym);
    // The X key code of a keysym.
    unsigned int keyCode(const char* keysym) const;

private:
    void post(const char* keysym, bool down);

    struct Connection;
    std::unique_ptr<Connection> m_connection;
};
