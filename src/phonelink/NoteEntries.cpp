#include "phonelink/NoteEntries.h"

#include "phonelink/PhoneNoteCodec.h"

#include <QSet>

QByteArray NoteEntries::file(const QList<PhoneNote>& notes) {
    // The table is mended in place: a note that came or changed is encoded,
    // the others are only looked up.
    QList<QByteArray> entries;
    entries.reserve(notes.size());
    for (const PhoneNote& note : notes) {
        auto written = m_entries.find(note.id);
        if (written == m_entries.end())
            written = m_entries.insert(note.id, Entry{note, PhoneNoteCodec::encodeEntry(note)});
        else if (written->note != note)
            *written = Entry{note, PhoneNoteCodec::encodeEntry(note)};
        entries.append(written->bytes);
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
