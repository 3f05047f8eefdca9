#pragma once

#include "Corvella/search/PostingRows.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <string_view>
#include <vector>

namespace corvella {

// How a term is hashed for interning; worked out on the thread that found the term.
inline size_t pendingTermHash(std::u16string_view term) {
    return std::hash<std::u16string_view>{}(term);
}

// A transaction's postings by term, each term's rows already in the form they are stored in (see
// PostingRows): rows arrive in ascending chunk order, as row ids only grow, so each term's run is
// one block of the postings table, written after the term's earlier blocks.
struct PendingPostings {
    struct Term {
        QString text;
        QByteArray utf8;
        std::vector<quint8> rows;
        qint64 first = 0;  // the first row's chunk
        qint64 last = 0;
        std::u16string_view view() const {
            return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
        }
    };
    // Bounds what a first build holds before writing.
    static constexpr qsizetype byteLimit = 32 << 20;

    std::vector<Term> terms;
    qsizetype bytes = 0;

    // The term's id, given its `pendingTermHash`: an open-addressed table of ids by hash, so that a
    // known term costs one probe and one comparison, and allocates nothing.
    quint32 intern(std::u16string_view term, size_t hash) {
        if (2 * (terms.size() + 1) > slots_.size()) grow();
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.id == empty) {
                slot = {hash, quint32(terms.size())};
                const QStringView view(term.data(), qsizetype(term.size()));
                terms.push_back({view.toString(), view.toUtf8(), {}});
                return slot.id;
            }
            if (slot.hash == hash && terms[slot.id].view() == term) return slot.id;
        }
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

private:
    static constexpr quint32 empty = ~quint32(0);
    struct Slot {
        size_t hash = 0;
        quint32 id = empty;
    };
    std::vector<Slot> slots_;
    void grow() {
        std::vector<Slot> old(std::max<size_t>(1024, slots_.size() * 2));
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.id == empty) continue;
            size_t at = slot.hash & mask;
            while (slots_[at].id != empty) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }
};

}  // namespace corvella
