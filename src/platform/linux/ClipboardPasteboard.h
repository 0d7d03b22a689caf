#pragma once

#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QMimeData;

// The clipboard, or the PRIMARY selection, through QClipboard. The program
// serves its own data, so the event loop must keep running while it owns the
// selection. Another application's data is read over an X connection of its
// own with deadlines (QClipboard would wait five seconds for each format of an
// owner that never answers), so a hung owner costs a bounded wait. Every write
// is checked on that connection to really hold the selection: one that a newer
// copy by another application got in ahead of is made again until Qt has
// caught up with that copy, for at most `kClaimWait`. GUI thread only.
class ClipboardPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    // An owner that has not answered for this long is taken to be hung: what
    // it has not given by then is left out of the snapshot.
    static constexpr std::chrono::milliseconds kOwnerAnswerWait{500};
    // The longest one snapshot of another application's clipboard takes.
    static constexpr std::chrono::milliseconds kSnapshotBudget{2000};
    // How long a write that did not get the selection is made again, and how often.
    static constexpr std::chrono::milliseconds kClaimWait{1000};
    static constexpr std::chrono::milliseconds kClaimRetryEvery{20};

    // `mode` is QClipboard::Clipboard or QClipboard::Selection (PRIMARY).
    explicit ClipboardPasteboard(QClipboard::Mode mode);
    ~ClipboardPasteboard() override;

    qint64 changeCount() override;
    // Every format another application's clipboard gives within the waits
    // above; nothing when its owner does not answer.
    Snapshot snapshot() override;
    void clear() override;
    void restore(const Snapshot& items) override;
    void writeText(const QString& text, bool transient) override;
    void whenFetched(std::function<void()> done) override;
    void whenTaken(std::function<void(bool taken)> done) override;

private:
    class SelectionReader;

    // Where the current write stands on the selection.
    enum class Claim { Idle, Held, Retrying, Lost };

    void onChanged();
    void onFetched(QMimeData* data);
    // What the data this object puts on the clipboard calls when a target fetches it.
    std::function<void(QMimeData*)> fetchWatch();
    // Writes what `make` builds, again on each retry (Qt drops the data of a
    // write that it replaces).
    void take(std::function<QMimeData*()> make);
    // Puts a fresh copy of the current write on the selection; whether the program holds it now.
    bool claim();
    void claimAgain();
    void endClaim(bool taken);
    bool holdsSelection();
    SelectionReader& reader();
    bool stillOurs() const;
    Snapshot snapshotOfQtData() const;

    const QClipboard::Mode m_mode;
    qint64 m_count = 0;
    bool m_writing = false;
    bool m_fetched = false;
    QPointer<QMimeData> m_ours;
    QList<std::function<void()>> m_waiting;
    std::function<QMimeData*()> m_make;
    Claim m_claim = Claim::Idle;
    // The other application's window that held the selection when a claim failed.
    unsigned long m_rival = 0;
    std::chrono::steady_clock::time_point m_claimEnd;
    QTimer m_claimRetry;
    QList<std::function<void(bool)>> m_takenWaiting;
    // Opened on the first write or snapshot.
    std::unique_ptr<SelectionReader> m_reader;
};
