/*
 * Keeps notes sent from phones or found in opened documents in a JSON-backed list, and decides for
 * each batch whether to take it at once, ask the user about it, or refuse it. importBatch drops
 * notes already held and checks the batch and inbox limits. It then either calls keep for a
 * trusted source or puts the batch in a line of Waiting entries, which askNext serves one question
 * at a time. keep puts the notes at the top and registers a change with InboxSaves; written
 * answers each batch's reply once its write ends, and takes the notes back out if the write
 * failed. After a successful write, polish rewrites each batch's notes one at a time in the
 * phone-note mode, and the rewrites are flushed together when the pass ends.
 */
#include "phonelink/PhoneInbox.h"

#include "cleanup/CleanLevel.h"
#include "cleanup/CleanupEngine.h"
#include "cleanup/ModeStore.h"
#include "insertion/InsertionContext.h"
#include "phonelink/PairingQuestion.h"
#include "phonelink/PhoneNoteCodec.h"
#include "state/AppActions.h"
#include "support/Defaults.h"
#include "support/Paths.h"
#include "support/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcInbox, "quorvane.phonelink")

const QString kNotesModeId = QStringLiteral("notes");
const QString kUnnamedPhone = QStringLiteral("an iPhone");
// Button numbers as the AlertPresenter answers them (0, 1, 2, or -1 for none); answer sends 2 and
// any other number to rejectPending.
constexpr int kRememberButton = 0;
constexpr int kOnceButton = 1;
constexpr int kNoAnswer = -1;

// Every user-facing string here is translated in the "PhoneInbox" context.
QString translated(const char* text) { return QCoreApplication::translate("PhoneInbox", text); }

// The device id every one of `notes` names; none when one names none or
// another, or there are no notes.
std::optional<QString> soleDeviceID(const QList<PhoneNote>& notes) {
    // Example: device ids [P, P, P] give P; [P, Q] and [P, none] give none; a first note with no
    // id gives none without scanning the rest.
    if (notes.isEmpty() || !notes.first().deviceID)
        return std::nullopt;
    const std::optional<QString>& first = notes.first().deviceID;
    const bool same =
        std::all_of(notes.cbegin(), notes.cend(), [&first](const PhoneNote& note) { return note.deviceID == first; });
    return same ? first : std::nullopt;
}

// The bytes of text `notes` hold.
qsizetype bytesOf(const QList<PhoneNote>& notes) {
    qsizetype bytes = 0;
    for (const PhoneNote& note : notes)
        bytes += note.bytes();
    return bytes;
}

QFuture<QString> cleanWithEngine(CleanupEngine& engine, const QString& text, const DictationMode& mode) {
    // Aggressive clean-up is used only when the mode's level is Aggressive, and the engine's
    // result is reduced to its text.
    return engine.clean(text, mode.cleanLevel == CleanLevel::Aggressive, mode.instruction, mode.numberStyle, true)
        .then([](const CleanupEngine::Result& result) { return result.text; });
}

} // namespace

// `clean` is left empty, so the constructor supplies a cleaner built on the CleanupEngine it is
// given.
PhoneInbox::Services PhoneInbox::Services::standard(Defaults& defaults, ModeStore& modes) {
    return Services{&defaults,
                    &modes,
                    messageBoxPresenter(),
                    {},
                    [] { return std::chrono::steady_clock::now(); },
                    [] { openMainWindowPage(MainWindowPane::Dashboard); }};
}

QString PhoneInbox::standardFilePath() {
    // An unset or empty variable falls through to the engine folder, which is created first so the
    // inbox file can be written there.
    const QString configured = qEnvironmentVariable(kPathVariable.toUtf8().constData());
    if (!configured.isEmpty())
        return configured;
    const QString folder = Paths::engineFolder();
    PrivateFiles::makeFolder(folder);
    return QDir(folder).filePath(kFileName);
}

