#pragma once

#include "cleanup/DictationMode.h"
#include "looks/Alert.h"
#include "phonelink/FrameReader.h"
#include "phonelink/InboxSaves.h"
#include "phonelink/PhoneNote.h"
#include "phonelink/PhoneNotesInbox.h"
#include "support/StoreFile.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

class CleanupEngine;
class Defaults;
class ModeStore;

// The notes that came from the companion phone app, newest batch first, kept in
// the inbox file. A batch from a phone the user has not trusted waits for a
// question; accepted notes are then rewritten in the phone-note dictation mode,
// the phone's own text kept beside the rewrite. What the inbox takes is
// bounded in notes and in bytes of text, far above any real use: a batch of
// more than a batch may bring, or one that would take the inbox past what it
// holds, is taken whole or not at all, and the notes held are never dropped
// for it; the user is told once, with the numbers, until notes are removed.
// The ids held are kept in a set beside the notes, so a batch is checked for
// notes already there without going through the inbox. The file is written
// off the GUI thread (InboxSaves); the rewrites of a clean-up pass are written
// together. GUI thread only.
//
// One question is open at a time, and the batch it is about stays as it is
// until the user answers: an answer applies to that batch and its phone
// alone. Batches that come meanwhile wait in line, one for each sender (the
// address a batch came from): a sender's newer batch takes the place of its
// older one in the line, so a host that keeps sending holds one place and the
// user's own phone is asked about in its turn. The line is bounded in batches
// and in bytes of text; past its bytes the largest waiting batch goes.
//
// Every phone batch is answered exactly once, through its own reply: once its
// notes are in the file (Accepted), when the user discards it, or with no
// receipt at all (Dropped, NotKept) when its notes are not kept: a newer
// batch of its sender took its place in the line, the line had no room for
// it, the question went away unanswered, the inbox had no room for it, or its
// file could not be written. A batch not kept leaves the inbox as the file
// holds it, so the phone, which still holds its notes, sends them again and
// they are taken then.
class PhoneInbox : public PhoneNotesInbox {
    Q_OBJECT
public:
    // The trust list: device ids of the user's phones.
    static inline const QString kKnownPhonesKey = QStringLiteral("knownPhones");
    // The id of the mode that polishes phone notes; "notes" when absent.
    static inline const QString kPhoneNoteModeKey = QStringLiteral("phoneNoteMode");
    static inline const QString kFileName = QStringLiteral("phone-inbox.json");
    static inline const QString kPathVariable = QStringLiteral("QV_PHONE_INBOX");
    // The window is brought forward at most once in this time, however many batches come.
    static constexpr std::chrono::seconds kRaiseQuiet{10};
    // The most notes one batch may bring, and the most the inbox holds.
    static constexpr qsizetype kMaxBatchNotes = 5'000;
    static constexpr qsizetype kMaxNotes = 100'000;
    // The most bytes of text (PhoneNote::bytes) one batch may bring: all a
    // frame can carry, every byte of it a character; and the most the inbox
    // holds, rewrites and the phone's own texts beside them included.
    static constexpr qsizetype kMaxBatchBytes = qsizetype(sizeof(QChar)) * FrameReader::kMaxLength;
    static constexpr qsizetype kMaxHeldBytes = qsizetype(32) * 1024 * 1024;
    // Notes longer than this, in UTF-16 units, are kept as the phone sent them:
    // the clean-up pass leaves them alone.
    static constexpr qsizetype kMaxPolishedLength = 50'000;
    // The batches that may wait for their question besides the one asked
    // about, and the bytes of text they may hold: two of the largest batches.
    static constexpr qsizetype kMaxWaitingBatches = 32;
    static constexpr qsizetype kMaxWaitingBytes = 2 * kMaxBatchBytes;

    // Where a batch came from. A document the user opened keeps the old rule: its
    // first new note decides, and a note without a device id is taken at once.
    enum class Source { Phone, Document };

