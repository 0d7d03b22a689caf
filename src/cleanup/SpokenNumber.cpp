#include "cleanup/SpokenNumber.h"

#include "cleanup/NumberWords.h"

#include <algorithm>

namespace SpokenNumber {

namespace {

constexpr qint64 kHundred = 100;
constexpr qint64 kTen = 10;

// Where the words since the last scale of a thousand or more (the group) stand.
enum class Group {
    Empty,           // nothing yet: the run's start, or just after a scale
    Tens,            // "twenty": ones may follow
    Small,           // "five", "twenty five", "twelve": complete below a hundred
    Hundred,         // "five hundred": a number below a hundred may follow
    HundredTens,     // "five hundred twenty": ones may follow
    HundredComplete, // "five hundred twenty five"
    Zero,            // "zero": nothing may follow
};

// Reads one word at a time; each step says whether the word keeps the run one
// well-formed number.
class Reader {
public:
    bool take(const QString& word) {
        const bool first = m_taken++ == 0;
        if (const std::optional<qint64> unit = NumberWords::units().find(word))
            return takeUnit(*unit, first);
        if (word == QLatin1String("hundred"))
            return takeHundred(first);
        if (const std::optional<qint64> scale = NumberWords::scales().find(word))
            return takeScale(*scale, first);
        return false;
    }

    std::optional<qint64> value() const {
        qint64 result = 0;
        if (__builtin_add_overflow(m_total, m_group, &result))
            return std::nullopt;
        return result;
    }

private:
    bool takeUnit(qint64 unit, bool first) {
        const bool tens = unit >= 2 * kTen && unit % kTen == 0;
        const bool ones = unit >= 1 && unit < kTen;
        if (unit == 0) {
            m_state = Group::Zero;
            return first;
        }
        switch (m_state) {
        case Group::Empty:
            m_state = tens ? Group::Tens : Group::Small;
            break;
        case Group::Tens:
            if (!ones)
                return false;
            m_state = Group::Small;
            break;
        case Group::Hundred:
            m_state = tens ? Group::HundredTens : Group::HundredComplete;
            break;
        case Group::HundredTens:
            if (!ones)
                return false;
            m_state = Group::HundredComplete;
            break;
        case Group::Small:
        case Group::HundredComplete:
        case Group::Zero:
            return false;
        }
        m_group += unit; // below 10,000 + 99: cannot overflow
        return true;
    }

    bool takeHundred(bool first) {
        if (m_state == Group::Empty && first) {
            m_group = kHundred; // "hundred and five"
        } else if (m_state == Group::Tens || m_state == Group::Small) {
            m_group *= kHundred; // 1 … 99 before it
        } else {
            return false;
        }
        m_state = Group::Hundred;
        return true;
    }

    bool takeScale(qint64 scale, bool first) {
        if (m_lastScale && scale >= *m_lastScale)
            return false;
        if (m_state == Group::Zero || (m_state == Group::Empty && !first))
            return false;
        qint64 scaled = 0;
        if (__builtin_mul_overflow(std::max<qint64>(m_group, 1), scale, &scaled)
            || __builtin_add_overflow(m_total, scaled, &m_total))
            return false;
        m_group = 0;
        m_lastScale = scale;
        m_state = Group::Empty;
        return true;
    }

    qint64 m_total = 0;
    qint64 m_group = 0;
    std::optional<qint64> m_lastScale;
    Group m_state = Group::Empty;
    qsizetype m_taken = 0;
};

} // namespace

Reading read(const QStringList& words) {
    if (words.isEmpty())
        return {};
    Reader reader;
    for (qsizetype i = 0; i < words.size(); ++i)
        if (!reader.take(words[i]))
            return {std::nullopt, i};
    return {reader.value(), words.size()};
}

} // namespace SpokenNumber
