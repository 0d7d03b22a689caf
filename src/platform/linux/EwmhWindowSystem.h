#pragma once

#include "platform/WindowSystem.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>

#include <chrono>

// The window system on X11: focus and stacking through Qt, virtual desktops
// through the EWMH properties _NET_CURRENT_DESKTOP (root) and _NET_WM_DESKTOP
// (our window), a compositing manager by the owner of the _NET_WM_CM_S<screen>
// selection, asked again at most once per kCompositorKept. Without a display or a window manager that keeps desktops,
// every window is on the current desktop.
class EwmhWindowSystem : public WindowSystem, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // A compositing manager that starts or ends is seen within this time.
    static constexpr std::chrono::seconds kCompositorKept{1};

    EwmhWindowSystem();
    ~EwmhWindowSystem() override;

    void bringToFront(QWidget& window) override;
    bool hasFocus(const QWidget& window) override;
    bool applicationIsActive() override;
    bool isOnCurrentDesktop(const QWidget& window) override;
    void moveToCurrentDesktop(QWidget& window) override;
    void keepOnEveryDesktop(QWidget& window) override;
    bool hasCompositor() override;
    int stackingPosition(const QWidget& window) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    unsigned long m_currentDesktopAtom = 0;
    QElapsedTimer m_compositorAsked;
    bool m_compositor = false;
};
