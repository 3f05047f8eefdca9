#include "Corvella/notes/NoteWords.h"

#include "TessalineUtils/Preferences.h"

#include <QLocale>

#include <unicode/ubrk.h>
#include <unicode/uloc.h>

namespace corvella {

qsizetype countWords(const QString& text) {
    if (text.isEmpty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray locale = QLocale::system().name().toUtf8();
    UBreakIterator* words = ubrk_open(UBRK_WORD, locale.constData(), reinterpret_cast<const UChar*>(text.utf16()),
                                      static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return 0;
    qsizetype count = 0;
    ubrk_first(words);
    while (ubrk_next(words) != UBRK_DONE)
        if (ubrk_getRuleStatus(words) != UBRK_WORD_NONE) ++count;
    ubrk_close(words);
    return count;
}

QString stripLinks(const QString& text) {
    QStringList kept;
    QString token;
    auto flush = [&] {
        if (token.isEmpty()) return;
        if (!token.contains(QLatin1StringView("://")) && !token.toLower().startsWith(QLatin1StringView("www.")))
            kept.append(token);
        token.clear();
    };
    for (QChar c : text) {
        if (c.isSpace())
            flush();
        else
            token.append(c);
    }
    flush();
    return kept.join(u' ');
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