PhoneInbox::PhoneInbox(const QString& filePath, CleanupEngine& cleanup, Services services, QObject* parent)
    : PhoneNotesInbox(parent), m_file(filePath, QStringLiteral("phone notes")), m_services(std::move(services)),
      m_saves(m_file, [this] { return m_notes; }) {
    // Every finished write reaches written, which answers the batches whose change that write
    // covers.
    connect(&m_saves, &InboxSaves::written, this, &PhoneInbox::written);
    // Missing clean and clock services get defaults, so later code calls both without checking.
    if (!m_services.clean)
        m_services.clean = [&cleanup](const QString& text, const DictationMode& mode) {
            return cleanWithEngine(cleanup, text, mode);
        };
    if (!m_services.clock)
        m_services.clock = [] { return std::chrono::steady_clock::now(); };
    load();
}

// Waits for pending writes so that notes kept or rewritten just before destruction reach the file.
PhoneInbox::~PhoneInbox() { m_saves.finish(); }

std::chrono::steady_clock::time_point PhoneInbox::now() const { return m_services.clock(); }

void PhoneInbox::load() {
    // When readJson gives no document, the inbox stays empty and the file is not marked; only
    // content that is not a decodable array is set aside.
    const std::optional<QJsonDocument> document = m_file.readJson();
    if (!document)
        return;
    std::optional<QList<PhoneNote>> notes =
        document->isArray() ? PhoneNoteCodec::decode(document->array()) : std::nullopt;
    if (!notes) {
        qCWarning(lcInbox) << "the phone inbox file does not decode; it is kept aside at the next save";
        m_file.markUndecodable();
        return;
    }
    m_notes = std::move(*notes);
    // Rebuilds the id set and the byte total from the loaded notes; both must match m_notes for
    // the duplicate checks and the limits to hold.
    for (const PhoneNote& note : std::as_const(m_notes)) {
        m_ids.insert(note.id);
        m_heldBytes += note.bytes();
    }
}

void PhoneInbox::setJustArrived(int count) {
    // Emits only on a real change, so setting the same count again stays silent.
    if (count == m_justArrived)
        return;
    m_justArrived = count;
    emit justArrivedChanged();
}

void PhoneInbox::remove(const PhoneNote& note) {
    // Removes every held note with that id and subtracts its bytes, so m_heldBytes stays the sum
    // over m_notes.
    m_notes.removeIf([this, &note](const PhoneNote& held) {
        if (held.id != note.id)
            return false;
        m_heldBytes -= held.bytes();
        return true;
    });
    m_ids.remove(note.id);
    // Room was freed, so a later NoRoom refusal is told to the user again.
    m_toldNoRoom = false;
    m_saves.change(InboxSaves::Change::Removal);
    emit notesChanged();
}

void PhoneInbox::clear() {
    m_notes.clear();
    m_ids.clear();
    m_heldBytes = 0;
    m_toldNoRoom = false;
    m_saves.change(InboxSaves::Change::Removal);
    emit notesChanged();
}

bool PhoneInbox::isKnown(const QString& deviceID) const {
    // A missing trust list counts as empty, so no phone is known.
    return m_services.defaults->stringList(kKnownPhonesKey).value_or(QStringList()).contains(deviceID);
}

bool PhoneInbox::fromKnownPhone(const QList<PhoneNote>& batch) const {
    const std::optional<QString> deviceID = soleDeviceID(batch);
    return deviceID && isKnown(*deviceID);
}

QList<PhoneNote> PhoneInbox::newNotes(const QList<PhoneNote>& batch) const {
    // Example: with A held, the batch [A, B, B, C] gives [B, C]; `taken` drops the second B, so
    // one batch never adds an id twice.
    QSet<QUuid> taken;
    QList<PhoneNote> fresh;
    for (const PhoneNote& note : batch) {
        if (m_ids.contains(note.id) || taken.contains(note.id))
            continue;
        taken.insert(note.id);
        fresh.append(note);
    }
    return fresh;
}

bool PhoneInbox::awaitsWrite(const QList<PhoneNote>& batch) const {
    // A resend of a note whose first write is pending would pass as already held, yet a failed
    // write would remove that note again; such batches are held back.
    return !m_unwritten.isEmpty() && std::any_of(batch.cbegin(), batch.cend(), [this](const PhoneNote& note) {
        return m_unwritten.contains(note.id);
    });
}

