#include "Corvella/search/SearchTerms.h"

#include "Corvella/notes/NoteSource.h"

#include <QTextBoundaryFinder>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <memory>

namespace corvella {

namespace {

// Break iterators are costly to make and not thread-safe: one of each kind per thread.
icu::BreakIterator* iterator(UBreakIteratorType type) {
    thread_local std::unique_ptr<icu::BreakIterator> kinds[2];
    auto& slot = kinds[type == UBRK_WORD ? 0 : 1];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale root = icu::Locale::getRoot();
        if (type == UBRK_WORD)
            slot.reset(icu::BreakIterator::createWordInstance(root, status));
        else
            slot.reset(icu::BreakIterator::createSentenceInstance(root, status));
        if (U_FAILURE(status)) slot.reset();
    }
    return slot.get();
}

// Points the iterator at the text's own UTF-16 buffer; the text must outlive the iteration.
class Walk {
public:
    Walk(UBreakIteratorType type, const QString& text) : it_(iterator(type)) {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUChars(&ut_, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
        if (it_ && U_SUCCESS(status)) it_->setText(&ut_, status);
        if (U_FAILURE(status)) it_ = nullptr;
    }
    ~Walk() { utext_close(&ut_); }
    icu::BreakIterator* operator->() const { return it_; }
    explicit operator bool() const { return it_ != nullptr; }

private:
    icu::BreakIterator* it_;
    UText ut_ = UTEXT_INITIALIZER;
};

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

}  // namespace

namespace {

// Decomposed, without its non-spacing marks, composed again and lower-cased in the root locale.
QString foldWithIcu(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text.toLower();
    const icu::UnicodeString source(false, reinterpret_cast<const UChar*>(text.utf16()), text.size());
    icu::UnicodeString decomposed = nfd->normalize(source, status);
    icu::UnicodeString bare;
    bare.getBuffer(decomposed.length());
    bare.releaseBuffer(0);
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        i += U16_LENGTH(c);
    }
    icu::UnicodeString composed = nfc->normalize(bare, status);
    if (U_FAILURE(status)) return text.toLower();
    composed.toLower(icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar*>(composed.getBuffer()), composed.length());
}

// Below U+0300 every character is a starter that composes with no neighbour, and lower-casing in
// the root locale looks at no neighbour there either, so such a text folds character by character:
// each character's fold is worked out once.
constexpr char16_t firstCombiningMark = 0x0300;

struct LatinFolds {
    std::array<QString, firstCombiningMark> folds;
    // The fold where it is one code unit, else 0 (U+0000 folds to itself and is looked up).
    std::array<char16_t, firstCombiningMark> single{};
};

const LatinFolds& latinFolds() {
    static const LatinFolds made = [] {
        LatinFolds table;
        for (char16_t c = 0; c < firstCombiningMark; ++c) {
            table.folds[c] = foldWithIcu(QString(QChar(c)));
            if (table.folds[c].size() == 1) table.single[c] = table.folds[c].front().unicode();
        }
        return table;
    }();
    return made;
}

}  // namespace

QString foldForSearch(const QString& text) {
    if (isAscii(text)) return text.toLower();
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    if (std::all_of(units, units + text.size(), [](char16_t u) { return u < firstCombiningMark; })) {
        const LatinFolds& table = latinFolds();
        // Mostly one unit for one: written straight into place until a fold of another length.
        QString folded(text.size(), Qt::Uninitialized);
        auto* out = reinterpret_cast<char16_t*>(folded.data());
        qsizetype i = 0;
        for (; i < text.size() && table.single[units[i]] != 0; ++i) out[i] = table.single[units[i]];
        if (i == text.size()) return folded;
        folded.truncate(i);
        for (; i < text.size(); ++i) folded += table.folds[units[i]];
        return folded;
    }
    return foldWithIcu(text);
}

namespace {

// What an ASCII character is to ICU's word-break rules, as far as plain text needs: letters and
// digits make words; '.' and '\'' join letters to letters and digits to digits, ',' and ';' digits
// to digits; spaces, line ends and other punctuation, ':' among them, only separate. '_' joins by
// rules of its own, so text with it, like any text beyond ASCII, goes to ICU.
enum class AsciiClass : quint8 { separator, letter, digit, joinsBoth, joinsDigits, ruled };

constexpr std::array<AsciiClass, 128> asciiClasses = [] {
    std::array<AsciiClass, 128> classes{};
    for (char c = 'a'; c <= 'z'; ++c) classes[size_t(c)] = AsciiClass::letter;
    for (char c = 'A'; c <= 'Z'; ++c) classes[size_t(c)] = AsciiClass::letter;
    for (char c = '0'; c <= '9'; ++c) classes[size_t(c)] = AsciiClass::digit;
    classes['.'] = classes['\''] = AsciiClass::joinsBoth;
    classes[','] = classes[';'] = AsciiClass::joinsDigits;
    classes['_'] = AsciiClass::ruled;
    return classes;
}();

bool plainAscii(const char16_t* units, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i)
        if (units[i] >= 0x80 || asciiClasses[units[i]] == AsciiClass::ruled) return false;
    return true;
}

