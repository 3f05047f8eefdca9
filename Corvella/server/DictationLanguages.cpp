#include "Corvella/server/DictationLanguages.h"

#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/dictation/LetterBinding.h"
#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/ParakeetEngine.h"
#include "Corvella/engines/ParakeetJapaneseEngine.h"
#include "Corvella/engines/SpeechAnalyzerEngine.h"
#include "Corvella/postprocess/NormalizationLanguage.h"
#include "Corvella/server/TranslationTargets.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>

namespace corvella::DictationLanguages {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

namespace {
QString key(SettingsKey k) {
    return SettingsKeys::rawValue(k);
}
// A mirrored list is bounded as well as each code in it.
constexpr qsizetype maxStoredCodes = 64;
constexpr qsizetype maxNameLength = 128;
}  // namespace

const QStringList& preferredOrder() {
    static const QStringList order{u"en"_qs, u"zh"_qs, u"es"_qs, u"fr"_qs, u"pt"_qs, u"ru"_qs,    u"de"_qs, u"ja"_qs,
                                   u"ko"_qs, u"it"_qs, u"pl"_qs, u"uk"_qs, u"ro"_qs, u"zh-TW"_qs, u"sr"_qs, u"cs"_qs,
                                   u"bg"_qs, u"hr"_qs, u"be"_qs, u"sk"_qs, u"bs"_qs, u"sl"_qs};
    return order;
}

QStringList sharedModelCodes() {
    QStringList codes;
    for (const LocaleLanguage& language : ParakeetEngine::languages()) codes.append(language.minimalIdentifier());
    return codes;
}

bool isSharedModelCode(const QString& code) {
    return sharedModelCodes().contains(code);
}

bool isPlausibleCode(const QString& code) {
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8}){0,3}$"));
    return code.size() <= 35 && tag.match(code).hasMatch();
}

QStringList loadCodes(const tessaline::Preferences& prefs) {
    if (const auto data = prefs.data(key(SettingsKey::dictationLanguages))) {
        const QJsonDocument doc = QJsonDocument::fromJson(*data);
        QStringList codes;
        if (doc.isArray() && doc.array().size() <= maxStoredCodes)
            for (const QJsonValue& v : doc.array()) {
                if (!v.isString() || !isPlausibleCode(v.toString())) {
                    codes.clear();
                    break;
                }
                codes.append(v.toString());
            }
        if (!codes.isEmpty()) return codes;
    }
    const auto one = prefs.string(key(SettingsKey::dictationLanguage));
    return {one && isPlausibleCode(*one) ? *one : QStringLiteral("en")};
}

QStringList loadCodes() {
    return loadCodes(tessaline::Preferences::standard());
}

QByteArray encodeShortcuts(const QList<LanguageShortcut>& shortcuts) {
    // Written by hand so the members keep their order: languageCode, displayName, letter, modifierKey.
    QByteArray out = "[";
    for (qsizetype i = 0; i < shortcuts.size(); ++i) {
        const LanguageShortcut& s = shortcuts[i];
        auto member = [](const char* name, const QString& value) {
            const QByteArray quoted = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            return QByteArray("\"") + name + "\":" + quoted.mid(1, quoted.size() - 2);
        };
        if (i) out += ',';
        out += '{' + member("languageCode", s.languageCode) + ',' + member("displayName", s.displayName) + ',' +
               member("letter", s.letter);
        if (s.modifierKey) out += ',' + member("modifierKey", *s.modifierKey);
        out += '}';
    }
    return out + ']';
}