std::optional<PhoneInbox::Refusal> PhoneInbox::refusalOf(const QList<PhoneNote>& batch,
                                                         const QList<PhoneNote>& fresh) const {
    // Batch limits apply to the whole batch as sent, duplicates included; inbox limits count only
    // the fresh notes. Example: maxNotes 100 with 98 held and 3 fresh gives 101, so NoRoom.
    if (batch.size() > m_services.maxBatchNotes || bytesOf(batch) > m_services.maxBatchBytes)
        return Refusal::BatchTooLarge;
    if (m_notes.size() + fresh.size() > m_services.maxNotes || m_heldBytes + bytesOf(fresh) > m_services.maxHeldBytes)
        return Refusal::NoRoom;
    return std::nullopt;
}

void PhoneInbox::tellRefused(Refusal refusal, const QList<PhoneNote>& batch) {
    // Counts and sizes are formatted in the default locale, with "note" or "notes" by count and
    // formattedDataSize for bytes.
    const QLocale locale;
    const auto notes = [&locale](qsizetype count) {
        return locale.toString(qlonglong(count)) + (count == 1 ? translated(" note") : translated(" notes"));
    };
    const auto size = [&locale](qsizetype bytes) { return locale.formattedDataSize(bytes); };
    qCWarning(lcInbox) << "phone batch of" << batch.size() << "notes," << bytesOf(batch)
                       << "bytes, refused:" << (refusal == Refusal::NoRoom ? "no room" : "larger than a batch may be")
                       << "- held" << m_notes.size() << "notes," << m_heldBytes << "bytes";
    // Every refusal is logged, but the alert shows once for each kind: std::exchange sets the flag
    // and returns its old value. remove and clear reset only the NoRoom flag.
    bool& told = refusal == Refusal::NoRoom ? m_toldNoRoom : m_toldTooLarge;
    if (std::exchange(told, true))
        return;
    Alert alert;
    alert.style = Alert::Style::Warning;
    if (refusal == Refusal::BatchTooLarge) {
        alert.title = translated("Notes from your phone were not taken");
        alert.text = translated("Your phone sent %1 (%2 of text) at once; the inbox takes at most %3 (%4) at a "
                                "time. Your phone keeps these notes.")
                         .arg(notes(batch.size()), size(bytesOf(batch)), notes(m_services.maxBatchNotes),
                              size(m_services.maxBatchBytes));
    } else {
        // Full when the inbox is already at its note or byte limit; otherwise it has room, just
        // not for this batch.
        const bool full = m_notes.size() >= m_services.maxNotes || m_heldBytes >= m_services.maxHeldBytes;
        alert.title = full ? translated("The phone inbox is full") : translated("New phone notes do not fit");
        alert.text = translated("It holds %1 (%2 of text) and keeps at most %3 (%4). Your phone keeps the %5 "
                                "(%6) it sent, and sends them again; remove notes from the Dashboard to make "
                                "room for them.")
                         .arg(notes(m_notes.size()), size(m_heldBytes), notes(m_services.maxNotes),
                              size(m_services.maxHeldBytes), notes(batch.size()), size(bytesOf(batch)));
    }
    // The answer to this warning is ignored.
    m_services.alerts(alert, [](int) {});
}

void PhoneInbox::importNotes(const QByteArray& data, Source source, Reply reply, const QString& sender) {
    importBatch(PhoneNoteCodec::decode(data), source, std::move(reply), sender);
}

