/*
 * Collects the data problems reported from any thread into one list and turns each new one into a
 * sentence for the user. The static report functions find the newest live instance through an
 * atomic pointer, which each constructor swaps in and each destructor swaps back. add and clear
 * change the list under the mutex. announce then queues the signals onto the instance's thread, so
 * no signal is emitted while the lock is held. toldBefore decides what counts as a repeat, and
 * sentenceAbout builds the words.
 */
#include "support/DataProblems.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <atomic>

namespace {

Q_LOGGING_CATEGORY(lcData, "quorvane.data")

std::atomic<DataProblems*> s_running{nullptr};

using Kind = DataProblems::Problem::Kind;

QString why(WriteFailure::Reason reason, const QString& detail) {
    switch (reason) {
    case WriteFailure::Reason::DiskFull:
        return QStringLiteral("the disk is full");
    case WriteFailure::Reason::ReadOnly:
        return QStringLiteral("the folder is read-only");
    case WriteFailure::Reason::NotAllowed:
        return QStringLiteral("it is not allowed to write to the folder");
    case WriteFailure::Reason::Other:
        break;
    }
    // Other falls back to the system's own words, quoted: a detail of "Input/output error" gives
    // "the system reported “Input/output error”".
    return QStringLiteral("the system reported \u201c%1\u201d").arg(detail);
}

QString why(ReadFailure::Reason reason, const QString& detail) {
    switch (reason) {
    case ReadFailure::Reason::NotAllowed:
        return QStringLiteral("it is not allowed to read the file");
    case ReadFailure::Reason::NotAFile:
        return QStringLiteral("something other than a file is in its place");
    case ReadFailure::Reason::Other:
        break;
    }
    return QStringLiteral("the system reported \u201c%1\u201d").arg(detail);
}

// "your A", "your A and your B", "your A, your B and your C".
QString listed(const QStringList& data) {
    QStringList each;
    for (const QString& one : data)
        each << QStringLiteral("your ") + one;
    // takeLast leaves every name but the last. For {"settings", "history", "stats"}, each is
    // {"your settings", "your history"}, joined with a comma, then " and your stats" is added.
    const QString last = each.takeLast();
    return each.isEmpty() ? last : each.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The sentence for `problem`, naming `data` (its own data among them) as what could not be saved.
QString sentenceAbout(const QStringList& data, const DataProblems::Problem& problem) {
    switch (problem.kind) {
    case Kind::SetAside:
        return QStringLiteral("Your %1 file could not be read and was kept as %2.").arg(problem.data, problem.path);
    case Kind::NotRead:
        return QStringLiteral("Quorvane could not read your %1 (%2): %3. Your changes are kept until Quorvane quits, "
                              "but not saved.")
            .arg(problem.data, problem.path, why(problem.readReason, problem.detail));
    case Kind::NotSaved:
        break;
    }
    // Only NotSaved reaches here. `data` may name several items failing for the same reason, while
    // Problem::sentence passes just its own.
    return QStringLiteral("Quorvane could not save %1: %2.").arg(listed(data), why(problem.saveReason, problem.detail));
}

// Whether `problem` was told before: a write failing again for the same
// reason, a file not read that was told about already.
bool toldBefore(const DataProblems::Problem& problem, const DataProblems::Problem& before) {
    if (problem.kind != before.kind || problem.data != before.data)
        return false;
    // A SetAside is never a repeat, so each file set aside is listed and told. A NotRead repeats
    // on its data alone, whatever its reason. A NotSaved repeats only with the same reason.
    return (problem.kind == Kind::NotSaved && problem.saveReason == before.saveReason) || problem.kind == Kind::NotRead;
}

} // namespace

DataProblems::DataProblems(QObject* parent) : QObject(parent), m_previous(s_running.exchange(this)) {}

DataProblems::~DataProblems() {
    DataProblems* self = this;
    // Hands the running place back only while it is still this one; when a newer instance took it,
    // that instance stays running.
    s_running.compare_exchange_strong(self, m_previous);
}

DataProblems* DataProblems::running() { return s_running.load(); }

QList<DataProblems::Problem> DataProblems::current() const {
    const QMutexLocker lock(&m_mutex);
    return m_problems;
}

QString DataProblems::Problem::sentence() const { return sentenceAbout({data}, *this); }

void DataProblems::notSaved(const QString& data, const WriteFailure& failure) {
    if (DataProblems* problems = running())
        problems->add({Kind::NotSaved, data, failure.reason, {}, {}, failure.systemText()});
}

void DataProblems::saved(const QString& data) {
    if (DataProblems* problems = running())
        problems->clear(data);
}

void DataProblems::setAside(const QString& data, const QString& keptAs) {
    if (DataProblems* problems = running())
        problems->add({Kind::SetAside, data, {}, {}, keptAs, {}});
}

void DataProblems::notRead(const QString& data, const ReadFailure& failure) {
    if (DataProblems* problems = running())
        problems->add({Kind::NotRead, data, {}, failure.reason, failure.path, failure.systemText()});
}

void DataProblems::add(const Problem& problem) {
    // Data failing for the same reason is named in one sentence, so that the
    // newest telling says everything that reason keeps from being saved.
    QStringList failing;
    {
        const QMutexLocker lock(&m_mutex);
        if (std::any_of(m_problems.cbegin(), m_problems.cend(),
                        [&](const Problem& each) { return toldBefore(problem, each); }))
            return;
        const bool notSaved = problem.kind == Kind::NotSaved;
        // A new reason for the same data replaces the one told before.
        if (notSaved)
            m_problems.removeIf(
                [&](const Problem& each) { return each.kind == Kind::NotSaved && each.data == problem.data; });
        m_problems.append(problem);
        // The loop runs after append, so for a NotSaved the list always holds the new problem's
        // data. With settings already failing on a full disk, a full-disk failure of history gives
        // "could not save your settings and your history".
        for (const Problem& each : std::as_const(m_problems))
            if (notSaved && each.kind == Kind::NotSaved && each.saveReason == problem.saveReason)
                failing << each.data;
    }
    // The sentence is built after the lock is released. For SetAside and NotRead, `failing` stays
    // empty and is not used.
    const QString told = sentenceAbout(failing, problem);
    qCWarning(lcData).noquote() << "told:" << told;
    announce(told);
}

void DataProblems::clear(const QString& data) {
    {
        const QMutexLocker lock(&m_mutex);
        // Only write failures end with a success; files set aside or not read stay listed. When
        // nothing was removed, no change is announced.
        if (m_problems.removeIf([&](const Problem& each) { return each.kind == Kind::NotSaved && each.data == data; })
            == 0)
            return;
    }
    announce({});
}

void DataProblems::announce(const QString& sentence) {
    // Queued on this object's thread, so reporters on file threads never run the slots themselves,
    // and the signals come in a later turn of that thread's event loop.
    QMetaObject::invokeMethod(
        this,
        [this, sentence] {
            if (!sentence.isEmpty())
                emit told(sentence);
            emit changed();
        },
        Qt::QueuedConnection);
}
