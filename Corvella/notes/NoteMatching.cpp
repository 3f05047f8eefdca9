#include "Corvella/notes/NoteMatching.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#define CORVELLA_TEXT_FIND_SIMD 1
#endif

namespace corvella {

namespace {

// How common a folded code unit is in ordinary text, 0 for rare: the scan tests the rarest two of
// a pattern's units first, so that few places need the full comparison.
constexpr auto textFindCommonnessTable = [] {
    std::array<quint8, 128> table{};
    constexpr std::string_view byFrequency = "zqjxkvbpygfwmucl,.drhsnioate ";
    for (size_t i = 0; i < byFrequency.size(); ++i) table[size_t(byFrequency[i])] = quint8(i + 1);
    return table;
}();

int textFindCommonness(char16_t unit) {
    return unit < 128 ? textFindCommonnessTable[unit] : 0;
}

template <typename Unit>
TextPattern::Probe textFindProbe(const Unit* needle, qsizetype length) {
    if (length < 2) return {};
    qsizetype rare = 0;
    for (qsizetype i = 1; i < length; ++i)
        if (textFindCommonness(needle[i]) < textFindCommonness(needle[rare])) rare = i;
    // The second probe: a unit other than the first one's if there is one, then the rarest.
    qsizetype other = rare == 0 ? 1 : 0;
    for (qsizetype i = 0; i < length; ++i) {
        if (i == rare) continue;
        const bool differs = needle[i] != needle[rare], otherDiffers = needle[other] != needle[rare];
        if (differs != otherDiffers ? differs : textFindCommonness(needle[i]) < textFindCommonness(needle[other]))
            other = i;
    }
    return {rare, other};
}

template <typename Unit>
bool textFindAt(const Unit* at, const Unit* needle, qsizetype length) {
    return std::memcmp(at, needle, size_t(length) * sizeof(Unit)) == 0;
}

// The starts from `from` on, one at a time.
template <typename Unit>
bool textFindRest(const Unit* text, qsizetype from, qsizetype starts, const Unit* needle, qsizetype length,
                  TextPattern::Probe probe) {
    for (qsizetype i = from; i < starts; ++i)
        if (text[i + probe.rare] == needle[probe.rare] && text[i + probe.other] == needle[probe.other] &&
            textFindAt(text + i, needle, length))
            return true;
    return false;
}

#ifdef CORVELLA_TEXT_FIND_SIMD
// Sixteen bytes of starts at a time: only the starts where both probed units fit are compared in
// full, which in ordinary text is a small share of them. Wider vectors gain little here: the scan
// waits on memory.
template <typename Unit>
bool textFindSse2(const Unit* text, qsizetype starts, const Unit* needle, qsizetype length, TextPattern::Probe probe) {
    constexpr qsizetype lanes = 16 / sizeof(Unit);
    const auto splat = [](Unit u) {
        if constexpr (sizeof(Unit) == 1)
            return _mm_set1_epi8(char(u));
        else
            return _mm_set1_epi16(short(u));
    };
    const auto equal = [](__m128i a, __m128i b) {
        if constexpr (sizeof(Unit) == 1)
            return _mm_cmpeq_epi8(a, b);
        else
            return _mm_cmpeq_epi16(a, b);
    };
    const __m128i rare = splat(needle[probe.rare]), other = splat(needle[probe.other]);
    qsizetype i = 0;
    for (; i + lanes <= starts; i += lanes) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + probe.rare));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + probe.other));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(equal(a, rare), equal(b, other))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            if (textFindAt(text + i + bit / int(sizeof(Unit)), needle, length)) return true;
            mask &= ~((sizeof(Unit) == 1 ? 1u : 3u) << bit);
        }
    }
    return textFindRest(text, i, starts, needle, length, probe);
}
#endif

template <typename Unit>
bool textFind(const Unit* text, qsizetype size, const Unit* needle, qsizetype length, TextPattern::Probe probe) {
    if (length == 0) return true;
    if (length > size) return false;
    if (length == 1) return std::find(text, text + size, needle[0]) != text + size;
    const qsizetype starts = size - length + 1;
#ifdef CORVELLA_TEXT_FIND_SIMD
    return textFindSse2(text, starts, needle, length, probe);
#else
    return textFindRest(text, 0, starts, needle, length, probe);
#endif
}

}  // namespace

TextPattern::TextPattern(const QString& needle) : wide_(needle) {
    const auto* units = reinterpret_cast<const char16_t*>(wide_.utf16());
    fitsLatin1_ = isLatin1(wide_);
    wideProbe_ = textFindProbe(units, wide_.size());
    if (fitsLatin1_) {
        latin1_ = wide_.toLatin1();
        latin1Probe_ = textFindProbe(reinterpret_cast<const unsigned char*>(latin1_.constData()), latin1_.size());
    }
}

bool TextPattern::isLatin1(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

bool TextPattern::foundIn(QStringView text) const {
    // Qt's search for one code unit is vectorised already.
    if (wide_.size() == 1) return text.contains(wide_.front());
    return textFind(reinterpret_cast<const char16_t*>(text.utf16()), text.size(),
                    reinterpret_cast<const char16_t*>(wide_.utf16()), wide_.size(), wideProbe_);
}

bool TextPattern::foundInLatin1(QByteArrayView text) const {
    if (!fitsLatin1_) return false;
    if (latin1_.size() == 1)
        return !text.isEmpty() && std::memchr(text.data(), latin1_.front(), size_t(text.size())) != nullptr;
    return textFind(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    reinterpret_cast<const unsigned char*>(latin1_.constData()), latin1_.size(), latin1Probe_);
}

}  // namespace corvella