void PhoneInbox::importBatch(const std::optional<QList<PhoneNote>>& batch, Source source, Reply reply,
                             const QString& sender) {
    // A batch that did not decode is answered Accepted with 0 notes.
    if (!batch)
        return resolve(reply, Resolution{Resolution::Kind::Accepted, 0});
    // A note that a write under way may still fail to keep: the batch comes
    // again once it is settled, and is then answered for what the file holds.
    if (awaitsWrite(*batch)) {
        qCDebug(lcInbox) << "phone batch not kept: some of its notes are still being written";
        return resolve(reply, Resolution{Resolution::Kind::NotKept, 0});
    }
    const QList<PhoneNote> fresh = newNotes(*batch);
    const std::optional<Refusal> refusal = refusalOf(*batch, fresh);
    // A too-large batch is always refused; NoRoom matters only when something is new, so a resend
    // of notes already held is answered Accepted 0 even when the inbox is full.
    if (refusal == Refusal::BatchTooLarge || (refusal && !fresh.isEmpty())) {
        tellRefused(*refusal, *batch);
        return resolve(reply, Resolution{Resolution::Kind::NotKept, 0});
    }
    if (fresh.isEmpty())
        return resolve(reply, Resolution{Resolution::Kind::Accepted, 0});
    // A trusted batch skips the line; any other batch waits, with its fresh notes and their bytes,
    // for a question.
    if (trusted(fresh, source))
        return keep(fresh, std::move(reply));
    enqueue(Waiting{pendingOf(fresh, source), source, sender, std::move(reply), bytesOf(fresh)});
}

bool PhoneInbox::trusted(const QList<PhoneNote>& fresh, Source source) const {
    // Needs a non-empty `fresh`: importBatch returns before this when nothing is new. A phone
    // batch must come wholly from one known phone; a document is judged by its first note alone,
    // and a first note without an id is trusted.
    if (source == Source::Phone)
        return fromKnownPhone(fresh);
    const std::optional<QString>& firstID = fresh.first().deviceID;
    return !firstID || isKnown(*firstID);
}

PhoneInbox::PendingImport PhoneInbox::pendingOf(const QList<PhoneNote>& fresh, Source source) const {
    PendingImport pending;
    pending.id = QUuid::createUuid();
    const PhoneNote& first = fresh.first();
    // The shown name falls back to kUnnamedPhone when the note names no device or the name is
    // empty.
    pending.device = first.device ? PairingQuestion::deviceName(*first.device) : QString();
    if (pending.device.isEmpty())
        pending.device = kUnnamedPhone;
    // A document keeps its first note's id, or none, whatever the other notes name; a phone batch
    // gets an id only when all its notes share it.
    if (source == Source::Document || soleDeviceID(fresh))
        pending.deviceID = first.deviceID;
    pending.notes = fresh;
    pending.opening = PairingQuestion::openingWords(first.text);
    return pending;
}

void PhoneInbox::enqueue(Waiting waiting) {
    // Looks for a waiting batch with the same source and sender; replacing that batch keeps the
    // sender's position in the line.
    const auto sameSender = std::find_if(m_waiting.begin(), m_waiting.end(), [&waiting](const Waiting& held) {
        return held.source == waiting.source && held.sender == waiting.sender;
    });
    Reply replaced;
    if (sameSender != m_waiting.end()) {
        // Its sender's place in line, so that sending again never puts a phone further back.
        m_waitingBytes += waiting.bytes - sameSender->bytes;
        // The displaced batch's reply is taken out and answered Dropped below; when nothing was
        // replaced, `replaced` is empty and resolve does nothing.
        replaced = std::exchange(sameSender->reply, Reply());
        *sameSender = std::move(waiting);
    } else if (m_waiting.size() >= m_services.maxWaitingBatches) {
        qCDebug(lcInbox) << "phone batch not kept:" << m_waiting.size() << "batches wait for their question";
        return resolve(waiting.reply, Resolution{Resolution::Kind::Dropped, 0});
    } else {
        m_waitingBytes += waiting.bytes;
        m_waiting.append(std::move(waiting));
    }
    resolve(replaced, Resolution{Resolution::Kind::Dropped, 0});
    // Trimming may drop the batch just added when it is the largest.
    trimWaiting();
    emit pendingChanged();
    askSoon();
}

