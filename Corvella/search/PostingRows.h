#pragma once

#include <QtGlobal>
#include <optional>
#include <vector>

namespace corvella {

// A term's postings as one run of bytes: for each row, ascending, the distance from the row before
// (from the run's base for the first) and the count, both as LEB128 varints. Counts and distances
// are mostly below 128, so a row takes about two bytes instead of a table row of its own.
namespace PostingRows {

inline void append(std::vector<quint8>& bytes, quint64 value) {
    while (value >= 0x80) {
        bytes.push_back(quint8(value | 0x80));
        value >>= 7;
    }
    bytes.push_back(quint8(value));
}

// Appends one row; the list grows by an eighth at a time, so a long list that takes a few rows per
// edit does not hold as much room again as it uses.
inline void append(std::vector<quint8>& bytes, quint64 distance, quint64 count) {
    if (bytes.capacity() - bytes.size() < 20) bytes.reserve(bytes.size() + bytes.size() / 8 + 32);
    append(bytes, distance);
    append(bytes, count);
}

// For bytes this process wrote: no bounds checks.
inline quint64 next(const quint8*& at) {
    quint64 value = *at++;
    if (value < 0x80) [[likely]]
        return value;
    value &= 0x7F;
    for (int shift = 7;; shift += 7) {
        const quint64 byte = *at++;
        value |= (byte & 0x7F) << shift;
        if (byte < 0x80) return value;
    }
}

// Calls `visit(position, count)` for each of the first `rows` rows, positions counted from `base`.
template <typename Visit>
inline void forEach(const std::vector<quint8>& bytes, qsizetype rows, quint64 base, Visit&& visit) {
    const quint8* at = bytes.data();
    for (qsizetype i = 0; i < rows; ++i) {
        base += next(at);
        const quint64 count = next(at);
        visit(base, count);
    }
}

// For bytes read from the file: none when the run ends inside a varint or one runs past 64 bits.
inline std::optional<quint64> nextChecked(const quint8*& at, const quint8* end) {
    quint64 value = 0;
    for (int shift = 0; at < end && shift < 64; shift += 7) {
        const quint64 byte = *at++;
        value |= (byte & 0x7F) << shift;
        if (byte < 0x80) return value;
    }
    return std::nullopt;
}

}  // namespace PostingRows

}  // namespace corvella
