/*
 * Tests for the phone-note codec, the note-entry file builder and the note's display title.
 * Captured times and ids are parsed alone, and then as members of whole note arrays that decode
 * succeeds or fails on. Encoding is checked for sorted keys, which members it writes, a lossless
 * round trip, and byte equality with an indented array built note by note. NoteEntries::file is
 * then held to that same encoding across a run of edits.
 */
#include "phonelink/PhoneNoteCodec.h"
#include "phonelink/NoteEntries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// A note with every member decode requires (id, text, captured, seconds), which the decode rows
// vary one member at a time.
const QByteArray kValid =
    R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"hello","captured":"2025-01-31T09:15:00Z","seconds":2})";

// The valid note with `member` replaced by `json` (or removed when `json` is empty).
QByteArray withMember(const char* member, const QByteArray& json) {
    // Only kValid's single object is edited here; the caller's json is wrapped in brackets below
    // because QJsonDocument::fromJson takes only an array or object at top, so scalars such as
    // 2.75 or null need the wrapper.
    QJsonObject object = QJsonDocument::fromJson(kValid).object();
    if (json.isEmpty())
        object.remove(QLatin1String(member));
    else
        object.insert(QLatin1String(member), QJsonDocument::fromJson("[" + json + "]").array().at(0));
    // Returned as a one-note array so decode sees the same shape the inbox file has.
    return "[" + QJsonDocument(object).toJson(QJsonDocument::Compact) + "]";
}

// Each row pairs a text with the UTC instant it must parse to, or nullopt; e.g. 01:15:00-05:30
// adds 5h30 to give 06:45 UTC. The edge rows show the check applies to the UTC result:
// 22:59:59-01:00 lands on 9999-12-31T23:59:59Z and passes, while 23:59:59-01:00 would land in year
// 10000 and 0001-01-01T00:30+01:00 before year 1, so both fail.
TEST(PhoneNoteCodec, CapturedAcceptsOnlyWholeSecondsWithAnOffset) {
    struct Row {
        const char* text;
        std::optional<QDateTime> utc;
    };
    // Expected values are built in UTC so the comparison checks the moment after the offset is
    // applied.
    const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return std::optional<QDateTime>(QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()));
    };
    const Row rows[] = {
        {"2025-01-31T09:15:00Z", utc(2025, 1, 31, 9, 15, 0)},
        {"2025-01-31T09:15:00+02:00", utc(2025, 1, 31, 7, 15, 0)},
        {"2025-01-31T01:15:00-05:30", utc(2025, 1, 31, 6, 45, 0)},
        {"2024-02-29T23:59:59Z", utc(2024, 2, 29, 23, 59, 59)},
        // The offset may carry the edge of the written years beyond them.
        {"9999-12-31T23:59:59Z", utc(9999, 12, 31, 23, 59, 59)},
        {"9999-12-31T22:59:59-01:00", utc(9999, 12, 31, 23, 59, 59)},
        {"9999-12-31T23:59:59-01:00", std::nullopt},
        {"9999-12-31T23:30:00-00:30", std::nullopt},
        {"0001-01-01T00:00:00Z", utc(1, 1, 1, 0, 0, 0)},
        {"0001-01-01T00:30:00-01:00", utc(1, 1, 1, 1, 30, 0)},
        {"0001-01-01T00:30:00+01:00", std::nullopt},
        {"0000-06-01T00:00:00Z", std::nullopt},
        {"2025-01-31T09:15:00.5Z", std::nullopt},
        {"2025-01-31T09:15:00", std::nullopt},
        {"2025-01-31 09:15:00Z", std::nullopt},
        {"2025-01-31T09:15Z", std::nullopt},
        {"2025-02-30T09:15:00Z", std::nullopt},
        {"2025-01-31T24:00:00Z", std::nullopt},
        {"2025-01-31T09:15:00+24:00", std::nullopt},
        {"2025-01-31T09:15:00+0200", std::nullopt},
        {"2025-01-31t09:15:00z", std::nullopt},
        {"+2025-01-31T09:15:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<QDateTime> parsed = PhoneNoteCodec::parseCaptured(QString::fromLatin1(row.text));
        // Presence is compared first; values only when both exist, so an empty optional is never
        // dereferenced, and row.text names the failing row.
        EXPECT_EQ(parsed.has_value(), row.utc.has_value()) << row.text;
        if (parsed && row.utc) {
            EXPECT_EQ(*parsed, *row.utc) << row.text;
        }
    }
}

