#pragma once

#include <QString>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <utility>

// A fixed table of short words and their values, made once and then only read,
// from any thread. The number passes look up every word of a transcript in
// such tables several times; QHash's seeded string hash costs, on some
// processors, ten times what a plain FNV-1a hash of a short word's UTF-16 units
// does. The table never takes in a word from the text, so it needs no seed.
template <typename Value> class WordTable {
public:
    WordTable(std::initializer_list<std::pair<const QString, Value>> entries) : m_entries(entries) {}

    bool contains(const QString& word) const { return m_entries.find(word) != m_entries.end(); }

    // The value of `word`; none when the table does not hold it.
    std::optional<Value> find(const QString& word) const {
        const auto entry = m_entries.find(word);
        return entry == m_entries.end() ? std::nullopt : std::optional<Value>(entry->second);
    }

    // The value of `word`, or `fallback` when the table does not hold it.
    Value value(const QString& word, const Value& fallback = Value()) const { return find(word).value_or(fallback); }

private:
    struct Hash {
        std::size_t operator()(const QString& word) const noexcept {
            std::size_t hash = kFnvOffset;
            for (const QChar c : word)
                hash = (hash ^ c.unicode()) * kFnvPrime;
            return hash;
        }
    };
    static constexpr std::size_t kFnvOffset = 14695981039346656037ULL;
    static constexpr std::size_t kFnvPrime = 1099511628211ULL;

    std::unordered_map<QString, Value, Hash> m_entries;
};
