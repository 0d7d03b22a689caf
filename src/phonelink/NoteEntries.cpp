#include "phonelink/NoteEntries.h"

#include "phonelink/PhoneNoteCodec.h"

#include <QSet>

QByteArray NoteEntries::file(const QList<PhoneNote>& notes) {
    // The table is mended in place: a note that came or changed is encoded,
    // the others are only looked up.
    QList<QByteArray> entries;
    entries.reserve(notes.size());
    for (const PhoneNote& note : notes) {
        const auto written = m_entries.find(note.id);
        if (written != m_entries.end() && written->note == note) {
            entries.append(written->bytes);
            continue;
        }
        QByteArray bytes = PhoneNoteCodec::encodeEntry(note);
        if (bytes.size() > kLongestKept) {
            if (written != m_entries.end())
                m_entries.erase(written);
        } else if (written != m_entries.end()) {
            *written = Entry{note, bytes};
        } else {
            m_entries.insert(note.id, Entry{note, bytes});
        }
        entries.append(std::move(bytes));
    }
    // More entries than notes: some notes went, and their entries go too.
    if (m_entries.size() > notes.size()) {
        QSet<QUuid> held;
        held.reserve(notes.size());
        for (const PhoneNote& note : notes)
            held.insert(note.id);
        m_entries.removeIf([&held](const auto& entry) { return !held.contains(entry.key()); });
    }
    return PhoneNoteCodec::joinEntries(entries);
}
