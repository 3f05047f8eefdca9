#pragma once

#include "Corvella/search/PostingRows.h"

#include <QByteArray>
#include <QStringView>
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

// A transaction's postings by term, each term's rows already in the form they are stored in (see
// PostingRows): rows arrive in ascending chunk order, as row ids only grow, so each term's run is
// one block of the postings table, written after the term's earlier blocks.
struct PendingPostings {
    struct Term {
        QByteArray utf8;
        std::vector<quint8> rows;
        qint64 first = 0;  // the first row's chunk
        qint64 last = 0;
    };
    // Bounds what a first build holds before writing.
    static constexpr qsizetype byteLimit = 32 << 20;

    std::unordered_map<std::u16string, quint32, PendingTermHash, std::equal_to<>> ids;
    std::vector<Term> terms;
    qsizetype bytes = 0;
    quint32 intern(QStringView term) {
        const std::u16string_view key(reinterpret_cast<const char16_t*>(term.utf16()), size_t(term.size()));
        const auto found = ids.find(key);
        if (found != ids.end()) return found->second;
        const auto id = quint32(terms.size());
        ids.emplace(std::u16string(key), id);
        terms.push_back({term.toUtf8(), {}});
        return id;
    }
    // The row of a term in a chunk: chunks come in ascending order, each term once per chunk.
    void add(quint32 id, qint64 chunk, quint32 count) {
        Term& term = terms[id];
        if (term.rows.empty()) term.first = term.last = chunk;
        const size_t before = term.rows.size();
        PostingRows::append(term.rows, quint64(chunk - term.last));
        PostingRows::append(term.rows, count);
        bytes += qsizetype(term.rows.size() - before);
        term.last = chunk;
    }
};

}  // namespace corvella
