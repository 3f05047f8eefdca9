#include "Corvella/engines/LocaleLanguage.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

namespace corvella {
namespace {

QString toTag(const char* localeId) {
    char tag[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_toLanguageTag(localeId, tag, sizeof tag, false, &status);
    if (U_FAILURE(status) || length <= 0) return {};
    return QString::fromLatin1(tag, length);
}

QByteArray toLocaleId(const QString& identifier) {
    char id[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray tag = identifier.toLatin1();
    int32_t parsed = 0;
    const int32_t length = uloc_forLanguageTag(tag.constData(), id, sizeof id, &parsed, &status);
    if (U_FAILURE(status) || length <= 0) return {};
    return QByteArray(id, length);
}

}  // namespace

LocaleLanguage::LocaleLanguage(const QString& identifier) {
    QString tag = identifier.trimmed();
    tag.replace(u'_', u'-');
    const QByteArray id = toLocaleId(tag);
    const QString canonical = id.isEmpty() ? QString() : toTag(id.constData());
    identifier_ = canonical.isEmpty() || canonical == u"und" ? tag : canonical;
}

QString LocaleLanguage::minimalIdentifier() const {
    const QByteArray id = toLocaleId(identifier_);
    if (id.isEmpty()) return identifier_;
    char minimal[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_minimizeSubtags(id.constData(), minimal, sizeof minimal, &status);
    if (U_FAILURE(status) || length <= 0) return identifier_;
    const QString tag = toTag(QByteArray(minimal, length).constData());
    return tag.isEmpty() ? identifier_ : tag;
}

std::optional<QString> LocaleLanguage::languageCode() const {
    const QByteArray id = toLocaleId(identifier_);
    if (id.isEmpty()) return std::nullopt;
    char language[ULOC_LANG_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLanguage(id.constData(), language, sizeof language, &status);
    if (U_FAILURE(status) || length <= 0) return std::nullopt;
    const QString code = QString::fromLatin1(language, length);
    if (code == u"und") return std::nullopt;
    return code;
}

QString LocaleLanguage::displayName() const {
    const QString minimal = minimalIdentifier();
    const QByteArray id = toLocaleId(minimal);
    if (id.isEmpty()) return minimal;
    // ICU answers with the code itself when it has no name; that is the fallback wanted here.
    icu::UnicodeString name;
    icu::Locale(id.constData()).getDisplayName(icu::Locale::getDefault(), name);
    if (name.isEmpty()) return minimal;
    return QString(reinterpret_cast<const QChar*>(name.getBuffer()), name.length());
}

}  // namespace corvella
