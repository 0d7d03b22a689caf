#pragma once

#include "mainwindow/DashboardServices.h"
#include "mainwindow/LazyRows.h"
#include "mainwindow/PhoneNoteRow.h"
#include "mainwindow/RowGauge.h"
#include "stores/HistoryEntry.h"
#include "support/TurnQueue.h"

#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class HeroCard;
struct PhoneNote;
class QLabel;
class QPushButton;
class GreetingLine;
class RecentDictationRow;
class TallColumn;

// The first page of the main window: a greeting, the time-saved card, the
// notes from the phone and the recent dictations, each list only when it has
// something. Redraws at once when a store or one of its settings changes.
// Both lists make rows only on and near the screen (LazyRows), and the page
// keeps the row at the top of the screen in place while the heights of the
// others are measured. GUI thread only.
class DashboardPane : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kSpacing = 22;
    static constexpr int kPadding = 28;
    static constexpr int kGreetingSize = 27;
    static constexpr std::chrono::milliseconds kCopiedFeedback{1400};
    static constexpr std::chrono::milliseconds kArrivalBadge{6000};
    // Rows built before the page first paints (both lists together). The
    // lists make rows only on and near the screen, in passes, a turn of the
    // event loop each, that make rows or measure heights for kPass (one piece
    // at least), so that thousands of notes cost the page what is in view.
    static constexpr qsizetype kRowsAtOnce = 5;
    static constexpr std::chrono::milliseconds kPass{10};

    explicit DashboardPane(DashboardServices services, QWidget* parent = nullptr);
    ~DashboardPane() override;

    // "Good morning, Ana ☀️" and its evening and afternoon forms for `hour` (0–23).
    static QString greeting(int hour, const QString& name);
    // The greeting without its symbol: "Good morning, Ana".
    static QString greetingWords(int hour, const QString& name);
    // The sun by day, the moon by night.
    static QString greetingSymbol(int hour);

    GreetingLine* greetingLine() const { return m_greeting; }
    HeroCard* heroCard() const { return m_hero; }
    // None while the inbox is empty.
    QWidget* phoneSection() const { return m_phoneSection; }
    // None while the history is empty.
    QWidget* recentSection() const { return m_recentSection; }
    QLabel* arrivalBadge() const { return m_badge; }
    QPushButton* clearPhoneNotes() const { return m_clearPhone; }
    QPushButton* clearHistory() const { return m_clearHistory; }
    // The rows made, in order: those on and near the screen.
    QList<RecentDictationRow*> recentRows() const;
    QList<QWidget*> phoneRows() const;
    // Whether rows near the screen are still to be made or heights measured.
    bool hasWork() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The row at the top of the screen and how far above the screen's top
    // its own top is: the page keeps it there while heights around it are
    // measured, rows made and the window resized.
    struct Anchor {
        QPointer<LazyRows> list;
        QUuid key;
        int above = 0;
    };

    void refreshGreeting();
    void rebuildPhoneSection();
    // Brings the phone rows in line with the inbox after its notes changed:
    // rows of notes that went or changed go, new ones are made, the others
    // stay. Runs from the event loop, so a phone's receipt never waits for it.
    void queuePhoneUpdate();
    void updatePhoneRows();
    void rebuildRecentSection();
    // Brings the history's rows in line with its entries, as the phone's are.
    void updateRecentRows();
    LazyRows* makePhoneList(QWidget* section);
    LazyRows* makeRecentList(QWidget* section);
    PhoneNoteRow* makePhoneRow(const PhoneNote& note, QWidget* parent);
    RecentDictationRow* makeRecentRow(const HistoryEntry& entry, QWidget* parent);
    // The lists on the page, the phone's first.
    QList<LazyRows*> lists() const;
    // Makes the rows missing on screen now, within a pass; passes follow for the rest.
    void catchUp();
    // One pass from `started`: rows missing near the screen, then, when `measures`, heights.
    void pass(bool measures, std::chrono::steady_clock::time_point started);
    void queuePass();
    // The lists and the anchor follow the screen after the user scrolled.
    void followScroll();
    void noteAnchor();
    void holdAnchor();
    // Starts the badge's wait when a count shows and none runs yet.
    void watchArrivals();
    void cancelArrivalWait();
    void endArrivalBadge();
    // Runs `work` in a turn of the event loop of its own once the page has
    // painted for the first time.
    void afterFirstPaint(std::function<void()> work);
    void copy(const QString& text);
    void copyEntry(const HistoryEntry& entry, const QString& text);
    void eraseHistory();
    void send(const PhoneNote& note, const QString& text);
    bool paperTheme() const;
    // Where notes go, as the phone rows show it.
    PhoneNoteRow::Target noteTarget() const;

    DashboardServices m_services;
    TallColumn* m_column;
    GreetingLine* m_greeting;
    HeroCard* m_hero;
    QWidget* m_phoneSection = nullptr;
    QWidget* m_recentSection = nullptr;
    QLabel* m_badge = nullptr;
    QPushButton* m_clearPhone = nullptr;
    QPushButton* m_clearHistory = nullptr;
    // The notes and the dictations the lists show, in their order.
    QList<PhoneNote> m_notes;
    QList<HistoryEntry> m_entries;
    QPointer<LazyRows> m_phoneList;
    QPointer<LazyRows> m_recentList;
    std::unique_ptr<RowGauge> m_phoneGauge;
    std::unique_ptr<RowGauge> m_recentGauge;
    // What every phone row is made with, taken when its section is built.
    PhoneNoteRow::Target m_target;
    bool m_phoneUpdateQueued = false;
    bool m_painted = false;
    bool m_passQueued = false;
    bool m_passing = false;
    // When the rows asked for in this turn of the event loop began to be made.
    std::optional<std::chrono::steady_clock::time_point> m_turnStarted;
    QList<std::function<void()>> m_afterFirstPaint;
    TurnQueue m_passes;
    std::optional<Anchor> m_anchor;
    bool m_holding = false;

    std::optional<QUuid> m_copiedID;
    QSet<QUuid> m_showingSpoken;
    QSet<QUuid> m_asDictated;
    std::optional<QUuid> m_insertFailed;
    // Bumped by every new arrival count, so that an older wait does nothing.
    quint64 m_arrivalWait = 0;
    // Whether the current count's wait is running.
    bool m_arrivalWaiting = false;
};
