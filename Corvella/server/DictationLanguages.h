#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

class JapaneseModelInstallation;
struct DictationNeighbours;

// A letter that, tapped while the dictation key is held, dictates in an extra language group.
struct LanguageShortcut {
    QString languageCode;  // the leading code of the group
    QString displayName;
    QString letter;
    std::optional<QString> modifierKey;  // raw value of a VoiceModifierKey held instead of the dictation key

    const QString& id() const { return languageCode; }
    bool operator==(const LanguageShortcut&) const = default;
};

// The languages the user dictates in. Plain functions over the preferences: nothing is cached, so
// every reader sees what is stored now.
namespace DictationLanguages {

struct Group {
    enum class Kind { own, shared };
    Kind kind = Kind::shared;
    QString code;  // own only

    static Group own(QString code) { return {Kind::own, std::move(code)}; }
    static Group shared() { return {}; }
    bool operator==(const Group&) const = default;
};

struct Offered {
    QString code;
    QString name;
    // False when no recogniser on this computer hears it: shown, but not to be picked.
    bool available = true;
    bool operator==(const Offered&) const = default;
};

// The order in which offered languages are listed; others follow by name.
const QStringList& preferredOrder();

// The codes the shared multilingual recogniser hears together, taken from that engine.
QStringList sharedModelCodes();
bool isSharedModelCode(const QString& code);
// Codes arrive from other machines through the settings mirror: a code is used only when it is a
// short language tag ("en", "zh-TW", "sr-Latn-RS").
bool isPlausibleCode(const QString& code);

QStringList loadCodes(const tessaline::Preferences& prefs);
QStringList loadCodes();
QList<LanguageShortcut> loadShortcuts(const tessaline::Preferences& prefs);
QList<LanguageShortcut> loadShortcuts();
// Stores the picked list and what follows from it; an empty list changes nothing. The letters of
// presets and translations are read from `letters`.
void save(const QStringList& codes, tessaline::Preferences& prefs, const DictationNeighbours& letters);
void save(const QStringList& codes, tessaline::Preferences& prefs);
void save(const QStringList& codes);
// Stores the shortcuts and announces "letterBindingsDidChange".
void saveShortcuts(const QList<LanguageShortcut>& shortcuts, tessaline::Preferences& prefs);
void saveShortcuts(const QList<LanguageShortcut>& shortcuts);

QList<Group> groups(const QStringList& codes);
std::optional<QString> leadingCode(const Group& group, const QStringList& codes);
QList<LanguageShortcut> deriveShortcuts(const QStringList& codes, const QList<LanguageShortcut>& stored,
                                        QSet<QString> taken);
void syncNormalizationLanguages(const QStringList& codes, tessaline::Preferences& prefs);

// The language's own name for itself, first character upper-cased; the code when there is none.
QString displayName(const QString& code);
// The languages the application's engines can hear, in display order.
QList<Offered> offered();
// The installation of a language's own speech model (downloaded apart from the shared one); none
// for a language the shared model or the platform hears.
std::shared_ptr<JapaneseModelInstallation> modelInstallation(const QString& code);
QList<Offered> offeredFrom(const QStringList& codes);
QStringList toggled(const QString& code, const QStringList& codes);
QStringList promoted(const QString& code, const QStringList& codes);

QByteArray encodeShortcuts(const QList<LanguageShortcut>& shortcuts);
std::optional<QList<LanguageShortcut>> decodeShortcuts(const QByteArray& data);

}  // namespace DictationLanguages
}  // namespace corvella