void PhoneInbox::trimWaiting() {
    while (m_waitingBytes > m_services.maxWaitingBytes && !m_waiting.isEmpty()) {
        // Of the largest, the one that came last.
        qsizetype largest = m_waiting.size() - 1;
        // Example: bytes [5, 9, 9]: the scan starts at index 2, and only a strictly larger earlier
        // entry wins, so index 2 is dropped.
        for (qsizetype i = largest - 1; i >= 0; --i) {
            if (m_waiting.at(i).bytes > m_waiting.at(largest).bytes)
                largest = i;
        }
        Waiting dropped = m_waiting.takeAt(largest);
        m_waitingBytes -= dropped.bytes;
        qCDebug(lcInbox) << "phone batch of" << dropped.bytes << "bytes not kept: those waiting hold" << m_waitingBytes
                         << "more";
        resolve(dropped.reply, Resolution{Resolution::Kind::Dropped, 0});
    }
}

void PhoneInbox::askSoon() {
    // Deferred to a later turn of the event loop, so askNext runs after the caller returns;
    // askNext checks both conditions again.
    if (!m_asked && !m_waiting.isEmpty())
        QTimer::singleShot(0, this, &PhoneInbox::askNext);
}

void PhoneInbox::askNext() {
    // The loop goes on only past batches that became trusted while they waited; the first
    // untrusted one becomes m_asked, which ends the loop.
    while (!m_asked && !m_waiting.isEmpty()) {
        Waiting next = m_waiting.takeFirst();
        m_waitingBytes -= next.bytes;
        // Its phone was trusted while it waited.
        if (trusted(next.batch.notes, next.source)) {
            settle(std::move(next));
            continue;
        }
        const PendingImport& batch = next.batch;
        const Alert alert =
            PairingQuestion::alert(batch.device, batch.notes.size(), batch.opening, batch.deviceID.has_value());
        const QUuid id = batch.id;
        const bool canRemember = batch.deviceID.has_value();
        m_asked = std::move(next);
        emit pendingChanged();
        // QPointer makes a late answer do nothing once the inbox is gone. Example: with no device
        // id there is no Remember button, so button 0 maps to 1 (once) and button 1 maps to 2,
        // which goes to rejectPending; -1 stays -1.
        m_services.alerts(alert, [self = QPointer<PhoneInbox>(this), id, canRemember](int button) {
            // Without a phone to remember the buttons start at "Add just this once".
            if (self)
                self->answer(id, canRemember || button < 0 ? button : button + 1);
        });
    }
}

void PhoneInbox::answer(const QUuid& id, int button) {
    switch (button) {
    case kNoAnswer:
        // The question went away with the program: nothing is stored and the
        // phone gets no receipt, so it keeps the notes.
        dropPending(id);
        break;
    case kRememberButton:
        acceptPending(id, true);
        break;
    case kOnceButton:
        acceptPending(id, false);
        break;
    default:
        rejectPending(id);
        break;
    }
}

std::optional<PhoneInbox::Waiting> PhoneInbox::takeAsked(const QUuid& id) {
    // Only the batch of the open question matches; a stale or repeated answer about any other id
    // does nothing.
    if (!m_asked || m_asked->batch.id != id)
        return std::nullopt;
    std::optional<Waiting> asked = std::exchange(m_asked, std::nullopt);
    emit pendingChanged();
    return asked;
}

void PhoneInbox::acceptPending(const QUuid& id, bool remember) {
    std::optional<Waiting> asked = takeAsked(id);
    if (!asked)
        return;
    const std::optional<QString>& deviceID = asked->batch.deviceID;
    // The trust list changes only for a batch with a single device id, and an id already listed is
    // not written again.
    if (remember && deviceID) {
        QStringList known = m_services.defaults->stringList(kKnownPhonesKey).value_or(QStringList());
        if (!known.contains(*deviceID)) {
            known.append(*deviceID);
            m_services.defaults->set(kKnownPhonesKey, known);
        }
    }
    // settle checks duplicates and room again, because the inbox may have changed while the
    // question was open.
    settle(std::move(*asked));
    askSoon();
}

