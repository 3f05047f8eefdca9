#include "Corvella/notelist/NoteMark.h"

#include "Corvella/notelist/NoteFacets.h"
#include "Corvella/notes/NoteWords.h"
#include "TessalineErrors/LogFormats.h"

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <QCoreApplication>
#include <QLocale>
#include <cmath>
#include <vector>

namespace corvella {

QString spokenDuration(qint64 seconds) {
    const qint64 hours = seconds / 3600, minutes = (seconds % 3600) / 60, rest = seconds % 60;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(QLocale().name().toUtf8().constData());
    icu::MeasureFormat format(locale, UMEASFMT_WIDTH_WIDE, status);
    std::vector<icu::Measure> parts;
    auto add = [&](qint64 value, icu::MeasureUnit* unit) {
        if (value > 0 && U_SUCCESS(status))
            parts.emplace_back(icu::Formattable(static_cast<int64_t>(value)), unit, status);
        else
            delete unit;
    };
    add(hours, icu::MeasureUnit::createHour(status));
    add(minutes, icu::MeasureUnit::createMinute(status));
    add(rest, icu::MeasureUnit::createSecond(status));
    if (parts.empty() && U_SUCCESS(status))
        parts.emplace_back(icu::Formattable(static_cast<int64_t>(0)), icu::MeasureUnit::createSecond(status), status);
    icu::UnicodeString out;
    icu::FieldPosition position;
    if (U_SUCCESS(status))
        format.formatMeasures(parts.data(), static_cast<int32_t>(parts.size()), out, position, status);
    if (U_FAILURE(status)) return tessaline::formatClockSeconds(seconds);
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

namespace {
// The longest start of `text` within `length` code units that ends at white space: its tokens, links or
// not, are whole tokens of the text, so its words are no more than the text's.
QStringView wholeTokensWithin(QStringView text, qsizetype length) {
    if (text.size() <= length) return text;
    while (length > 0 && !text[length].isSpace()) --length;
    return text.first(length);
}
}  // namespace

NoteMark NoteMark::make(const Note& note, bool hasPicture, const QStringList& fileNames, const BodyWords& bodyWords) {
    const NoteFacet facet = facetOf(note);
    NoteMark mark;
    switch (facet) {
        case NoteFacet::meeting:
            mark.systemImage = QStringLiteral("person.2.wave.2");
            break;
        case NoteFacet::memo:
            mark.systemImage = QStringLiteral("waveform");
            break;
        case NoteFacet::written:
            mark.systemImage = QStringLiteral("text.alignleft");
            break;
        case NoteFacet::bookmark:
            mark.systemImage = QStringLiteral("bookmark");
            break;
    }
    mark.tag = NoteFacets::singularTitle(facet);

    if (facet == NoteFacet::meeting || facet == NoteFacet::memo) {
        mark.kind = facet == NoteFacet::meeting ? QCoreApplication::translate("NoteMark", "Meeting")
                                                : QCoreApplication::translate("NoteMark", "Memo");
        if (note.duration && *note.duration > 0) {
            const auto seconds = static_cast<qint64>(std::llround(*note.duration));
            mark.length = tessaline::formatRoundedClockDuration(*note.duration);
            mark.spokenLength = spokenDuration(seconds);
        }
        return mark;
    }

    const std::optional<qsizetype> counted =
        bodyWords ? bodyWords(note) : std::optional<qsizetype>(countWordsBesideLinks(note.body));
    // Until they are counted, the words of the body's head tell whether it has any.
    const qsizetype words = counted ? *counted : countWordsBesideLinks(wholeTokensWithin(note.body, 4096));
    const bool hasAddress = note.source && note.source->url;
    bool counts = true;
    if (hasAddress)
        mark.kind = QCoreApplication::translate("NoteMark", "Link");
    else if (words >= 1)
        mark.kind = QCoreApplication::translate("NoteMark", "Note");
    else if (!fileNames.isEmpty())
        mark.kind = QCoreApplication::translate("NoteMark", "File"), counts = false;
    else if (hasPicture)
        mark.kind = QCoreApplication::translate("NoteMark", "Photo"), counts = false;
    else
        mark.kind = QCoreApplication::translate("NoteMark", "Note");
    if (counts && counted && words >= 1) {
        // No English catalogue is loaded, so the singular is spelled out here.
        mark.length = words == 1 ? QCoreApplication::translate("NoteMark", "1 word")
                                 : QCoreApplication::translate("NoteMark", "%n words", nullptr, static_cast<int>(words));
        mark.spokenLength = mark.length;
    }
    return mark;
}

}  // namespace corvella