    struct Resolution {
        // Dropped: its question went unanswered, a newer batch of its sender
        // took its place in the line, or the line had no room for it.
        // NotKept: the inbox had no room for it or its file could not be
        // written.
        enum class Kind { Accepted, Discarded, Dropped, NotKept };
        Kind kind = Kind::Accepted;
        // The notes stored; 0 unless accepted.
        int imported = 0;
    };
    using Reply = std::function<void(Resolution)>;

    // A batch waiting for the user's answer. `deviceID` is set only when every
    // new note of the batch names that same phone; only then can it be
    // remembered. `opening` is the opening of its first note as the question
    // shows it (PairingQuestion::openingWords).
    struct PendingImport {
        QUuid id;
        QString device;
        std::optional<QString> deviceID;
        QList<PhoneNote> notes;
        QString opening;
    };

    // Rewrites a note's text in a mode; an empty text means no rewrite.
    using Cleaner = std::function<QFuture<QString>(const QString& text, const DictationMode& mode)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Services {
        Defaults* defaults = nullptr;
        ModeStore* modes = nullptr;
        // Asks the user; answers 0, 1, 2 for the buttons, -1 for none.
        AlertPresenter alerts;
        // By default the clean-up engine's, in the note's mode.
        Cleaner clean;
        Clock clock;
        // Opens the main window at the Dashboard.
        std::function<void()> showDashboard;
        // The most notes and bytes a batch may bring and the inbox may hold.
        qsizetype maxBatchNotes = kMaxBatchNotes;
        qsizetype maxNotes = kMaxNotes;
        qsizetype maxBatchBytes = kMaxBatchBytes;
        qsizetype maxHeldBytes = kMaxHeldBytes;
        // The batches and bytes that may wait for their question.
        qsizetype maxWaitingBatches = kMaxWaitingBatches;
        qsizetype maxWaitingBytes = kMaxWaitingBytes;

        // The running program's: `defaults` and `modes` (both must outlive
        // the inbox), message boxes, the cleanup engine, the main window.
        static Services standard(Defaults& defaults, ModeStore& modes);
    };

    // The inbox file: "QV_PHONE_INBOX" when set and not empty, else
    // "phone-inbox.json" in the engine folder.
    static QString standardFilePath();

    // An inbox over `filePath`, loaded at once. A file that does not decode leaves
    // the inbox empty and is moved aside before the first save. `cleanup` must
    // outlive the inbox.
    PhoneInbox(const QString& filePath, CleanupEngine& cleanup, Services services, QObject* parent = nullptr);
    // Writes what is not yet in the file.
    ~PhoneInbox() override;

    QList<PhoneNote> notes() const override { return m_notes; }
    int justArrived() const override { return m_justArrived; }
    void setJustArrived(int count) override;
    void remove(const PhoneNote& note) override;
    void clear() override;

    // Takes a batch from `sender` (the address it came from; batches of one
    // sender take each other's place while they wait). `reply` is called
    // once, perhaps before this returns: with no notes imported when the
    // batch did not decode or held nothing new, else as the class comment says.
    void importNotes(const QByteArray& data, Source source, Reply reply = {}, const QString& sender = {});
    // The same for a batch already decoded (PhoneNoteCodec::decode), none
    // when it did not decode.
    void importBatch(const std::optional<QList<PhoneNote>>& batch, Source source, Reply reply = {},
                     const QString& sender = {});

    // The user's answer about the batch `id` the open question is about; an
    // answer about another batch does nothing. The next waiting batch is
    // asked about after it.
    void acceptPending(const QUuid& id, bool remember);
    void rejectPending(const QUuid& id);
    // Lets the batch `id` asked about go unanswered, as at the program's
    // quit: nothing stored, no receipt, and no further question.
    void dropPending(const QUuid& id);
    // Batches waiting for their question, the one asked about not counted.
    qsizetype waitingBatches() const { return m_waiting.size(); }

