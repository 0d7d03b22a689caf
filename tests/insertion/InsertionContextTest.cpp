/*
 * Checks InsertionContext's adjustments to dictated text. adjust fits the first letter's case and
 * a leading blank to the text before the caret. adjustWithoutContext does the same from a
 * continuing flag when no text is known, keeping capitals for names found in a DictionaryStore.
 * trailingStripCount says how many trailing UTF-16 units to drop. Each test walks a table and
 * names the failing row.
 */
#include "insertion/InsertionContext.h"
#include "stores/DictionaryStore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// One row: the dictated text, the text before the caret, the force flag, and the expected
// insertion.
struct AdjustCase {
    const char* text;
    const char* context;
    bool force;
    const char* expected;
};

TEST(InsertionContextTest, AdjustsCaseAndBlankToTheTextBeforeTheCaret) {
    const AdjustCase cases[] = {
        {"Hello", "I said", false, " hello"},
        {"Hello", "I said ", false, "hello"},
        {"Hello", "Done.", false, " Hello"},
        {"Hello", "Done. ", false, "Hello"},
        {"Hello", "Done!\t", false, "Hello"},
        {"Hello", "and\n", true, "Hello"},
        {"Hello", "Done.", true, " hello"},
        {"NASA said", "and", false, " NASA said"},
        {"USB-C works", "and", false, " USB-C works"},
        {"A", "and", false, " a"},
        // The pronoun "I" keeps its capital where the sentence goes on; a word
        // that only begins with "I" does not.
        {"I hope you are well", "Dear Anna, ", false, "I hope you are well"},
        {"I think", "and", false, " I think"},
        {"I'm here", "and", false, " I'm here"},
        {"I’ll call", "and", false, " I’ll call"},
        {"I've seen it", "Done.", true, " I've seen it"},
        {"I'd, if asked", "Dear Anna,", false, " I'd, if asked"},
        {"I.", "and", false, " I."},
        {"It works", "Dear Anna, ", false, "it works"},
        {"Ida called", "and", false, " ida called"},
        {"Hello", "", false, "Hello"},
        {"Hello", " \t ", true, "hello"},
        {"Hello", "\n", true, "Hello"},
        {"Hello", "end\r", false, " hello"},
        {" Hello", "word", false, "  Hello"},
        {"", "word", true, ""},
        {"3 apples", "I ate", false, " 3 apples"},
        {"Élan", "with", false, " élan"},
        {"ÉCOLE", "at", false, " ÉCOLE"},
        // The character before the caret is what the reader sees, not the last code unit.
        {"Hello", "cafe\u0301", false, " hello"},
        {"Hello", "ok \U0001F44D\U0001F3FD", false, " hello"},
        {"Hello", "family \U0001F468\u200D\U0001F469\u200D\U0001F467", false, " hello"},
        {"Hello", "Wow!\u0301", false, " hello"},
    };
    // Every string is read as UTF-8, so curly apostrophes and combining marks arrive as whole
    // characters.
    for (const AdjustCase& c : cases) {
        EXPECT_EQ(InsertionContext::adjust(QString::fromUtf8(c.text), QString::fromUtf8(c.context), c.force),
                  QString::fromUtf8(c.expected))
            << "'" << c.text << "' after '" << c.context << "' force " << c.force;
    }
}

TEST(InsertionContextTest, WithoutContextConsultsTheDictionaryForNames) {
    TempFolder folder;
    DictionaryStore store(folder.path());
    struct Case {
        const char* text;
        bool continuing;
        const char* expected;
    };
    const Case withoutParis[] = {
        {"Paris", true, " paris"},
        {"I", true, " I"},
        {"I'm here", true, " I'm here"},
        {"I’d go", true, " I’d go"},
        {"I've", false, "I've"},
        {"It works", true, " it works"},
        {"Hello world", false, "Hello world"},
        {"Hello", false, "hello"},
        {"  ", true, "  "},
        {"hello", true, " hello"},
        {" Hello", true, " Hello"},
        {"NASA", true, " NASA"},
        {"Hello world", true, " hello world"},
        {"\"Quote\" me", true, " \"Quote\" me"},
    };
    for (const Case& c : withoutParis)
        EXPECT_EQ(InsertionContext::adjustWithoutContext(QString::fromUtf8(c.text), c.continuing),
                  QString::fromUtf8(c.expected))
            << c.text;

    // Once Paris and O'Neil are in the store, both keep their capitals; continuing still decides
    // only the leading blank.
    store.add(QStringLiteral("Paris"), {});
    store.add(QStringLiteral("O'Neil"), {});
    EXPECT_EQ(InsertionContext::adjustWithoutContext(QStringLiteral("Paris"), true), QStringLiteral(" Paris"));
    EXPECT_EQ(InsertionContext::adjustWithoutContext(QStringLiteral("Paris"), false), QStringLiteral("Paris"));
    EXPECT_EQ(InsertionContext::adjustWithoutContext(QStringLiteral("O'Neil said"), true),
              QStringLiteral(" O'Neil said"));
    store.setEntries({});
}

// The count is in UTF-16 units, and chopped(strip) must leave the kept text. "end. \n" drops three
// units and "end.." only its last period. After "!", only the blanks go. A final "\n" after "\r\n"
// goes, but "\r\n" itself stays. "cafe" plus a combining acute drops ". ", while a period carrying
// a combining mark is kept and only the blank after it goes.
TEST(InsertionContextTest, TheStripCountTakesOnePeriodAndTheBlanksAfterItInWholeCharacters) {
    struct Case {
        QString text;
        QString kept;
    };
    const Case cases[] = {
        {QStringLiteral("end. \n"), QStringLiteral("end")},
        {QStringLiteral("end.."), QStringLiteral("end.")},
        {QStringLiteral("end!  "), QStringLiteral("end!")},
        {QStringLiteral("end"), QStringLiteral("end")},
        {QString(), QString()},
        {QStringLiteral(". "), QString()},
        {QStringLiteral("hi \U0001F44B. \n"), QStringLiteral("hi \U0001F44B")},
        {QStringLiteral("caf\u00e9.\t "), QStringLiteral("caf\u00e9")},
        {QStringLiteral("cafe\u0301. "), QStringLiteral("cafe\u0301")},
        {QStringLiteral("end\r\n \n"), QStringLiteral("end\r\n")},
        {QStringLiteral("end.\r\n"), QStringLiteral("end.\r\n")},
        {QStringLiteral("end \r\n"), QStringLiteral("end \r\n")},
        {QStringLiteral("x.\u0301 "), QStringLiteral("x.\u0301")},
    };
    for (const Case& c : cases) {
        const int strip = InsertionContext::trailingStripCount(c.text);
        EXPECT_EQ(c.text.chopped(strip), c.kept) << c.text.toStdString();
    }
}

} // namespace
