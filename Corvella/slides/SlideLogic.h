#pragma once

#include "Corvella/dictation/VoiceSettings.h"
#include "Corvella/notes/NotesLocation.h"
#include "Corvella/onboarding/SetupIntent.h"
#include "Corvella/server/DictationLanguages.h"
#include "Corvella/server/TranslationMapping.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace corvella {

class OnboardingFlow;

// The choices, texts and rules the slides show, apart from their views.
namespace SlideLogic {

// The cards shown for a list of items with a `code`: the preferred ones first, topped up to `limit`
// from the rest in order; every selected item is shown, taking the place of the last unselected card.
template <typename Item>
QList<Item> featuredLanguages(const QList<Item>& all, const QStringList& preferred, const QSet<QString>& selected,
                              int limit) {
    QList<Item> list;
    for (const QString& code : preferred) {
        auto found = std::find_if(all.begin(), all.end(), [&](const Item& i) { return i.code == code; });
        if (found != all.end()) list.append(*found);
    }
    const qsizetype room = std::max<qsizetype>(0, limit - list.size());
    qsizetype added = 0;
    for (const Item& item : all) {
        if (added >= room) break;
        if (preferred.contains(item.code)) continue;
        list.append(item);
        ++added;
    }
    QSet<QString> shown;
    for (const Item& item : list) shown.insert(item.code);
    for (const Item& item : all) {
        if (!selected.contains(item.code) || shown.contains(item.code)) continue;
        qsizetype at = list.size() - 1;
        while (at >= 0 && selected.contains(list[at].code)) --at;
        if (at >= 0)
            list[at] = item;
        else
            list.append(item);
        shown.insert(item.code);
    }
    return list;
}

// The candidates that match the system's preferred languages (most preferred first; "zh" finds
// "zh-TW"), then the fallback codes, each once, candidates only.
QStringList orderedByPreferredLanguages(const QStringList& candidates, const QStringList& fallback,
                                        const QStringList& systemLanguages);
// The system's preferred languages, most preferred first.
QStringList systemPreferredLanguages();

// The four cards of the dictation-key picker: right Alt, right Super, Fn and one for any
// other key (carrying the current key when it is another one).
struct KeyChoice {
    std::optional<VoiceModifierKey> key;
    bool other = false;
    QString id() const { return key ? VoiceModifierKeys::rawValue(*key) : QStringLiteral("other"); }
    bool operator==(const KeyChoice&) const = default;
};
QList<KeyChoice> keyChoices(std::optional<VoiceModifierKey> current);

// The short name of a key, as on its cap ("Alt", "fn").
QString keyGlyph(VoiceModifierKey key);

// What stands beside a key on the keyboard, as a key card draws it: another cap (blank for the
// space bar), the arrow keys, or the end of the key row.
struct KeyNeighbour {
    enum class Kind { cap, arrows, edge };
    Kind kind = Kind::edge;
    QString symbol;  // a cap's symbol name
    QString text;    // a cap's literal text
    bool operator==(const KeyNeighbour&) const = default;
};
struct KeyNeighbours {
    KeyNeighbour left;
    KeyNeighbour right;
    bool operator==(const KeyNeighbours&) const = default;
};
KeyNeighbours keyNeighbours(VoiceModifierKey key);

// The key text of a language card: none when the language is not picked or one model hears all.
std::optional<QString> languageKeyLabel(const QString& code, const QStringList& picked,
                                        const QList<LanguageShortcut>& shortcuts, VoiceModifierKey dictationKey,
                                        VoiceActivationMode mode);
bool canPromote(const QString& code, const QStringList& picked);

QString trySubtitle(bool dictated, VoiceActivationMode mode, VoiceModifierKey key, VoiceOutputMode output);
QString translationSubtitle(const QList<TranslationMapping>& targets);
QString translationDownloadText(const QList<TranslationMapping>& missing);
// Said in the download row when a language's data was refused or did not arrive.
QString translationDownloadFailure(const QString& name);
QString doneTitle(bool skippedAccessibility);
QString doneSubtitle(bool skippedAccessibility, SetupIntent intent);
std::optional<QString> doneTranslationRow(VoiceModifierKey key, const QList<TranslationMapping>& targets);
QString captureShortcutDetail(const QString& chordLabel);

// Where notes go when the user confirms the notes slide. Notes already in the library stay where
// they are: a different pick is not stored, and the slide says where the notes are.
struct NotesConfirmation {
    NotesLocation stored;
    std::optional<QString> notice;
};
NotesConfirmation confirmNotesLocation(NotesLocation picked, NotesLocation inUse, bool libraryHasNotes);
bool folderHasEntries(const QString& folder);

// The features slide's switches, in card order, and their stored on state.
enum class Feature { rewriting, tidying, notetaker, livePreview, learning, sharing };
QList<Feature> features();
QString featureName(Feature feature);
std::optional<Feature> featureFromName(const QString& name);
// `syncedFolder`: whether there is a synced folder for the setup to follow through; without one sharing
// is shown off, whatever its switch says.
QSet<Feature> loadEnabledFeatures(const tessaline::Preferences& prefs, bool syncedFolder);
void writeFeature(Feature feature, bool on, tessaline::Preferences& prefs);

}  // namespace SlideLogic
}  // namespace corvella