    // Whether every note of `batch` names one phone on the trust list; false
    // for an empty batch.
    bool fromKnownPhone(const QList<PhoneNote>& batch) const;
    // The mode that polishes phone notes now.
    DictationMode phoneMode() const;
    QString filePath() const { return m_file.path(); }
    // The bytes of text the notes hold (PhoneNote::bytes).
    qsizetype heldBytes() const { return m_heldBytes; }
    // Waits for the write under way and writes what is not yet in the file,
    // until `deadline` at most: the program's quit. False when a write
    // outlasted it.
    bool finishWrites(InboxSaves::Clock::time_point deadline = InboxSaves::Clock::time_point::max()) {
        return m_saves.finish(deadline);
    }

signals:
    void pendingChanged();

private:
    // Why a batch is not taken.
    enum class Refusal { BatchTooLarge, NoRoom };
    // A batch from a phone not trusted, waiting for its question or asked about.
    struct Waiting {
        PendingImport batch;
        Source source = Source::Phone;
        QString sender;
        Reply reply;
        // The bytes of text its notes hold.
        qsizetype bytes = 0;
    };
    // A batch taken into the inbox whose notes are not yet known to be in the file.
    struct Keeping {
        quint64 change = 0;
        QList<QUuid> ids;
        Reply reply;
    };

    void load();
    // The notes of `batch` whose ids the inbox does not hold, each id once (its first copy).
    QList<PhoneNote> newNotes(const QList<PhoneNote>& batch) const;
    // Whether a note of `batch` is held but not yet known to be in the file.
    bool awaitsWrite(const QList<PhoneNote>& batch) const;
    // Why `batch`, of which `fresh` is new, cannot be taken; none when it can.
    std::optional<Refusal> refusalOf(const QList<PhoneNote>& batch, const QList<PhoneNote>& fresh) const;
    // Tells the user, once until notes are removed, why `batch` was not taken.
    void tellRefused(Refusal refusal, const QList<PhoneNote>& batch);
    // Takes `notes` in and writes them; `reply` once the write has ended.
    void keep(const QList<PhoneNote>& notes, Reply reply);
    // A write of the changes up to `through` ended.
    void written(quint64 through, bool saved);
    // Whether `fresh`, the new notes of a batch from `source`, may be taken
    // without a question: a phone batch all of whose notes name one trusted
    // phone; a document whose first note names a trusted phone or none.
    bool trusted(const QList<PhoneNote>& fresh, Source source) const;
    // The batch a question about `fresh`, the new notes of a batch, is about.
    PendingImport pendingOf(const QList<PhoneNote>& fresh, Source source) const;
    // Puts `waiting` in line: in its sender's place, or last; then keeps the
    // line within its bounds.
    void enqueue(Waiting waiting);
    // Drops the largest waiting batches until the line holds no more than its bytes.
    void trimWaiting();
    // Asks about the next batch in line, in a later turn of the event loop,
    // unless a question is open.
    void askSoon();
    void askNext();
    void answer(const QUuid& id, int button);
    // Takes the new notes of `waiting`, accepted by the user or from a phone
    // trusted since it came, and answers it.
    void settle(Waiting waiting);
    // The batch asked about, taken off the question; none when `id` is not it.
    std::optional<Waiting> takeAsked(const QUuid& id);
    static void resolve(const Reply& reply, Resolution resolution);
    void raiseDashboard();
    void polish(QList<QUuid> ids, qsizetype index, DictationMode mode);
    bool isKnown(const QString& deviceID) const;
    std::chrono::steady_clock::time_point now() const;

    StoreFile m_file;
    Services m_services;
    QList<PhoneNote> m_notes;
    // The ids of m_notes, and the bytes they hold.
    QSet<QUuid> m_ids;
    qsizetype m_heldBytes = 0;
    // Batches taken whose write has not ended, oldest first, and their ids.
    QList<Keeping> m_keeping;
    QSet<QUuid> m_unwritten;
    bool m_toldNoRoom = false;
    bool m_toldTooLarge = false;
    int m_justArrived = 0;
    // The batch the open question is about, none while no question is open.
    std::optional<Waiting> m_asked;
    // The batches waiting for their question, in the order their senders came,
    // and the bytes of text they hold.
    QList<Waiting> m_waiting;
    qsizetype m_waitingBytes = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastRaise;
    // Last: it writes the notes above as it ends.
    InboxSaves m_saves;
};
