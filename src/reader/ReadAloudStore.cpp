/*
 * Keeps a list of pronunciation entries, each with an id, a written word, a spoken form and a
 * time. The list is loaded from read-aloud.json at construction and written back after each add or
 * remove. Every change replaces the whole list, emits entriesChanged and then saves. apply
 * rewrites text by replacing whole-word matches of each entry's word with its spoken form, longest
 * words first; writtenWord maps a spoken word back to its written form. Word patterns come from a
 * shared cache guarded by a mutex.
 */
#include "reader/ReadAloudStore.h"

#include "support/PrivateFiles.h"
#include "support/Regex.h"
#include "support/Text.h"

#include <QDir>
#include <QHash>
#include <QMutex>

#include <algorithm>

namespace {

// The whole-word pattern of a written word, compiled once per word. A word
// written with capitals ("US") matches only as written, so it leaves the
// ordinary word ("us") alone; one in lower case matches in any case.
Regex wordPattern(const QString& word) {
    // The cache is static and shared by every caller of apply, so each lookup and insert holds the
    // lock.
    static QMutex lock;
    static QHash<QString, Regex> cache;
    QMutexLocker locker(&lock);
    auto found = cache.constFind(word);
    if (found != cache.constEnd())
        return *found;
    // Past 2000 words the whole cache is emptied at once rather than one entry at a time.
    if (cache.size() > 2000)
        cache.clear();
    // "US" differs from its lower-case form, so it matches case-sensitively; "nasa" matches in any
    // case.
    const Regex::Options options = word.toLower() == word ? Regex::CaseInsensitive : Regex::Options();
    // The lookarounds only forbid a letter or digit on either side, so a word that begins or ends
    // with punctuation, such as "C++", still matches; escaping makes the word literal.
    const Regex pattern(
        QStringLiteral("(?<![\\p{L}\\p{N}])") + Regex::escape(word) + QStringLiteral("(?![\\p{L}\\p{N}])"), options);
    cache.insert(word, pattern);
    return pattern;
}

QString withoutSurroundingPunctuation(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    // Only the ends are trimmed: a word with a trailing comma and apostrophe inside keeps the
    // apostrophe, and text made only of punctuation becomes empty.
    while (start < end && text[start].isPunct())
        ++start;
    while (end > start && text[end - 1].isPunct())
        --end;
    return text.mid(start, end - start);
}

} // namespace

ReadAloudStore::ReadAloudStore(const QString& folder, Clock now, QObject* parent)
    : QObject(parent),
      m_file(QDir(folder).filePath(QStringLiteral("read-aloud.json")), QStringLiteral("pronunciation list")),
      m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {
    // The folder is made before the file is read from it.
    PrivateFiles::makeFolder(folder);
    m_entries = m_file.readList<ReadAloudEntry>();
}

void ReadAloudStore::setEntries(const QList<ReadAloudEntry>& entries) {
    m_entries = entries;
    emit entriesChanged();
}

void ReadAloudStore::add(const QString& word, const QString& sayAs) {
    const QString written = word.trimmed();
    const QString spoken = sayAs.trimmed();
    if (written.isEmpty() || spoken.isEmpty())
        return;
    QList<ReadAloudEntry> entries = m_entries;
    // An entry for the same word in any case is replaced, so adding "US" removes an existing "us".
    entries.removeIf([&](const ReadAloudEntry& e) { return e.word.compare(written, Qt::CaseInsensitive) == 0; });
    // New entries go to the front, which keeps the list newest first.
    entries.prepend({QUuid::createUuid(), written, spoken, m_now()});
    setEntries(entries);
    save();
}

void ReadAloudStore::remove(const ReadAloudEntry& entry) {
    QList<ReadAloudEntry> entries = m_entries;
    // Entries are matched by id; an unknown id leaves the list as it was but still emits and
    // saves.
    entries.removeIf([&](const ReadAloudEntry& e) { return e.id == entry.id; });
    setEntries(entries);
    save();
}

void ReadAloudStore::save() { m_file.writeList(m_entries); }

QString ReadAloudStore::apply(const QString& input, const QList<ReadAloudEntry>& entries) {
    if (entries.isEmpty())
        return input;
    QList<std::pair<qsizetype, const ReadAloudEntry*>> ordered;
    ordered.reserve(entries.size());
    for (const ReadAloudEntry& entry : entries)
        ordered.append({Text::graphemeCount(entry.word), &entry});
    // Longer words are replaced first, and ties keep list order: "New York" (8 graphemes) goes
    // before "York" (4), so "York" inside "New York" is already spoken for.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    QString text = input;
    for (const auto& [length, entry] : ordered) {
        // An empty word (only a hand-edited file holds one) would match between
        // every two non-letters.
        if (length == 0)
            continue;
        const Regex pattern = wordPattern(entry->word);
        if (!pattern.isValid())
            continue;
        const QString spoken = entry->sayAs;
        // Each entry runs over the text the earlier ones produced, so a spoken form can itself be
        // matched by a later, shorter entry.
        text = pattern.replace(text, [&](const Regex::Match&) { return spoken; });
    }
    return text;
}

std::optional<QString> ReadAloudStore::writtenWord(const QString& spoken, const QList<ReadAloudEntry>& entries) {
    const QString bare = withoutSurroundingPunctuation(spoken);
    for (const ReadAloudEntry& entry : entries) {
        // The first entry in list order wins, and spoken forms are compared in any case.
        if (entry.sayAs.compare(bare, Qt::CaseInsensitive) == 0)
            return entry.word;
    }
    return std::nullopt;
}
