#include "Corvella/notes/NoteWords.h"

#include "TessalineUtils/Preferences.h"

#include <QLocale>

#include <unicode/ubrk.h>
#include <unicode/uloc.h>

namespace corvella {

namespace {

bool isLink(QStringView token) {
    return token.contains(QLatin1StringView("://")) || token.startsWith(QLatin1StringView("www."), Qt::CaseInsensitive);
}

// Calls `each` with every run of non-space characters of `text`, in order, until it answers false.
template <typename Each>
void forEachToken(QStringView text, Each each) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        while (i < size && text[i].isSpace()) ++i;
        const qsizetype start = i;
        while (i < size && !text[i].isSpace()) ++i;
        if (i > start && !each(start, text.sliced(start, i - start))) return;
    }
}

qsizetype countWords(UBreakIterator* words, QStringView text) {
    if (text.isEmpty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(words, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return 0;
    qsizetype count = 0;
    ubrk_first(words);
    while (ubrk_next(words) != UBRK_DONE)
        if (ubrk_getRuleStatus(words) != UBRK_WORD_NONE) ++count;
    return count;
}

template <typename Count>
qsizetype withWordIterator(Count count) {
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray locale = QLocale::system().name().toUtf8();
    UBreakIterator* words = ubrk_open(UBRK_WORD, locale.constData(), nullptr, 0, &status);
    if (U_FAILURE(status)) return 0;
    const qsizetype counted = count(words);
    ubrk_close(words);
    return counted;
}

}  // namespace

qsizetype countWords(const QString& text) {
    if (text.isEmpty()) return 0;
    return withWordIterator([&](UBreakIterator* words) { return countWords(words, text); });
}

QString stripLinks(const QString& text) {
    QStringList kept;
    forEachToken(text, [&](qsizetype, QStringView token) {
        if (!isLink(token)) kept.append(token.toString());
        return true;
    });
    return kept.join(u' ');
}

bool hasWordsBesideLinks(QStringView text) {
    bool found = false;
    forEachToken(text, [&](qsizetype, QStringView token) { return !(found = !isLink(token)); });
    return found;
}

qsizetype countWordsBesideLinks(QStringView text) {
    if (text.isEmpty()) return 0;
    // The text between two links is counted as it stands: a word never spans white space, so it has the
    // words its tokens joined by single spaces would have, and a text without links is one pass.
    return withWordIterator([&](UBreakIterator* words) {
        qsizetype count = 0, runStart = 0;
        forEachToken(text, [&](qsizetype start, QStringView token) {
            if (isLink(token)) {
                count += countWords(words, text.sliced(runStart, start - runStart));
                runStart = start + token.size();
            }
            return true;
        });
        return count + countWords(words, text.sliced(runStart));
    });
}

QString minimalLanguageIdentifier(const QString& code) {
    UErrorCode status = U_ZERO_ERROR;
    char parsed[ULOC_FULLNAME_CAPACITY];
    uloc_forLanguageTag(code.toUtf8().constData(), parsed, sizeof parsed, nullptr, &status);
    char minimal[ULOC_FULLNAME_CAPACITY];
    uloc_minimizeSubtags(parsed, minimal, sizeof minimal, &status);
    char tag[ULOC_FULLNAME_CAPACITY];
    uloc_toLanguageTag(minimal, tag, sizeof tag, false, &status);
    if (U_FAILURE(status)) return code;
    return QString::fromUtf8(tag);
}

namespace NoteLanguageBackfill {

int run(const QList<Note>& notes, const std::function<void(const Note&)>& saveWithoutTouch, LanguageDetecting& detector,
        tessaline::Preferences& defaults) {
    const QString key = QString::fromLatin1(doneKey);
    if (defaults.boolValue(key, false)) return 0;
    int relabelled = 0;
    for (const Note& note : notes) {
        if (note.languageCode != QStringLiteral("en") || note.transcript.isEmpty()) continue;
        const QString detected =
            minimalLanguageIdentifier(detector.detectLanguage(note.transcriptText(), QStringLiteral("en")));
        if (detected == u"en") continue;
        Note changed = note;
        changed.languageCode = detected;
        saveWithoutTouch(changed);
        ++relabelled;
    }
    defaults.setValue(key, true);
    return relabelled;
}

}  // namespace NoteLanguageBackfill

}  // namespace corvella