// The words ICU's rules find in plain ASCII text, without a break iterator.
template <typename Visit>
void walkAsciiTerms(const char16_t* units, qsizetype size, Visit&& visit) {
    const auto classOf = [units](qsizetype i) { return asciiClasses[units[i]]; };
    const auto wordy = [](AsciiClass c) { return c == AsciiClass::letter || c == AsciiClass::digit; };
    for (qsizetype i = 0; i < size;) {
        AsciiClass last = classOf(i);
        if (!wordy(last)) {
            ++i;
            continue;
        }
        const qsizetype start = i++;
        while (i < size) {
            const AsciiClass c = classOf(i);
            if (wordy(c)) {
                last = c;
                ++i;
                continue;
            }
            if (i + 1 == size || (c != AsciiClass::joinsBoth && c != AsciiClass::joinsDigits)) break;
            const AsciiClass after = classOf(i + 1);
            const bool joins = after == AsciiClass::digit ? last == AsciiClass::digit
                                                          : after == AsciiClass::letter && last == AsciiClass::letter &&
                                                                c == AsciiClass::joinsBoth;
            if (!joins) break;
            last = after;
            i += 2;
        }
        visit(int32_t(start), int32_t(i));
    }
}

// Calls `visit` with the start and end of each word of folded text.
template <typename Visit>
void walkTerms(const QString& folded, Visit&& visit) {
    if (folded.isEmpty()) return;
    const auto* units = reinterpret_cast<const char16_t*>(folded.utf16());
    if (plainAscii(units, folded.size())) return walkAsciiTerms(units, folded.size(), visit);
    Walk walk(UBRK_WORD, folded);
    if (!walk) return;
    int32_t start = walk->first();
    for (int32_t end = walk->next(); end != icu::BreakIterator::DONE; start = end, end = walk->next()) {
        if (walk->getRuleStatus() >= UBRK_WORD_NONE_LIMIT) visit(start, end);
    }
}

}  // namespace

void visitSearchTerms(const QString& text, const std::function<void(QStringView)>& term) {
    const QString folded = foldForSearch(text);
    walkTerms(folded, [&](int32_t start, int32_t end) { term(QStringView(folded).mid(start, end - start)); });
}

FoldedTerms foldedSearchTerms(const QString& text) {
    FoldedTerms terms{foldForSearch(text), {}};
    walkTerms(terms.folded, [&](int32_t start, int32_t end) { terms.spans.emplace_back(start, end - start); });
    return terms;
}

QStringList searchTerms(const QString& text) {
    QStringList terms;
    visitSearchTerms(text, [&](QStringView t) { terms.append(t.toString()); });
    return terms;
}

namespace {

// Cuts a sentence of `count` graphemes into runs of `maximum` in one walk: cutting the rest again
// and again made a 60 MB note without a sentence break take hours.
bool stopped(const std::atomic<bool>* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

void appendRuns(QStringList& pieces, const QString& sentence, qsizetype count, qsizetype maximum,
                const std::atomic<bool>* stop) {
    if (count == sentence.size()) {
        for (qsizetype from = 0; from < sentence.size() && !stopped(stop); from += maximum)
            pieces.append(sentence.mid(from, maximum));
        return;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, sentence);
    qsizetype from = 0;
    qsizetype taken = 0;
    while (finder.toNextBoundary() != -1) {
        if (++taken < maximum) continue;
        if (stopped(stop)) return;
        pieces.append(sentence.mid(from, finder.position() - from));
        from = finder.position();
        taken = 0;
    }
    if (from < sentence.size()) pieces.append(sentence.mid(from));
}

}  // namespace

QStringList splitIntoChunks(const QString& text, qsizetype maximum, const std::atomic<bool>* stop) {
    QStringList pieces;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return pieces;
    if (graphemeCount(trimmed) <= maximum) return {trimmed};

    QString building;
    qsizetype buildingCount = 0;
    const auto flush = [&] {
        const QString piece = building.trimmed();
        if (!piece.isEmpty()) pieces.append(piece);
        building.clear();
        buildingCount = 0;
    };
    QList<std::pair<int32_t, int32_t>> sentences;
    {
        Walk walk(UBRK_SENTENCE, trimmed);
        if (!walk) return {trimmed};
        int32_t start = walk->first();
        for (int32_t end = walk->next(); end != icu::BreakIterator::DONE; start = end, end = walk->next())
            sentences.append({start, end});
    }
    for (const auto& [start, end] : sentences) {
        if (stopped(stop)) return pieces;
        const QString sentence = trimmed.mid(start, end - start);
        const qsizetype count = graphemeCount(sentence);
        if (count > maximum) {
            flush();
            appendRuns(pieces, sentence, count, maximum, stop);
            continue;
        }
        if (buildingCount + count > maximum) flush();
        building += sentence;
        buildingCount += count;
    }
    flush();
    return pieces;
}

}  // namespace corvella
