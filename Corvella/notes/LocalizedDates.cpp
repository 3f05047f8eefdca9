#include "Corvella/notes/LocalizedDates.h"

#include <QLocale>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <unordered_map>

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

struct DateFormatCloser {
    void operator()(UDateFormat* fmt) const { udat_close(fmt); }
};
using DateFormatPointer = std::unique_ptr<UDateFormat, DateFormatCloser>;

// Opening a formatter or a pattern generator costs milliseconds, and a card grid formats hundreds of
// dates at once: the formatters are kept per thread, for the locale and time zone they were made in.
// `style` is a skeleton, or a name starting with '@' for a fixed style.
UDateFormat* cachedDateFormat(const QString& style, const QByteArray& locale,
                              const std::function<DateFormatPointer()>& make) {
    thread_local std::unordered_map<QString, DateFormatPointer> formats;
    const QString key = style + u'|' + QString::fromUtf8(locale) + u'|' +
                        QString::fromUtf8(QTimeZone::systemTimeZoneId());
    auto it = formats.find(key);
    if (it == formats.end()) {
        DateFormatPointer made = make();
        if (!made) return nullptr;
        it = formats.emplace(key, std::move(made)).first;
    }
    return it->second.get();
}

}  // namespace

QString mediumDateShortTime(const QDateTime& date) {
    const QByteArray locale = localeName();
    UDateFormat* fmt = cachedDateFormat(QStringLiteral("@medium-short"), locale, [&]() -> DateFormatPointer {
        UErrorCode status = U_ZERO_ERROR;
        DateFormatPointer made(udat_open(UDAT_SHORT, UDAT_MEDIUM, locale.constData(), nullptr, -1, nullptr, -1, &status));
        return U_FAILURE(status) ? nullptr : std::move(made);
    });
    if (!fmt) return date.toLocalTime().toString(Qt::ISODate);
    return format(fmt, date);
}

QString clockTime(const QDateTime& date) {
    return QLocale::system().toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

QString withSkeleton(const QDateTime& date, const QString& skeleton) {
    const QByteArray locale = localeName();
    UDateFormat* fmt = cachedDateFormat(skeleton, locale, [&]() -> DateFormatPointer {
        UErrorCode status = U_ZERO_ERROR;
        UDateTimePatternGenerator* generator = udatpg_open(locale.constData(), &status);
        if (U_FAILURE(status)) return nullptr;
        UChar pattern[128];
        const int32_t length = udatpg_getBestPattern(generator, reinterpret_cast<const UChar*>(skeleton.utf16()),
                                                     static_cast<int32_t>(skeleton.size()), pattern, 128, &status);
        udatpg_close(generator);
        if (U_FAILURE(status)) return nullptr;
        DateFormatPointer made(
            udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.constData(), nullptr, -1, pattern, length, &status));
        return U_FAILURE(status) ? nullptr : std::move(made);
    });
    if (!fmt) return date.toLocalTime().toString(Qt::ISODate);
    return format(fmt, date);
}

}  // namespace corvella::LocalizedDates