std::optional<QList<LanguageShortcut>> decodeShortcuts(const QByteArray& data) {
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isArray() || doc.array().size() > maxStoredCodes) return std::nullopt;
    QList<LanguageShortcut> out;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        const QJsonValue code = o.value(u"languageCode"), name = o.value(u"displayName"), letter = o.value(u"letter");
        if (!code.isString() || !name.isString() || !letter.isString()) return std::nullopt;
        if (!isPlausibleCode(code.toString()) || name.toString().size() > maxNameLength) return std::nullopt;
        LanguageShortcut s{code.toString(), name.toString(), letter.toString(), std::nullopt};
        if (o.contains(u"modifierKey")) {
            if (!o.value(u"modifierKey").isString()) return std::nullopt;
            s.modifierKey = o.value(u"modifierKey").toString();
        }
        out.append(std::move(s));
    }
    return out;
}

QList<LanguageShortcut> loadShortcuts(const tessaline::Preferences& prefs) {
    const auto data = prefs.data(key(SettingsKey::dictationLanguageShortcuts));
    if (!data) return {};
    return decodeShortcuts(*data).value_or(QList<LanguageShortcut>{});
}

QList<LanguageShortcut> loadShortcuts() {
    return loadShortcuts(tessaline::Preferences::standard());
}

void saveShortcuts(const QList<LanguageShortcut>& shortcuts, tessaline::Preferences& prefs) {
    prefs.setValue(key(SettingsKey::dictationLanguageShortcuts), encodeShortcuts(shortcuts));
    emit LetterBindingNotices::shared().letterBindingsDidChange();
}

void saveShortcuts(const QList<LanguageShortcut>& shortcuts) {
    saveShortcuts(shortcuts, tessaline::Preferences::standard());
}

void save(const QStringList& codes, tessaline::Preferences& prefs, const DictationNeighbours& letters) {
    if (codes.isEmpty()) return;
    prefs.setValue(key(SettingsKey::dictationLanguages),
                   QJsonDocument(QJsonArray::fromStringList(codes)).toJson(QJsonDocument::Compact));
    prefs.setValue(key(SettingsKey::dictationLanguage), codes.first());
    syncNormalizationLanguages(codes, prefs);
    saveShortcuts(deriveShortcuts(codes, loadShortcuts(prefs), LetterBinding::takenByPresetsAndTranslations(letters)),
                  prefs);
}

void save(const QStringList& codes, tessaline::Preferences& prefs) {
    save(codes, prefs, DictationNeighbours::shared());
}

void save(const QStringList& codes) {
    save(codes, tessaline::Preferences::standard());
}

QList<Group> groups(const QStringList& codes) {
    const QStringList shared = sharedModelCodes();
    QList<Group> out;
    for (const QString& code : codes) {
        const Group g = shared.contains(code) ? Group::shared() : Group::own(code);
        if (!out.contains(g)) out.append(g);
    }
    return out;
}

std::optional<QString> leadingCode(const Group& group, const QStringList& codes) {
    if (group.kind == Group::Kind::own) return codes.contains(group.code) ? std::optional(group.code) : std::nullopt;
    const QStringList shared = sharedModelCodes();
    for (const QString& code : codes)
        if (shared.contains(code)) return code;
    return std::nullopt;
}

QList<LanguageShortcut> deriveShortcuts(const QStringList& codes, const QList<LanguageShortcut>& stored,
                                        QSet<QString> taken) {
    const QList<Group> all = groups(codes);
    if (all.size() < 2) return {};
    const QStringList shared = sharedModelCodes();
    QList<LanguageShortcut> out;
    for (qsizetype i = 1; i < all.size(); ++i) {
        const Group& group = all[i];
        const auto lead = leadingCode(group, codes);
        if (!lead) continue;
        const QString name = displayName(*lead);
        const auto found = std::find_if(stored.begin(), stored.end(), [&](const LanguageShortcut& s) {
            const bool isShared = shared.contains(s.languageCode);
            return group.kind == Group::Kind::shared ? isShared : (!isShared && s.languageCode == group.code);
        });
        std::optional<QString> letter;
        if (found != stored.end() && !taken.contains(found->letter)) letter = found->letter;
        if (!letter) letter = TranslationTargets::freeLetter(name, taken);
        if (!letter) continue;
        taken.insert(*letter);
        out.append({*lead, name, *letter, found != stored.end() ? found->modifierKey : std::nullopt});
    }
    return out;
}