void PhoneInbox::settle(Waiting waiting) {
    const QList<PhoneNote>& notes = waiting.batch.notes;
    // Notes that arrived meanwhile (an opened document) are not taken twice,
    // and a batch the inbox no longer has room for is not taken at all.
    if (awaitsWrite(notes))
        return resolve(waiting.reply, Resolution{Resolution::Kind::NotKept, 0});
    const QList<PhoneNote> fresh = newNotes(notes);
    if (fresh.isEmpty())
        return resolve(waiting.reply, Resolution{Resolution::Kind::Accepted, 0});
    // Unlike in importBatch, any refusal here means NotKept, because `fresh` is known to be
    // non-empty at this point.
    if (const std::optional<Refusal> refusal = refusalOf(notes, fresh)) {
        tellRefused(*refusal, notes);
        return resolve(waiting.reply, Resolution{Resolution::Kind::NotKept, 0});
    }
    keep(fresh, std::move(waiting.reply));
}

void PhoneInbox::dropPending(const QUuid& id) {
    // The batches still in line wait without a question: the program is quitting.
    if (std::optional<Waiting> asked = takeAsked(id))
        resolve(asked->reply, Resolution{Resolution::Kind::Dropped, 0});
}

void PhoneInbox::rejectPending(const QUuid& id) {
    std::optional<Waiting> asked = takeAsked(id);
    if (!asked)
        return;
    // Discarded is the only reply rejectPending gives, and none of the batch's notes are stored.
    resolve(asked->reply, Resolution{Resolution::Kind::Discarded, 0});
    askSoon();
}

void PhoneInbox::resolve(const Reply& reply, Resolution resolution) {
    // An empty reply, from a caller that passed none, is skipped.
    if (reply)
        reply(resolution);
}

void PhoneInbox::keep(const QList<PhoneNote>& notes, Reply reply) {
    QList<PhoneNote> sorted = notes;
    // Newest capture first, with ties left in the order sent; the whole batch goes before the
    // notes already held, so each batch forms a block at the top.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const PhoneNote& a, const PhoneNote& b) { return a.captured > b.captured; });
    m_notes = sorted + m_notes;
    Keeping keeping;
    // Ids stay in m_unwritten until written settles them; awaitsWrite uses that set to hold back
    // resends meanwhile.
    for (const PhoneNote& note : notes) {
        m_ids.insert(note.id);
        m_unwritten.insert(note.id);
        m_heldBytes += note.bytes();
        keeping.ids.append(note.id);
    }
    keeping.reply = std::move(reply);
    // written compares this value from m_saves.change with `through` to learn that this batch's
    // write has ended.
    keeping.change = m_saves.change(InboxSaves::Change::Arrival);
    m_keeping.append(std::move(keeping));
}

void PhoneInbox::written(quint64 through, bool saved) {
    QList<Keeping> settled;
    // m_keeping is in the order of its changes, so the settled entries form a prefix. Example:
    // changes 3, 5, 8 with `through` 5 settle the first two.
    while (!m_keeping.isEmpty() && m_keeping.first().change <= through)
        settled.append(m_keeping.takeFirst());
    if (settled.isEmpty())
        return;
    for (const Keeping& keeping : std::as_const(settled))
        for (const QUuid& id : keeping.ids)
            m_unwritten.remove(id);
    if (!saved) {
        // The file holds none of them: neither does the inbox, and no receipt
        // tells the phone otherwise.
        qCWarning(lcInbox) << "could not write" << m_file.path() << "- the notes that came are not kept";
        for (const Keeping& keeping : std::as_const(settled)) {
            const QSet<QUuid> ids(keeping.ids.cbegin(), keeping.ids.cend());
            // Takes each settled batch's notes, bytes and ids back out, so the inbox matches what
            // the file holds.
            m_notes.removeIf([this, &ids](const PhoneNote& note) {
                if (!ids.contains(note.id))
                    return false;
                m_heldBytes -= note.bytes();
                m_ids.remove(note.id);
                return true;
            });
        }
        emit notesChanged();
        for (const Keeping& keeping : std::as_const(settled))
            if (keeping.reply)
                keeping.reply(Resolution{Resolution::Kind::NotKept, 0});
        return;
    }
    // The phones first: their receipts do not wait for the window.
    for (const Keeping& keeping : std::as_const(settled))
        if (keeping.reply)
            keeping.reply(Resolution{Resolution::Kind::Accepted, int(keeping.ids.size())});
    emit notesChanged();
    // The count is the size of the last settled batch, not the sum over all settled batches.
    setJustArrived(int(settled.last().ids.size()));
    raiseDashboard();
    for (const Keeping& keeping : std::as_const(settled)) {
        // One deferred polish pass per batch, with the mode read when it runs; Off, the "code" and
        // "verbatim" modes, and an empty id list start no pass.
        QTimer::singleShot(0, this, [this, ids = keeping.ids] {
            const DictationMode mode = phoneMode();
            if (mode.cleanLevel == CleanLevel::Off || mode.id == QLatin1String("code")
                || mode.id == QLatin1String("verbatim") || ids.isEmpty())
                return;
            polish(ids, 0, mode);
        });
    }
}

