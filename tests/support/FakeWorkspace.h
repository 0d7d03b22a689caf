#pragma once

#include "platform/Workspace.h"

#include <QHash>
#include <QWindow>

// A desktop whose frontmost application and its window's frame (none: the
// window system does not tell) tests set directly, and which keeps
// the taskbar choice made for each window.
class FakeWorkspace : public Workspace {
public:
    std::optional<Application> frontmostApplication() override { return frontmost; }
    std::optional<QRect> frontmostWindowFrame() override { return frontmostFrame; }
    void setShownInTaskbar(QWindow& window, bool shown) override { inTaskbar.insert(&window, shown); }

    std::optional<Application> frontmost;
    std::optional<QRect> frontmostFrame;
    QHash<const QWindow*, bool> inTaskbar;
};
