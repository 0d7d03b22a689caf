#pragma once

// GLib headers first: they use the name "signals", which Qt defines as a macro.
#include <atspi/atspi.h>

#include "platform/Accessibility.h"
#include "platform/linux/AtspiQuestions.h"
#include "platform/linux/GObjectRef.h"

#include <QDBusConnection>
#include <QString>

#include <memory>

class AtspiTextOffsets;
class Workspace;

// A read of a text element's caret, begun with every question that does not
// depend on another's answer in flight at once on the accessibility bus: its
// state, its selections, its caret and its length. Taking it asks for the text
// slice only. A toolkit that counts offsets in code points (all but Qt) has
// them turned into UTF-16 units through its text's astral map, read when the
// read is taken: the questions asked ahead do not depend on it, and a map
// that no longer fits the text's length gives no answer. GUI thread only.
class AtspiCaretRead : public PendingCaretSlice {
public:
    // The element at `path` of the application `service` (process `pid`),
    // which is the answer only while that application is in front. For a
    // toolkit that counts code points, `codePointNode` is the same element as
    // the accessibility library knows it (a reference is taken) and `offsets`
    // keeps the maps of its large texts; both are none for one that counts
    // UTF-16 units.
    AtspiCaretRead(const QDBusConnection& bus, const QString& service, const QString& path, qint64 pid,
                   Workspace* workspace, qint64 before, qint64 after, AtspiAccessible* codePointNode = nullptr,
                   std::shared_ptr<AtspiTextOffsets> offsets = nullptr);

    std::optional<CaretSlice> take() override;

private:
    AtspiQuestions::Element m_element;
    qint64 m_pid;
    Workspace* m_workspace;
    qint64 m_before;
    qint64 m_after;
    GObjectRef<AtspiAccessible> m_codePointNode;
    std::shared_ptr<AtspiTextOffsets> m_offsets;
    AtspiQuestions::Caret m_asked;
};