void PhoneInbox::raiseDashboard() {
    const auto current = now();
    // Example: with a raise at 0 s, a batch at 4 s does not raise the window and one at 12 s does;
    // the time comes from the clock service.
    if (m_lastRaise && current - *m_lastRaise < kRaiseQuiet)
        return;
    m_lastRaise = current;
    if (m_services.showDashboard)
        m_services.showDashboard();
}

DictationMode PhoneInbox::phoneMode() const {
    // An unset key means the "notes" mode; an id the mode store does not know falls back to
    // DictationMode::notes.
    const QString id = m_services.defaults->stringOr(kPhoneNoteModeKey, kNotesModeId);
    if (const std::optional<DictationMode> mode = m_services.modes->mode(id))
        return *mode;
    return DictationMode::notes(*m_services.defaults);
}

void PhoneInbox::polish(QList<QUuid> ids, qsizetype index, DictationMode mode) {
    // Only one clean runs at a time: the loop returns after starting one, and that clean's
    // callback schedules the next index.
    for (; index < ids.size(); ++index) {
        const QUuid id = ids.at(index);
        const auto found =
            std::find_if(m_notes.cbegin(), m_notes.cend(), [&id](const PhoneNote& n) { return n.id == id; });
        if (found == m_notes.cend())
            continue;
        // Cleans the phone's own text when a rewrite already exists, so a repeated pass starts
        // from what was sent, not from an earlier rewrite.
        const QString source = found->original.value_or(found->text);
        if (source.isEmpty() || source.size() > kMaxPolishedLength)
            continue;
        m_services.clean(source, mode).then(this, [this, ids, index, mode, source](const QString& result) {
            const QUuid id = ids.at(index);
            // The note is found again by id, because it may have moved or been removed while the
            // clean ran.
            const auto held =
                std::find_if(m_notes.begin(), m_notes.end(), [&id](const PhoneNote& n) { return n.id == id; });
            if (held != m_notes.end()) {
                QString cleaned = result;
                if (!mode.endWithPeriod)
                    cleaned.chop(InsertionContext::trailingStripCount(cleaned));
                PhoneNote rewritten = *held;
                rewritten.original = source;
                rewritten.text = cleaned;
                rewritten.cleanedBy = mode.name;
                // `grown` is negative when the rewrite is shorter. Example: with 40 bytes free
                // under maxHeldBytes and a growth of 60, the note stays unchanged.
                const qsizetype grown = rewritten.bytes() - held->bytes();
                // A rewrite that would take the inbox past its bytes leaves the note as sent.
                if (!cleaned.isEmpty() && cleaned != source && m_heldBytes + grown <= m_services.maxHeldBytes) {
                    *held = std::move(rewritten);
                    m_heldBytes += grown;
                    // Written with the pass's other rewrites, at most once
                    // a second and at its end.
                    m_saves.change(InboxSaves::Change::Rewrite);
                    emit notesChanged();
                }
            }
            // The next note in a later turn of the event loop: a rewrite that
            // came at once would otherwise go one call deeper for every note.
            QTimer::singleShot(0, this, [this, ids, index, mode] { polish(ids, index + 1, mode); });
        });
        return;
    }
    // The pass has ended: what it rewrote is written now.
    m_saves.flush();
}
