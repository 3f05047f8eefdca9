#include "Corvella/slides/SlideLogic.h"

#include "Corvella/dictation/GlobalShortcuts.h"
#include "Corvella/engines/LocaleLanguage.h"
#include "Corvella/settings/ShortcutChoice.h"
#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

namespace corvella::SlideLogic {

namespace {
QString slideTr(const char* text) {
    return QCoreApplication::translate("OnboardingSlides", text);
}
}  // namespace

QStringList orderedByPreferredLanguages(const QStringList& candidates, const QStringList& fallback,
                                        const QStringList& systemLanguages) {
    QStringList identifiers;
    for (const QString& language : systemLanguages) {
        const QString minimal = LocaleLanguage(language).minimalIdentifier();
        if (!minimal.isEmpty() && !identifiers.contains(minimal)) identifiers << minimal;
    }
    QStringList matches;
    for (const QString& id : identifiers) {
        if (candidates.contains(id)) {
            matches << id;
            continue;
        }
        auto prefixed = std::find_if(candidates.begin(), candidates.end(),
                                     [&](const QString& c) { return c.startsWith(id + u'-'); });
        if (prefixed != candidates.end()) matches << *prefixed;
    }
    QStringList out;
    for (const QString& code : matches + fallback)
        if (candidates.contains(code) && !out.contains(code)) out << code;
    return out;
}

QStringList systemPreferredLanguages() {
    QStringList languages;
    for (const QString& language : QLocale::system().uiLanguages()) languages << QString(language).replace(u'_', u'-');
    return languages;
}

QList<KeyChoice> keyChoices(std::optional<VoiceModifierKey> current) {
    using K = VoiceModifierKey;
    const bool fixed = !current || *current == K::fn || *current == K::option || *current == K::command;
    return {{K::option, false}, {K::command, false}, {K::fn, false}, {fixed ? std::nullopt : current, true}};
}

QString keyGlyph(VoiceModifierKey key) {
    return ShortcutChoice::modifierGlyph(key);
}

KeyNeighbours keyNeighbours(VoiceModifierKey key) {
    using K = VoiceModifierKey;
    using N = KeyNeighbour;
    const auto cap = [](const QString& text) { return N{N::Kind::cap, {}, text}; };
    const auto capOf = [&](K neighbour) { return cap(VoiceModifierKeys::capText(neighbour)); };
    const N edge{N::Kind::edge, {}, {}};
    const N arrows{N::Kind::arrows, {}, {}};
    const N space{N::Kind::cap, {}, {}};
    const N menu = cap(slideTr("Menu"));
    // A PC keyboard's bottom row: Ctrl, Super, Alt, space, Alt, Super, Menu, Ctrl, then the arrows;
    // laptops put Fn in the corner before Ctrl.
    switch (key) {
        case K::fn:
            return {edge, capOf(K::control)};
        case K::control:
            return {edge, capOf(K::commandLeft)};
        case K::commandLeft:
            return {capOf(K::control), capOf(K::optionLeft)};
        case K::optionLeft:
            return {capOf(K::commandLeft), space};
        case K::option:
            return {space, capOf(K::command)};
        case K::command:
            return {capOf(K::option), menu};
        case K::controlRight:
            return {menu, arrows};
        case K::shiftRight:
            return {cap(QStringLiteral("/")), edge};
    }
    return {edge, edge};
}

std::optional<QString> languageKeyLabel(const QString& code, const QStringList& picked,
                                        const QList<LanguageShortcut>& shortcuts, VoiceModifierKey dictationKey,
                                        VoiceActivationMode mode) {
    if (!picked.contains(code)) return std::nullopt;
    const auto sameGroup = [](const QString& a, const QString& b) {
        return a == b || (DictationLanguages::isSharedModelCode(a) && DictationLanguages::isSharedModelCode(b));
    };
    auto found = std::find_if(shortcuts.begin(), shortcuts.end(),
                              [&](const LanguageShortcut& s) { return sameGroup(s.languageCode, code); });
    if (found == shortcuts.end()) return shortcuts.isEmpty() ? std::nullopt : std::optional(keyGlyph(dictationKey));
    if (mode == VoiceActivationMode::holdToRecord) return ShortcutChoice::withLetter(dictationKey, found->letter);
    const auto own = found->modifierKey ? VoiceModifierKeys::fromRaw(*found->modifierKey) : std::nullopt;
    return own ? std::optional(keyGlyph(*own)) : std::nullopt;
}

bool canPromote(const QString& code, const QStringList& picked) {
    if (!picked.contains(code) || picked.isEmpty()) return false;
    const QString& main = picked.first();
    const bool sameGroup =
        code == main || (DictationLanguages::isSharedModelCode(code) && DictationLanguages::isSharedModelCode(main));
    return !sameGroup;
}

QString trySubtitle(bool dictated, VoiceActivationMode mode, VoiceModifierKey key, VoiceOutputMode output) {
    if (!dictated) {
        const QString name = VoiceModifierKeys::displayName(key);
        switch (mode) {
            case VoiceActivationMode::toggleRecording:
                return slideTr("Press %1, say anything, then press it again.").arg(name);
            case VoiceActivationMode::holdToRecord:
                return slideTr("Hold %1, say anything, then let go.").arg(name);
            case VoiceActivationMode::doubleTapToStart:
                return slideTr("Tap %1 twice, say anything, then tap it once more.").arg(name);
        }
    }
    switch (output) {
        case VoiceOutputMode::inputDirectly:
            return slideTr("Everywhere else it goes straight into whatever you were typing in.");
        case VoiceOutputMode::copyToClipboard:
            return slideTr("Everywhere else it lands on your clipboard, ready to paste.");
        case VoiceOutputMode::inputAndCopy:
            return slideTr("Everywhere else it goes straight in, and stays on your clipboard too.");
    }
    return {};
}

QString translationSubtitle(const QList<TranslationMapping>& targets) {
    if (targets.isEmpty())
        return slideTr(
            "Hold your dictation key and tap a letter while you speak, and the text arrives translated. "
            "Skip this if you never need it.");
    const TranslationMapping& first = targets.first();
    if (targets.size() == 1)
        return slideTr("Hold your dictation key and tap %1 while you talk, and it arrives in %2.")
            .arg(first.letter, first.displayName);
    return slideTr(
               "Hold your dictation key and tap %1 while you talk, and it arrives in %2. Every language you pick "
               "gets a letter of its own.")
        .arg(first.letter, first.displayName);
}

QString translationDownloadText(const QList<TranslationMapping>& missing) {
    if (missing.isEmpty()) return {};
    if (missing.size() == 1) return slideTr("%1 needs a one-time download.").arg(missing.first().displayName);
    return slideTr("%1 languages need a one-time download.").arg(missing.size());
}

QString translationDownloadFailure(const QString& name) {
    return slideTr("%1 didn't download. Try again.").arg(name);
}

QString doneTitle(bool skippedAccessibility) {
    return skippedAccessibility ? slideTr("Almost there") : slideTr("You're set");
}

QString doneSubtitle(bool skippedAccessibility, SetupIntent intent) {
    if (skippedAccessibility)
        return slideTr(
            "Corvella is installed and your microphone works. One permission is still missing before it "
            "can type.");
    switch (intent) {
        case SetupIntent::type:
            return slideTr("Hold your key anywhere on your desktop and start talking.");
        case SetupIntent::keep:
            return slideTr("Corvella is set up to keep what gets said.");
        case SetupIntent::day:
            return slideTr("Corvella is set up to turn what you say into a list.");
    }
    return {};
}

std::optional<QString> doneTranslationRow(VoiceModifierKey key, const QList<TranslationMapping>& targets) {
    if (targets.isEmpty()) return std::nullopt;
    return slideTr("Hold %1 and tap %2 while you talk to get %3.")
        .arg(keyGlyph(key), targets.first().letter, targets.first().displayName);
}

QString captureShortcutDetail(const QString& chordLabel) {
    return slideTr("%1 from any app: a link, a file or a note, straight into your library.")
        .arg(chordLabel.isEmpty() ? GlobalShortcuts::defaultChord(GlobalShortcut::capture)->displayLabel()
                                  : chordLabel);
}

bool folderHasEntries(const QString& folder) {
    return !QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
}

NotesConfirmation confirmNotesLocation(NotesLocation picked, NotesLocation inUse, bool libraryHasNotes) {
    if (picked == inUse || !libraryHasNotes) return {picked, std::nullopt};
    return {inUse, slideTr("Your notes stay in %1. Move them in Settings, under Notes, when you want them in %2.")
                       .arg(NotesLocations::title(inUse), NotesLocations::title(picked))};
}

QList<Feature> features() {
    return {Feature::rewriting,   Feature::tidying,  Feature::notetaker,
            Feature::livePreview, Feature::learning, Feature::sharing};
}

QString featureName(Feature feature) {
    static const char* const names[] = {"rewriting", "tidying", "notetaker", "livePreview", "learning", "sharing"};
    return QString::fromLatin1(names[static_cast<int>(feature)]);
}

std::optional<Feature> featureFromName(const QString& name) {
    for (Feature f : features())
        if (featureName(f) == name) return f;
    return std::nullopt;
}

QSet<Feature> loadEnabledFeatures(const tessaline::Preferences& prefs, bool syncedFolder) {
    QSet<Feature> on;
    if (prefs.boolValue(QStringLiteral("enhancement_enabled"))) on << Feature::rewriting;
    if (prefs.storedObject(QStringLiteral("auto_cleanup_level")).has_value()
            ? prefs.string(QStringLiteral("auto_cleanup_level")) != QStringLiteral("none")
            : true)
        on << Feature::tidying;
    const auto storedTrueOrAbsent = [&](const char* key) {
        const auto stored = prefs.storedObject(QString::fromLatin1(key));
        return !stored || prefs.boolValue(QString::fromLatin1(key));
    };
    if (storedTrueOrAbsent("notetaker_offers_to_record_calls")) on << Feature::notetaker;
    if (prefs.boolValue(QStringLiteral("live_preview_enabled"))) on << Feature::livePreview;
    if (prefs.boolValue(QStringLiteral("voice_learn_corrections"))) on << Feature::learning;
    // The switch is on until turned off, but it does nothing without a synced folder: not shown on then.
    if (syncedFolder && storedTrueOrAbsent("icloud_sync_enabled")) on << Feature::sharing;
    return on;
}

void writeFeature(Feature feature, bool on, tessaline::Preferences& prefs) {
    switch (feature) {
        case Feature::rewriting:
            return;  // the flow stores rewriting with its key
        case Feature::tidying:
            prefs.setValue(QStringLiteral("auto_cleanup_level"), on ? QStringLiteral("light") : QStringLiteral("none"));
            return;
        case Feature::notetaker:
            prefs.setValue(QStringLiteral("notetaker_offers_to_record_calls"), on);
            return;
        case Feature::livePreview:
            prefs.setValue(QStringLiteral("live_preview_enabled"), on);
            return;
        case Feature::learning:
            prefs.setValue(QStringLiteral("voice_learn_corrections"), on);
            return;
        case Feature::sharing:
            prefs.setValue(QStringLiteral("icloud_sync_enabled"), on);
            return;
    }
}

}  // namespace corvella::SlideLogic
