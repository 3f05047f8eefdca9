#include "Corvella/settings/TranslationGroupModel.h"

#include "Corvella/dictation/LetterBinding.h"
#include "Corvella/dictation/VoiceSettings.h"
#include "Corvella/server/PromptPreset.h"
#include "Corvella/server/TranslationService.h"
#include "Corvella/settings/ShortcutChoice.h"
#include "TessalineUtils/Preferences.h"
#include "platform/translation/Translator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariantMap>
#include <algorithm>

namespace corvella {

namespace {
const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

TranslationGroupModel::TranslationGroupModel(QObject* parent)
    : TranslationGroupModel(
          tessaline::Preferences::standard(), DictationNeighbours::shared(),
          Sources{[] { return TranslationTargets::offered(TranslationService::shared().translator()); },
                  [](const QList<TranslationMapping>& mappings) {
                      QSet<QString> codes;
                      for (const auto& m : TranslationService::shared().missingDownloads(mappings))
                          codes.insert(m.languageCode);
                      return codes;
                  },
                  [](QString code) { return TranslationService::shared().download(std::move(code)); }},
          parent) {
    // The installed pairs are read in the background: a language shown as missing before they are in is
    // shown again once they are.
    // Only when that changes what the rows show: rebuilt rows would close a letter menu open on one.
    connect(&TranslationService::shared().translator(), &platform::translation::Translator::pairsChanged, this,
            [this] {
                if (reread()) emit changed();
            });
}

TranslationGroupModel::TranslationGroupModel(tessaline::Preferences& prefs, const DictationNeighbours& letters,
                                             Sources sources, QObject* parent)
    : QObject(parent),
      prefs_(prefs),
      letters_(letters),
      sources_(std::move(sources)),
      mappings_(TranslationMapping::loadAll(prefs)) {
    refresh();
}

void TranslationGroupModel::refresh() {
    reread();
    emit changed();
}

bool TranslationGroupModel::reread() {
    const QList<TranslationTargets::Offered> offered = offered_;
    const QSet<QString> missing = missing_;
    if (sources_.offered) offered_ = sources_.offered();
    if (sources_.missing) missing_ = sources_.missing(mappings_);
    return offered_ != offered || missing_ != missing;
}

QSet<QString> TranslationGroupModel::boundLetters() const {
    const auto table = LetterBinding::all(letters_);
    QSet<QString> taken(table.keyBegin(), table.keyEnd());
    for (const TranslationMapping& m : mappings_) taken.insert(m.letter);
    return taken;
}

QStringList TranslationGroupModel::letterChoices(const QString& code) const {
    QSet<QString> taken = boundLetters();
    for (const TranslationMapping& m : mappings_)
        if (m.languageCode == code) taken.remove(m.letter);
    QStringList out;
    for (QChar c : alphabet)
        if (!taken.contains(QString(c))) out << QString(c);
    return out;
}

QVariantList TranslationGroupModel::mappingsVariant() const {
    const VoiceModifierKey key = VoiceSettings::dictationKey(prefs_);
    QVariantList out;
    for (const TranslationMapping& m : mappings_)
        out.append(QVariantMap{{QStringLiteral("letter"), m.letter},
                               {QStringLiteral("code"), m.languageCode},
                               {QStringLiteral("name"), m.displayName},
                               {QStringLiteral("missing"), missing_.contains(m.languageCode)},
                               {QStringLiteral("choices"), ShortcutChoice::toVariant(ShortcutChoice::choices(
                                                               letterChoices(m.languageCode), key))}});
    return out;
}

QVariantList TranslationGroupModel::available() const {
    QVariantList out;
    for (const auto& o : offered_)
        if (std::none_of(mappings_.begin(), mappings_.end(), [&](const auto& m) { return m.languageCode == o.code; }))
            out.append(QVariantMap{{QStringLiteral("code"), o.code}, {QStringLiteral("name"), o.name}});
    return out;
}

QString TranslationGroupModel::keySymbol() const {
    return ShortcutChoice::modifierSymbol(prefs_.string(QStringLiteral("dictation_key")).value_or(QString()));
}

bool TranslationGroupModel::hintIsWarning() const {
    const auto mode = prefs_.string(QStringLiteral("voice_activation_mode")).value_or(QStringLiteral("holdToRecord"));
    return mode == u"toggleRecording" || mode == u"doubleTapToStart";
}

QString TranslationGroupModel::hint() const {
    if (mappings_.isEmpty()) return {};
    if (hintIsWarning())
        return QCoreApplication::translate("TranslationGroup",
                                           "These letters need your dictation key held down. Change it in Dictation.");
    const auto key = VoiceModifierKeys::fromRaw(prefs_.string(QStringLiteral("dictation_key")).value_or(QString()));
    const TranslationMapping& first = mappings_.first();
    return QCoreApplication::translate("TranslationGroup", "Hold %1 to speak %2, translated on this computer.")
        .arg(ShortcutChoice::withLetter(key.value_or(VoiceModifierKey::option), first.letter), first.displayName);
}

void TranslationGroupModel::add(const QString& code) {
    const auto found = std::find_if(offered_.begin(), offered_.end(), [&](const auto& o) { return o.code == code; });
    if (found == offered_.end()) return;
    const auto table = LetterBinding::all(letters_);
    applyMappings(
        TranslationTargets::toggle(code, found->name, mappings_, QSet<QString>(table.keyBegin(), table.keyEnd())));
}

void TranslationGroupModel::remove(const QString& code) {
    for (const TranslationMapping& m : mappings_)
        if (m.languageCode == code)
            return applyMappings(TranslationTargets::toggle(code, m.displayName, mappings_, {}));
}

void TranslationGroupModel::setLetter(const QString& code, const QString& letter) {
    if (!letterChoices(code).contains(letter)) return;
    applyMappings(TranslationTargets::setLetter(code, letter, mappings_));
}

void TranslationGroupModel::applyMappings(const QList<TranslationMapping>& list) {
    if (list == mappings_) return;
    QSet<QString> before;
    for (const TranslationMapping& m : mappings_) before.insert(m.letter);
    QStringList newlyTaken;
    for (const TranslationMapping& m : list)
        if (!before.contains(m.letter)) newlyTaken << m.letter;
    mappings_ = list;
    for (const QString& letter : newlyTaken) {
        QList<PromptPreset> presets = PromptPreset::loadAll(prefs_);
        const auto holder = std::find_if(presets.begin(), presets.end(),
                                         [&](const PromptPreset& p) { return p.shortcutLetter() == letter; });
        if (holder == presets.end()) continue;
        const auto table = LetterBinding::all(letters_);
        QSet<QString> taken(table.keyBegin(), table.keyEnd());
        taken.insert(letter);
        for (const TranslationMapping& m : mappings_) taken.insert(m.letter);
        holder->shortcut = TranslationTargets::freeLetter(holder->name, taken);
        PromptPreset::saveAll(prefs_, presets);
    }
    TranslationMapping::saveAll(prefs_, mappings_);
    if (sources_.missing) missing_ = sources_.missing(mappings_);
    emit changed();
}

void TranslationGroupModel::download(const QString& code) {
    if (!downloading_.isEmpty() || !sources_.download) return;
    downloading_ = code;
    emit changed();
    QPointer<TranslationGroupModel> self(this);
    auto run = [](QPointer<TranslationGroupModel> self, QCoro::Task<bool> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const std::exception&) {
            // A failed download leaves the language missing; its button comes back.
        }
        if (!self) co_return;
        self->downloading_.clear();
        self->refresh();
    };
    auto task = sources_.download(code);
    // The frame lives on after the handle goes, until the download ends.
    auto running = run(self, std::move(task));
}

}  // namespace corvella

#include "moc_TranslationGroupModel.cpp"