void syncNormalizationLanguages(const QStringList& codes, tessaline::Preferences& prefs) {
    NormalizationLanguages matched;
    for (const QString& code : codes) {
        const auto language = NormalizationLanguageSet::fromRaw(code);
        if (!language) {
            prefs.remove(key(SettingsKey::voiceNormalizationLanguages));
            return;
        }
        matched.insert(*language);
    }
    NormalizationLanguageSet::save(matched, prefs);
}

QString displayName(const QString& code) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(code.toStdString(), status);
    QString name;
    if (U_SUCCESS(status) && !locale.isBogus()) {
        icu::UnicodeString text;
        locale.getDisplayName(locale, text);
        name = QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
        // ICU echoes the tag when it knows no name.
        if (name == code || name == QString(code).replace(u'-', u'_')) name.clear();
    }
    if (name.isEmpty()) name = code;
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

QList<Offered> offeredFrom(const QStringList& codes) {
    QList<Offered> out;
    for (const QString& code : codes) out.append({code, displayName(code)});
    const QStringList& order = preferredOrder();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(), [&](const Offered& a, const Offered& b) {
        const qsizetype ia = order.indexOf(a.code), ib = order.indexOf(b.code);
        if (ia >= 0 && ib >= 0 && ia != ib) return ia < ib;
        if ((ia >= 0) != (ib >= 0)) return ia >= 0;
        return collator.compare(a.name, b.name) < 0;
    });
    return out;
}

QList<Offered> offered() {
    const EngineRouter router(EngineRouter::appEngines());
    QStringList codes;
    QSet<QString> unheard;
    for (const LocaleLanguage& language : router.supportedLanguages()) {
        const QString code = language.minimalIdentifier();
        if (codes.contains(code)) continue;
        codes.append(code);
        // The platform's recogniser serves these; without one on this computer nothing would be heard.
        const auto platform = std::dynamic_pointer_cast<SpeechAnalyzerEngine>(router.route(language).engine);
        if (platform && !platform->hearsOnThisComputer(language)) unheard.insert(code);
        // Nor without a model of its own that is installed or can be downloaded here.
        if (const auto own = modelInstallation(code);
            own && own->availability() == JapaneseModelInstallation::Availability::unavailable)
            unheard.insert(code);
    }
    QList<Offered> out = offeredFrom(codes);
    for (Offered& o : out) o.available = !unheard.contains(o.code);
    return out;
}

std::shared_ptr<JapaneseModelInstallation> modelInstallation(const QString& code) {
    const EngineRouter router(EngineRouter::appEngines());
    const auto engine = std::dynamic_pointer_cast<ParakeetJapaneseEngine>(router.route(LocaleLanguage(code)).engine);
    if (!engine) return nullptr;
    // The engines live for the process: the installation is shared without being owned.
    return std::shared_ptr<JapaneseModelInstallation>(std::shared_ptr<JapaneseModelInstallation>(),
                                                      &engine->installation());
}

QStringList toggled(const QString& code, const QStringList& codes) {
    if (!codes.contains(code)) return codes + QStringList{code};
    QStringList rest = codes;
    rest.removeAll(code);
    return rest.isEmpty() ? codes : rest;
}

QStringList promoted(const QString& code, const QStringList& codes) {
    if (!codes.contains(code)) return codes;
    const QStringList shared = sharedModelCodes();
    const bool isShared = shared.contains(code);
    QStringList out{code};
    if (isShared)
        for (const QString& c : codes)
            if (c != code && shared.contains(c)) out.append(c);
    for (const QString& c : codes)
        if (!out.contains(c)) out.append(c);
    return out;
}

}  // namespace corvella::DictationLanguages
