// What the Dashboard's long lists stand on: the heights of rows not made,
// which must be the heights their rows have once made, or the page's length
// and the places of its rows are wrong; and a column longer than a layout
// may be, which must keep what is below its tallest item.
#include "insertion/NoteTarget.h"
#include "mainwindow/PhoneNoteRow.h"
#include "mainwindow/RecentDictationRow.h"
#include "mainwindow/RowGauge.h"
#include "mainwindow/TallColumn.h"
#include "support/Defaults.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

const QDateTime kNow(QDate(2026, 12, 9), QTime(10, 30));
// The Dashboard's list at the narrowest window and wider, and a width a hand
// resize passes through.
constexpr std::array kWidths = {300, 733, 1011, 1214};

PhoneNote note(const QString& text) { return {QUuid::createUuid(), {}, text, kNow.addSecs(-300), 4, {}, {}, {}, {}}; }

HistoryEntry dictation(const QString& text, const QString& app) {
    return {QUuid::createUuid(), kNow.addSecs(-120), app, text, {}, {}, {}};
}

class RowGaugeTest : public ::testing::TestWithParam<bool> {
protected:
    bool paper() const { return GetParam(); }

    ScopedFakePlatform platform;
    TempFolder folder;
    Defaults defaults{folder.file(QStringLiteral("defaults.json"))};
    QWidget list;
};

TEST_P(RowGaugeTest, APhoneNoteNotMadeMeasuresAsItsRowAtEveryWidthAndShape) {
    const QString sentence = QStringLiteral("Walk the dog before nine, then call the garage about the brakes. ");
    QList<PhoneNote> notes;
    notes << note(QStringLiteral("Milk."));
    notes << note(sentence.repeated(3));
    // Cut: longer than a row shows, and more lines than it shows.
    notes << note(sentence.repeated(9));
    notes << note(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine"));
    // One word wider than the row.
    notes << note(QString(700, QLatin1Char('w')));
    PhoneNote cleaned = note(QStringLiteral("Buy milk and eggs."));
    cleaned.original = sentence.repeated(12);
    cleaned.cleanedBy = QStringLiteral("Notes");
    notes << cleaned;
    const QSet<QUuid> asDictated = {cleaned.id};
    // A send that failed, with the line that says so.
    const QUuid failed = notes.at(1).id;
    PhoneNoteRow::Target target;
    target.pinnedIdentifier = NoteTarget::kNotesIdentifier;
    target.name = QStringLiteral("Notes");

    const auto make = [&](qsizetype index, QWidget* parent) {
        const PhoneNote& shown = notes.at(index);
        return new PhoneNoteRow(shown, asDictated.contains(shown.id), shown.id == failed, target, kNow, paper(),
                                defaults, {}, parent);
    };
    RowGauge::Source source;
    source.shape = [&](qsizetype index) {
        const PhoneNote& shown = notes.at(index);
        return PhoneNoteRow::shape(shown, asDictated.contains(shown.id), shown.id == failed);
    };
    source.text = [&](qsizetype index) {
        return PhoneNoteRow::preview(notes.at(index), asDictated.contains(notes.at(index).id));
    };
    source.make = make;
    RowGauge gauge(source, list);
    for (int width : kWidths)
        for (qsizetype index = 0; index < notes.size(); ++index) {
            const std::unique_ptr<PhoneNoteRow> row(make(index, &list));
            EXPECT_EQ(gauge.height(index, width), row->heightForWidth(width))
                << "note " << index << " at " << width << " px";
        }
}

TEST_P(RowGaugeTest, ADictationNotMadeMeasuresAsItsRowAtEveryWidthAndShape) {
    QList<HistoryEntry> entries;
    entries << dictation(QStringLiteral("Remember to water the plants."), QStringLiteral("Mail"));
    entries << dictation(QStringLiteral("Please move the review to Thursday afternoon. ").repeated(6), QString());
    HistoryEntry translated = dictation(QStringLiteral("Nos vemos el jueves a las tres."), QStringLiteral("Mail"));
    translated.original = QStringLiteral("See you Thursday at three.");
    translated.translatedTo = QStringLiteral("es");
    entries << translated;

    const auto make = [&](qsizetype index, QWidget* parent) {
        return new RecentDictationRow(entries.at(index), false, false, kNow, paper(), defaults, {}, parent);
    };
    RowGauge::Source source;
    source.shape = [&](qsizetype index) { return RecentDictationRow::shape(entries.at(index)); };
    source.text = [&](qsizetype index) { return RecentDictationRow::shownText(entries.at(index), false); };
    source.make = make;
    RowGauge gauge(source, list);
    for (int width : kWidths)
        for (qsizetype index = 0; index < entries.size(); ++index) {
            const std::unique_ptr<RecentDictationRow> row(make(index, &list));
            EXPECT_EQ(gauge.height(index, width), row->heightForWidth(width))
                << "dictation " << index << " at " << width << " px";
        }
}

INSTANTIATE_TEST_SUITE_P(Cards, RowGaugeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& paper) { return paper.param ? "Paper" : "Plain"; });

// A widget as tall as it is told to be at any width.
class Tall : public QWidget {
public:
    explicit Tall(int height) : m_height(height) {}
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return m_height; }

private:
    int m_height;
};

TEST(TallColumnTest, AnItemTallerThanALayoutHoldsKeepsWhatIsBelowIt) {
    // Five thousand short notes are taller than this; a layout stops at 524,287 px.
    constexpr int kTall = 900'000;
    TallColumn column(QMargins(5, 6, 7, 8));
    auto* above = new QLabel(QStringLiteral("Good morning"));
    auto* tall = new Tall(kTall);
    auto* below = new QLabel(QStringLiteral("RECENT DICTATIONS"));
    column.insert(above, 0);
    column.insert(below, 22);
    column.insert(tall, 10, column.indexOf(below));
    const int height = column.heightForWidth(400);
    EXPECT_EQ(height, 6 + above->sizeHint().height() + 10 + kTall + 22 + below->sizeHint().height() + 8);
    column.resize(400, height);
    column.show();
    EXPECT_EQ(tall->geometry(), QRect(5, 6 + above->sizeHint().height() + 10, 400 - 12, kTall));
    EXPECT_EQ(below->y(), tall->geometry().bottom() + 1 + 22);

    // A hidden item takes no place, and one that goes leaves none.
    tall->hide();
    column.resize(400, column.heightForWidth(400));
    EXPECT_EQ(below->y(), 6 + above->sizeHint().height() + 22);
    delete above;
    column.resize(400, column.heightForWidth(400) + 1);
    EXPECT_EQ(below->y(), 6);
}

} // namespace
