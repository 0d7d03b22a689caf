// GLib headers first: they use the name "signals", which Qt defines as a macro.
#include <atspi/atspi.h>

#include "platform/linux/AtspiCaretRead.h"

#include "platform/Workspace.h"
#include "platform/linux/AtspiReplies.h"
#include "platform/linux/AtspiTextOffsets.h"

#include <algorithm>

using AtspiQuestions::kText;

namespace {

AtspiAccessible* referenced(AtspiAccessible* node) {
    return node ? static_cast<AtspiAccessible*>(g_object_ref(node)) : nullptr;
}

} // namespace

AtspiCaretRead::AtspiCaretRead(const QDBusConnection& bus, const QString& service, const QString& path, qint64 pid,
                               Workspace* workspace, qint64 before, qint64 after, AtspiAccessible* codePointNode,
                               std::shared_ptr<AtspiTextOffsets> offsets)
    : m_element{bus, service, path}, m_pid(pid), m_workspace(workspace), m_before(before), m_after(after),
      m_codePointNode(referenced(offsets ? codePointNode : nullptr)), m_offsets(std::move(offsets)),
      m_asked(m_element) {}

std::optional<CaretSlice> AtspiCaretRead::take() {
    const std::optional<Workspace::Application> front =
        m_workspace ? m_workspace->frontmostApplication() : std::nullopt;
    if (!front || front->pid != m_pid || !AtspiReplies::hasState(m_asked.state, ATSPI_STATE_FOCUSED))
        return std::nullopt;
    const std::optional<qint64> selections = AtspiReplies::number(m_asked.selections);
    const std::optional<qint64> length = AtspiReplies::number(m_asked.length);
    if (!selections || !length)
        return std::nullopt;

    // The selection's ends in the toolkit's offsets.
    qint64 start = 0, end = 0;
    if (*selections > 0) {
        const std::optional<QList<qint64>> range = AtspiReplies::numbers(m_asked.firstSelection, 2);
        if (!range)
            return std::nullopt;
        start = std::min(range->at(0), range->at(1));
        end = std::max(range->at(0), range->at(1));
    } else {
        const std::optional<qint64> caret = AtspiReplies::number(m_asked.caret);
        if (!caret)
            return std::nullopt;
        start = end = *caret;
    }
    if (start < 0 || start > *length)
        return std::nullopt;

    std::optional<AstralMap> map;
    if (m_codePointNode) {
        const GObjectRef<AtspiText> text(atspi_accessible_get_text_iface(m_codePointNode.get()));
        if (text)
            map = m_offsets->map(m_codePointNode.get(), text.get());
        // A map of another text than the one the caret was read in.
        if (!map || map->count != *length)
            return std::nullopt;
    }
    const auto units = [&map](qint64 offset) { return map ? map->unitsBefore(offset) : offset; };

    // The units asked for around the selection's start, and the toolkit's
    // offsets of the characters that hold them.
    const qint64 at = units(start);
    const qint64 fromUnits = std::max<qint64>(0, at - m_before);
    const qint64 toUnits = std::min(units(*length), at + m_after);
    const qint64 from = map ? map->codePointAt(fromUnits).first : fromUnits;
    const qint64 to = !map ? toUnits : toUnits > fromUnits ? map->codePointAt(toUnits - 1).first + 1 : from;
    QDBusPendingCall text = m_element.ask(kText, QStringLiteral("GetText"), {int(from), int(to)});
    const std::optional<QVariant> read = AtspiReplies::value(text);
    if (!read || read->typeId() != QMetaType::QString)
        return std::nullopt;
    CaretSlice slice;
    slice.text = read->toString();
    // A slice that does not fit the map was read from a text changed since.
    if (map && slice.text.size() != units(to) - units(from))
        return std::nullopt;
    slice.start = units(from);
    // As the element's own reading gives it: a map knows no offset past its text.
    slice.selection = {at, units(map ? std::min(end, *length) : end) - at};
    return slice;
}
