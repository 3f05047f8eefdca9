#include "Corvella/notes/LocalizedDates.h"

#include <QLocale>

#include <unicode/udat.h>
#include <unicode/udatpg.h>

namespace corvella::LocalizedDates {

namespace {

QByteArray localeName() {
    return QLocale::system().name().toUtf8();
}

QString format(UDateFormat* fmt, const QDateTime& date) {
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[256];
    const int32_t length =
        udat_format(fmt, static_cast<UDate>(date.toMSecsSinceEpoch()), buffer, 256, nullptr, &status);
    if (U_FAILURE(status)) return date.toLocalTime().toString(Qt::ISODate);
    return QString(reinterpret_cast<const QChar*>(buffer), std::min<int32_t>(length, 256));
}

}  // namespace

QString mediumDateShortTime(const QDateTime& date) {
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* fmt = udat_open(UDAT_SHORT, UDAT_MEDIUM, localeName().constData(), nullptr, -1, nullptr, -1, &status);
    if (U_FAILURE(status)) return date.toLocalTime().toString(Qt::ISODate);
    const QString text = format(fmt, date);
    udat_close(fmt);
    return text;
}

QString withSkeleton(const QDateTime& date, const QString& skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray locale = localeName();
    UDateTimePatternGenerator* generator = udatpg_open(locale.constData(), &status);
    if (U_FAILURE(status)) return date.toLocalTime().toString(Qt::ISODate);
    UChar pattern[128];
    const int32_t length = udatpg_getBestPattern(generator, reinterpret_cast<const UChar*>(skeleton.utf16()),
                                                 static_cast<int32_t>(skeleton.size()), pattern, 128, &status);
    udatpg_close(generator);
    if (U_FAILURE(status)) return date.toLocalTime().toString(Qt::ISODate);
    UDateFormat* fmt = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.constData(), nullptr, -1, pattern, length, &status);
    if (U_FAILURE(status)) return date.toLocalTime().toString(Qt::ISODate);
    const QString text = format(fmt, date);
    udat_close(fmt);
    return text;
}

}  // namespace corvella::LocalizedDates
