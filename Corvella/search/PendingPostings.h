#pragma once

#include <QByteArray>
#include <QStringView>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvella {

// Looks terms up by view, so interning a term that is already known allocates nothing.
struct PendingTermHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view term) const { return std::hash<std::u16string_view>{}(term); }
};

// A transaction's postings by term: each term's rows arrive in ascending chunk order (row ids only
// grow), so writing the terms in byte order writes the rows in key order without sorting them.
struct PendingPostings {
    struct Row {
        quint32 chunk;  // offset from `base`: rows stay small while a first build gathers millions
        quint32 count;
    };
    struct Term {
        QByteArray utf8;  // its byte order is SQLite's binary collation
        std::vector<Row> rows;
        qint64 lastChunk = std::numeric_limits<qint64>::min();
    };
    // Bounds what a first build holds before writing (8 bytes a row).
    static constexpr qsizetype rowLimit = 6'000'000;

    std::unordered_map<std::u16string, quint32, PendingTermHash, std::equal_to<>> ids;
    std::vector<Term> terms;
    qint64 base = 0;
    qsizetype rowCount = 0;
    std::vector<quint32> chunkTerms;

    quint32 intern(QStringView term) {
        const std::u16string_view key(reinterpret_cast<const char16_t*>(term.utf16()), size_t(term.size()));
        const auto found = ids.find(key);
        if (found != ids.end()) return found->second;
        const auto id = quint32(terms.size());
        ids.emplace(std::u16string(key), id);
        terms.push_back({term.toUtf8(), {}});
        return id;
    }
    bool fits(qint64 chunk) const {
        return rowCount == 0 || (chunk >= base && chunk - base <= qint64(std::numeric_limits<quint32>::max()));
    }
    void add(qint64 chunk) {
        if (rowCount == 0) base = chunk;
        for (const quint32 id : chunkTerms) {
            Term& term = terms[id];
            if (term.lastChunk != chunk) {
                term.rows.push_back({quint32(chunk - base), 0});
                term.lastChunk = chunk;
                ++rowCount;
            }
            ++term.rows.back().count;
        }
    }
};

}  // namespace corvella
