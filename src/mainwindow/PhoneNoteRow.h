#pragma once

#include "mainwindow/DashboardCard.h"
#include "mainwindow/RowAge.h"
#include "phonelink/PhoneNote.h"

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class SegmentedSwitch;

// One note from the phone on the Dashboard: its title and age, its text
// (cleaned, or as dictated), copy, dismiss, and sending it on to the chosen
// application or to Notes. Its age is told again each time it comes on screen.
// The title and the text show as much as a row holds (a note may be megabytes
// long, and a label lays its whole text out on the GUI thread); a longer text
// offers to show the whole note, and copy and send always take the whole text.
class PhoneNoteRow : public DashboardCard {
    Q_OBJECT
public:
    // What the row shows of a note's title and of its text.
    static constexpr qsizetype kTitleCharacters = 200;
    static constexpr qsizetype kTextLines = 8;
    static constexpr qsizetype kTextCharacters = 500;

    // Where notes go, as the row shows it.
    struct Target {
        std::optional<QString> pinnedIdentifier;
        std::optional<QString> name;
        std::optional<QString> lastError;
        QString notesFolder;
    };
    struct Actions {
        std::function<void(const QString& shownText)> copy;
        std::function<void()> dismiss;
        std::function<void(const QString& shownText)> send;
        std::function<void(bool asDictated)> showAsDictated;
        std::function<void()> chooseApp;
        std::function<void()> chooseFolder;
        // Shows the whole of the text the row shows part of.
        std::function<void(const QString& shownText)> showWhole;
    };

    PhoneNoteRow(const PhoneNote& note, bool asDictated, bool sendFailed, const Target& target, const QDateTime& now,
                 bool paper, Defaults& defaults, Actions actions, QWidget* parent = nullptr);

    // The text the row shows, copies and sends.
    static QString shownText(const PhoneNote& note, bool asDictated);
    // As much of it as the row holds.
    static QString preview(const PhoneNote& note, bool asDictated);
    // Rows of one shape have the same lines and buttons around their text.
    static int shape(const PhoneNote& note, bool asDictated, bool sendFailed);
    // The line shown under a note whose last send failed.
    static QString failureLine(const Target& target);

    // The note as the row shows it.
    const PhoneNote& note() const { return m_phone; }

    QLabel* title() const { return m_title; }
    QLabel* age() const { return m_ageLabel; }
    // "Show the whole note", shown only while the text is cut.
    QPushButton* wholeButton() const { return m_whole; }
    QToolButton* copyButton() const { return m_copy; }
    QToolButton* dismissButton() const { return m_dismiss; }
    // None unless the note was cleaned and keeps the phone's wording.
    SegmentedSwitch* wordingSwitch() const { return m_switch; }
    QLabel* switchNote() const { return m_note; }
    // "Choose where these go…" or "Insert into …".
    QPushButton* sendButton() const { return m_send; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* folderButton() const { return m_folder; }
    // None unless the last send of this note failed.
    QLabel* failure() const { return m_failure; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows as much of the note's text, as dictated or not, as the row holds.
    void showText(bool asDictated);

    PhoneNote m_phone;
    bool m_asDictated;
    RowAge m_age;
    QLabel* m_title;
    QLabel* m_ageLabel;
    QPushButton* m_whole;
    QToolButton* m_copy;
    QToolButton* m_dismiss;
    SegmentedSwitch* m_switch = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_send;
    QPushButton* m_change = nullptr;
    QPushButton* m_folder = nullptr;
    QLabel* m_failure = nullptr;
};
