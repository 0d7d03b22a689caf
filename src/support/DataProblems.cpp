#include "support/DataProblems.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <atomic>

namespace {

Q_LOGGING_CATEGORY(lcData, "quorvane.data")

std::atomic<DataProblems*> s_running{nullptr};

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
    return QStringLiteral("the system reported \u201c%1\u201d").arg(detail);
}

// "your A", "your A and your B", "your A, your B and your C".
QString listed(const QStringList& data) {
    QStringList each;
    for (const QString& one : data)
        each << QStringLiteral("your ") + one;
    const QString last = each.takeLast();
    return each.isEmpty() ? last : each.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The sentence for `problem`, naming `data` (its own data among them) as what could not be saved.
QString sentenceAbout(const QStringList& data, const DataProblems::Problem& problem) {
    if (!problem.reason)
        return QStringLiteral("Your %1 file could not be read and was kept as %2.").arg(problem.data, problem.detail);
    return QStringLiteral("Quorvane could not save %1: %2.").arg(listed(data), why(*problem.reason, problem.detail));
}

bool sameFailure(const DataProblems::Problem& a, const DataProblems::Problem& b) {
    return a.reason && a.data == b.data && a.reason == b.reason;
}

} // namespace

DataProblems::DataProblems(QObject* parent) : QObject(parent), m_previous(s_running.exchange(this)) {}

DataProblems::~DataProblems() {
    DataProblems* self = this;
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
        problems->add({data, failure.reason, failure.systemText()});
}

void DataProblems::saved(const QString& data) {
    if (DataProblems* problems = running())
        problems->clear(data);
}

void DataProblems::setAside(const QString& data, const QString& keptAs) {
    if (DataProblems* problems = running())
        problems->add({data, std::nullopt, keptAs});
}

void DataProblems::add(const Problem& problem) {
    // Data failing for the same reason is named in one sentence, so that the
    // newest telling says everything that reason keeps from being saved.
    QStringList failing;
    {
        const QMutexLocker lock(&m_mutex);
        if (std::any_of(m_problems.cbegin(), m_problems.cend(),
                        [&](const Problem& each) { return sameFailure(each, problem); }))
            return;
        // A new reason for the same data replaces the one told before.
        if (problem.reason)
            m_problems.removeIf([&](const Problem& each) { return each.reason && each.data == problem.data; });
        m_problems.append(problem);
        for (const Problem& each : std::as_const(m_problems))
            if (problem.reason && each.reason == problem.reason)
                failing << each.data;
    }
    const QString told = sentenceAbout(failing, problem);
    qCWarning(lcData).noquote() << "told:" << told;
    announce(told);
}

void DataProblems::clear(const QString& data) {
    {
        const QMutexLocker lock(&m_mutex);
        if (m_problems.removeIf([&](const Problem& each) { return each.reason && each.data == data; }) == 0)
            return;
    }
    announce({});
}

void DataProblems::announce(const QString& sentence) {
    QMetaObject::invokeMethod(
        this,
        [this, sentence] {
            if (!sentence.isEmpty())
                emit told(sentence);
            emit changed();
        },
        Qt::QueuedConnection);
}