// Only the hyphenated 8-4-4-4-12 form passes, in upper or lower case; dropped hyphens, a non-hex G
// or an underscore for a hyphen fail.
TEST(PhoneNoteCodec, IdsAreTheHyphenatedFormInEitherCase) {
    EXPECT_TRUE(PhoneNoteCodec::parseId(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")));
    EXPECT_TRUE(PhoneNoteCodec::parseId(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")));
    EXPECT_FALSE(PhoneNoteCodec::parseId(QStringLiteral("6F9619FF8B86D011B42D00C04FC964FF")));
    EXPECT_FALSE(PhoneNoteCodec::parseId(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FG")));
    EXPECT_FALSE(PhoneNoteCodec::parseId(QStringLiteral("6F9619FF-8B86-D011-B42D_00C04FC964FF")));
}

// decode is all or nothing: one bad note or member yields nullopt for the array. Rows also pin its
// tolerances: an empty array, unknown members, a null title and fractional seconds decode, while
// seconds as text, a braced id or a non-string title do not.
TEST(PhoneNoteCodec, OneBadMemberFailsTheWholeArray) {
    struct Row {
        const char* what;
        QByteArray json;
        bool decodes;
    };
    const Row rows[] = {
        {"valid", "[" + kValid + "]", true},
        {"empty array", "[]", true},
        {"object at top", kValid, false},
        {"not JSON", "notes", false},
        {"no seconds", withMember("seconds", ""), false},
        {"seconds as text", withMember("seconds", "\"2\""), false},
        {"fractional seconds", withMember("seconds", "2.75"), true},
        {"no id", withMember("id", ""), false},
        {"braced id", withMember("id", "\"{6F9619FF-8B86-D011-B42D-00C04FC964FF}\""), false},
        {"no text", withMember("text", ""), false},
        {"no captured", withMember("captured", ""), false},
        {"captured with fraction", withMember("captured", "\"2025-01-31T09:15:00.250Z\""), false},
        {"null title", withMember("title", "null"), true},
        {"title a number", withMember("title", "3"), false},
        {"deviceID a list", withMember("deviceID", "[\"a\"]"), false},
        {"unknown member", withMember("mood", "\"calm\""), true},
        {"note not an object", "[" + kValid + ",3]", false},
        {"second note bad", "[" + kValid + "," + withMember("id", "").mid(1).chopped(1) + "]", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PhoneNoteCodec::decode(row.json).has_value(), row.decodes) << row.what;
}

TEST(PhoneNoteCodec, WritesSortedKeysAndReadsBackWhatItWrote) {
    // full sets every field, with a slash, quotes, a newline, an accented letter and an emoji in
    // its strings; bare sets only id, text and captured.
    PhoneNote full;
    full.id = QUuid::createUuid();
    full.title = QStringLiteral("a/b \"quoted\"");
    full.text = QStringLiteral("Text\nwith \u00e9 and \U0001F600");
    full.captured = QDateTime(QDate(2025, 1, 31), QTime(9, 15, 0), QTimeZone::utc());
    full.seconds = 12.25;
    full.device = QStringLiteral("Pixel");
    full.deviceID = QStringLiteral("dev-1");
    full.original = QStringLiteral("text with e");
    full.cleanedBy = QStringLiteral("Notes");
    PhoneNote bare;
    bare.id = QUuid::createUuid();
    bare.text = QStringLiteral("plain");
    bare.captured = QDateTime(QDate(2024, 12, 1), QTime(0, 0, 1), QTimeZone::utc());

    const QByteArray written = PhoneNoteCodec::encode({full, bare});
    const QString text = QString::fromUtf8(written);
    const QStringList order = {"captured", "cleanedBy", "device", "deviceID", "id",
                               "original", "seconds",   "text",   "title"};
    // Each key is searched from just past the previous match, so all nine must occur in this
    // order; `at - 1` lets the first key sit at offset 0, and -1 (not found) fails.
    qsizetype at = 0;
    for (const QString& key : order) {
        const qsizetype next = text.indexOf(QLatin1Char('"') + key + QLatin1String("\":"), at);
        ASSERT_GT(next, at - 1) << key.toStdString();
        at = next + 1;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("\"2025-01-31T09:15:00Z\"")));
    // Ids are written uppercase without braces.
    EXPECT_TRUE(text.contains(full.id.toString(QUuid::WithoutBraces).toUpper()));
    EXPECT_TRUE(text.contains(QLatin1Char('\n'))) << "the inbox file is indented";
    const QJsonObject bareObject = QJsonDocument::fromJson(written).array().at(1).toObject();
    // keys() is sorted regardless, so this checks presence: unset optional members are omitted,
    // while seconds is written even when left at its default.
    EXPECT_EQ(bareObject.keys(), (QStringList{"captured", "id", "seconds", "text"}));

    const std::optional<QList<PhoneNote>> read = PhoneNoteCodec::decode(written);
    ASSERT_TRUE(read);
    // The round trip must give back equal notes, absent optionals included.
    EXPECT_EQ(*read, (QList<PhoneNote>{full, bare}));

    // Put together note by note, the file is byte for byte the indented
    // document earlier versions wrote.
    const auto document = [](const QList<PhoneNote>& notes) {
        // Reference encoding: one encodeNote object per note in an indented array; encode must
        // match it byte for byte, for two, one and zero notes.
        QJsonArray array;
        for (const PhoneNote& note : notes)
            array.append(PhoneNoteCodec::encodeNote(note));
        return QJsonDocument(array).toJson(QJsonDocument::Indented);
    };
    EXPECT_EQ(written, document({full, bare}));
    EXPECT_EQ(PhoneNoteCodec::encode({bare}), document({bare}));
    EXPECT_EQ(PhoneNoteCodec::encode({}), document({}));
}

TEST(NoteEntries, EveryFileIsTheNotesAsTheyAreNow) {
    QList<PhoneNote> notes;
    for (int n = 0; n < 4; ++n) {
        PhoneNote note;
        note.id = QUuid::createUuid();
        note.text = QStringLiteral("note %1").arg(n);
        note.captured = QDateTime(QDate(2025, 1, 31), QTime(9, n, 0), QTimeZone::utc());
        notes.append(note);
    }
    // One instance serves every call below, so nothing it carries from an earlier list may show in
    // a later file.
    NoteEntries entries;
    EXPECT_EQ(entries.file(notes), PhoneNoteCodec::encode(notes));

    notes[1].text = QStringLiteral("Polished note");
    notes[2].original = QStringLiteral("note 2");
    EXPECT_EQ(entries.file(notes), PhoneNoteCodec::encode(notes)) << "a changed note is written as it is now";
    notes.removeAt(0);
    // A copy of the last note under a new id: two notes with the same text that differ only by id.
    PhoneNote arrived = notes.constLast();
    arrived.id = QUuid::createUuid();
    notes.prepend(arrived);
    EXPECT_EQ(entries.file(notes), PhoneNoteCodec::encode(notes));

    // A note grows past the entries kept and shrinks back: each file is the notes as they are.
    notes[2].text = QString(NoteEntries::kLongestKept, QLatin1Char('l'));
    EXPECT_EQ(entries.file(notes), PhoneNoteCodec::encode(notes));
    // Same id and length as the previous text but different characters, so the file must follow
    // the content, not its size.
    notes[2].text = QString(NoteEntries::kLongestKept, QLatin1Char('m'));
    EXPECT_EQ(entries.file(notes), PhoneNoteCodec::encode(notes)) << "a long entry is encoded anew";
    notes[2].text = QStringLiteral("short again");
    EXPECT_EQ(entries.file(notes), PhoneNoteCodec::encode(notes));
    // An empty list must give the same bytes as encoding no notes.
    EXPECT_EQ(entries.file({}), PhoneNoteCodec::encode({}));
}

// A stored title is returned untouched, even with edge spaces or as a lone newline, unless it
// holds only spaces or tabs of any width. Otherwise up to six words of the text, joined by single
// spaces, with an ellipsis when more follow.
TEST(PhoneNoteDisplayTitle, UsesTheStoredTitleUnlessItIsOnlySpaces) {
    const auto titled = [](std::optional<QString> title, QString text) {
        PhoneNote note;
        note.title = std::move(title);
        note.text = std::move(text);
        return note.displayTitle();
    };
    EXPECT_EQ(titled(QStringLiteral(" Plan "), QStringLiteral("x")), QStringLiteral(" Plan "));
    EXPECT_EQ(titled(QStringLiteral("\n"), QStringLiteral("x")), QStringLiteral("\n"));
    // Spaces of every width and tabs count as empty titles.
    EXPECT_EQ(titled(QStringLiteral(" \t\u00a0\u2003\u3000"), QStringLiteral("from text")),
              QStringLiteral("from text"));
    // Exactly six words: no ellipsis; the seven-word case below cuts to six and adds one.
    EXPECT_EQ(titled(std::nullopt, QStringLiteral("one two three four five six")),
              QStringLiteral("one two three four five six"));
    EXPECT_EQ(titled(std::nullopt, QStringLiteral("one two three four five six seven")),
              QStringLiteral("one two three four five six\u2026"));
    // Words split at line breaks, no-break spaces, ideographic spaces and line separators.
    EXPECT_EQ(titled(std::nullopt, QStringLiteral("  a\nb\u00a0c\u3000d\u2028e\tf\u2029g ")),
              QStringLiteral("a b c d e f\u2026"));
    // Text with no words at all falls back to "Untitled", as does an empty string.
    EXPECT_EQ(titled(std::nullopt, QStringLiteral("\n\n\u2028")), QStringLiteral("Untitled"));
    EXPECT_EQ(titled(std::nullopt, QString()), QStringLiteral("Untitled"));
}

} // namespace
