#include "Corvella/settings/RewritingModel.h"

#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/dictation/LetterBinding.h"
#include "Corvella/dictation/VoiceSettings.h"
#include "Corvella/server/EnhancementClient.h"
#include "Corvella/server/EnhancementPolicy.h"
#include "Corvella/server/TextClipping.h"
#include "Corvella/settings/InstalledApp.h"
#include "Corvella/settings/SettingsEnvironment.h"
#include "Corvella/settings/ShortcutChoice.h"
#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>
#include <algorithm>

namespace corvella {

namespace {
const QString enhancementEnabledKey = QStringLiteral("enhancement_enabled");
const QString rewriteModeKey = QStringLiteral("rewrite_mode");
const QString rewriteKeyKey = QStringLiteral("rewrite_key");
const QString defaultPresetKey = QStringLiteral("default_preset_id");

constexpr VoiceModifierKey rewriteKeyCandidates[] = {VoiceModifierKey::option,  VoiceModifierKey::optionLeft,
                                                     VoiceModifierKey::command, VoiceModifierKey::controlRight,
                                                     VoiceModifierKey::fn,      VoiceModifierKey::shiftRight};

QString presetIdText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString presetTitle(const PromptPreset& preset) {
    return preset.name.isEmpty() ? QCoreApplication::translate("RewritingPane", "Untitled") : preset.name;
}

VoiceModifierKey rewritingDictationKey(const tessaline::Preferences& prefs) {
    return VoiceModifierKeys::fromRaw(prefs.string(QStringLiteral("dictation_key")).value_or(QString()))
        .value_or(VoiceModifierKey::option);
}

QStringList sortedBlocklist(const QSet<QString>& set) {
    QStringList out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

RewritingServices rewritingServicesFromEnvironment() {
    SettingsEnvironment* env = SettingsEnvironment::current();
    if (!env) return {};
    const SettingsActions& actions = env->actions();
    RewritingServices s;
    s.policy = actions.enhancementPolicy ? actions.enhancementPolicy() : nullptr;
    s.applyDictationSettings = [] {
        if (auto* e = SettingsEnvironment::current()) e->applyDictationSettings();
    };
    if (actions.enhancementClient) {
        if (const EnhancementClient* client = actions.enhancementClient())
            s.rewrite = [client = *client](QString prompt, QString transcript, bool deep) {
                return client.enhance(std::move(prompt), std::move(transcript), deep,
                                      EnhancementClient::Purpose::rewrite);
            };
    }
    return s;
}
}  // namespace

const QString RewritingModel::trialSentence_ = QStringLiteral(
    "so um i was thinking maybe we could we could push the launch to next week because the the copy isn't ready");

RewritingModel::RewritingModel(QObject* parent)
    : RewritingModel(tessaline::Preferences::standard(), DictationNeighbours::shared(),
                     rewritingServicesFromEnvironment(), parent) {}

RewritingModel::RewritingModel(tessaline::Preferences& prefs, const DictationNeighbours& letters,
                               RewritingServices services, QObject* parent)
    : QObject(parent),
      prefs_(prefs),
      letters_(letters),
      services_(std::move(services)),
      presets_(PromptPreset::loadAll(prefs)),
      blocked_(sortedBlocklist(EnhancementPolicy::loadBlocklist(prefs))) {
    connect(&prefs_, &tessaline::Preferences::changed, this, [this](const QString& key) {
        if (key == enhancementEnabledKey || key == rewriteModeKey || key == rewriteKeyKey ||
            key == QStringLiteral("dictation_key"))
            emit settingsChanged();
        if (key == defaultPresetKey) emit defaultPresetChanged();
    });
}

RewritingModel::~RewritingModel() {
    *alive_ = false;
}

bool RewritingModel::isEnabled() const {
    return prefs_.boolValue(enhancementEnabledKey, false);
}

void RewritingModel::setEnabled(bool on) {
    if (on == isEnabled()) return;
    prefs_.setValue(enhancementEnabledKey, on);
    if (services_.policy) services_.policy->setEnabled(on);
    emit settingsChanged();
}

QString RewritingModel::rewriteMode() const {
    return prefs_.string(rewriteModeKey).value_or(QStringLiteral("onDemand"));
}

void RewritingModel::setRewriteMode(const QString& raw) {
    if (raw == rewriteMode()) return;
    prefs_.setValue(rewriteModeKey, raw);
    emit settingsChanged();
    if (services_.applyDictationSettings) services_.applyDictationSettings();
}

bool RewritingModel::everyTime() const {
    return rewriteMode() == u"everyTime";
}

QString RewritingModel::rewriteKey() const {
    return prefs_.string(rewriteKeyKey).value_or(QString());
}

void RewritingModel::setRewriteKey(const QString& raw) {
    if (raw == rewriteKey()) return;
    prefs_.setValue(rewriteKeyKey, raw);
    emit settingsChanged();
    if (services_.applyDictationSettings) services_.applyDictationSettings();
}

QVariantList RewritingModel::rewriteKeyChoices() const {
    const VoiceModifierKey dictationKey = rewritingDictationKey(prefs_);
    QList<ShortcutChoice> out;
    for (VoiceModifierKey key : rewriteKeyCandidates) {
        if (key == dictationKey) continue;
        out.append({VoiceModifierKeys::rawValue(key), ShortcutChoice::modifierGlyph(key),
                    VoiceModifierKeys::displayName(key)});
    }
    return ShortcutChoice::toVariant(out);
}

QString RewritingModel::dictationKeyName() const {
    return VoiceModifierKeys::displayName(rewritingDictationKey(prefs_));
}

QString RewritingModel::dictationKeySymbol() const {
    return ShortcutChoice::modifierSymbol(VoiceModifierKeys::rawValue(rewritingDictationKey(prefs_)));
}

QVariantList RewritingModel::presetsVariant() const {
    QVariantList out;
    for (const PromptPreset& p : presets_)
        out.append(QVariantMap{{QStringLiteral("id"), presetIdText(p.id)},
                               {QStringLiteral("name"), p.name},
                               {QStringLiteral("title"), presetTitle(p)},
                               {QStringLiteral("instruction"), p.instruction},
                               {QStringLiteral("symbol"), p.symbol.value_or(QString())},
                               {QStringLiteral("letter"), p.shortcutLetter().value_or(QString())}});
    return out;
}

QVariantList RewritingModel::generalPresets() const {
    QVariantList out;
    for (const PromptPreset& p : PromptPreset::unbound(presets_))
        out.append(
            QVariantMap{{QStringLiteral("value"), presetIdText(p.id)}, {QStringLiteral("title"), presetTitle(p)}});
    return out;
}

QString RewritingModel::defaultPresetId() const {
    const auto preset = PromptPreset::defaultPreset(prefs_, presets_);
    return preset ? presetIdText(preset->id) : QString();
}

void RewritingModel::setDefaultPreset(const QString& id) {
    prefs_.setValue(defaultPresetKey, id);
    emit defaultPresetChanged();
}

bool RewritingModel::canRestore() const {
    return !PromptPreset::missingBuiltIns(presets_, PromptPreset::builtIns(prefs_)).isEmpty();
}

void RewritingModel::storePresets() {
    PromptPreset::saveAll(prefs_, presets_);
    emit presetsChanged();
    // The default falls back to the first general preset when its own is gone.
    emit defaultPresetChanged();
    emit editorChanged();
}

void RewritingModel::addPreset() {
    PromptPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = QCoreApplication::translate("RewritingPane", "New preset");
    presets_.append(preset);
    storePresets();
    open(presetIdText(preset.id));
}

void RewritingModel::deletePreset(const QString& id) {
    const QUuid uuid = QUuid::fromString(id);
    presets_.removeIf([&](const PromptPreset& p) { return p.id == uuid; });
    storePresets();
    if (editing_ == uuid) {
        editing_.reset();
        emit editingChanged();
    }
}

void RewritingModel::restoreBuiltIns() {
    const auto bindings = LetterBinding::all(letters_);
    QSet<QString> taken;
    for (auto it = bindings.begin(); it != bindings.end(); ++it) taken.insert(it.key());
    presets_ = PromptPreset::restoringBuiltIns(presets_, PromptPreset::builtIns(prefs_), taken);
    storePresets();
}

QVariantList RewritingModel::blockedVariant() const {
    QVariantList out;
    for (const QString& id : InstalledApp::installedOnly(blocked_))
        out.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("name"), InstalledApp::displayName(id)}});
    return out;
}

void RewritingModel::addBlocked(const QString& identifier) {
    if (blocked_.contains(identifier) || !InstalledApp::isPlausibleIdentifier(identifier)) return;
    blocked_.append(identifier);
    std::sort(blocked_.begin(), blocked_.end());
    storeBlocking(identifier, true);
}

void RewritingModel::removeBlocked(const QString& identifier) {
    blocked_.removeAll(identifier);
    storeBlocking(identifier, false);
}

void RewritingModel::storeBlocking(const QString& identifier, bool blocked) {
    // The policy stores its whole set, default entries included.
    if (services_.policy) {
        blocked ? services_.policy->block(identifier) : services_.policy->unblock(identifier);
    } else {
        QSet<QString> stored = EnhancementPolicy::loadBlocklist(prefs_);
        blocked ? void(stored.insert(identifier)) : void(stored.remove(identifier));
        EnhancementPolicy::saveBlocklist(prefs_, stored);
    }
    emit blockedChanged();
}

QString RewritingModel::editing() const {
    return editing_ ? presetIdText(*editing_) : QString();
}

PromptPreset* RewritingModel::openPreset() {
    if (!editing_) return nullptr;
    for (PromptPreset& p : presets_)
        if (p.id == *editing_) return &p;
    return nullptr;
}

const PromptPreset* RewritingModel::openPreset() const {
    return const_cast<RewritingModel*>(this)->openPreset();
}

void RewritingModel::open(const QString& id) {
    const QUuid uuid = QUuid::fromString(id);
    editing_ = uuid;
    ++trialGeneration_;
    trial_ = Trial::idle;
    trialText_.clear();
    emit editingChanged();
    emit editorChanged();
    emit trialChanged();
}

void RewritingModel::back() {
    ++trialGeneration_;
    editing_.reset();
    emit editingChanged();
}

QVariantMap RewritingModel::editor() const {
    const PromptPreset* p = openPreset();
    if (!p) return {};
    const QString bound = p->boundBundleIdentifier.value_or(QString());
    return QVariantMap{{QStringLiteral("id"), presetIdText(p->id)},
                       {QStringLiteral("name"), p->name},
                       {QStringLiteral("instruction"), p->instruction},
                       {QStringLiteral("symbol"), p->symbol.value_or(QString())},
                       {QStringLiteral("letter"), p->shortcutLetter().value_or(QString())},
                       {QStringLiteral("hasSample"), p->sample.has_value()},
                       {QStringLiteral("sampleBefore"), p->sample ? p->sample->before : QString()},
                       {QStringLiteral("sampleAfter"), p->sample ? p->sample->after : QString()},
                       {QStringLiteral("boundApp"), bound},
                       {QStringLiteral("boundAppName"), bound.isEmpty() ? QString() : InstalledApp::displayName(bound)},
                       {QStringLiteral("usesDeepModel"), p->usesDeepModel},
                       {QStringLiteral("canTry"), !p->fullInstruction().isEmpty()}};
}

QStringList RewritingModel::availableLetters() const {
    const auto bindings = LetterBinding::all(letters_);
    const PromptPreset* p = openPreset();
    const std::optional<QString> own = p ? p->shortcutLetter() : std::nullopt;
    QStringList out;
    for (char c = 'A'; c <= 'Z'; ++c) {
        const QString letter(QChar::fromLatin1(c));
        if (!bindings.contains(letter) || letter == own) out.append(letter);
    }
    return out;
}

QVariantList RewritingModel::letterChoices() const {
    return ShortcutChoice::toVariant(ShortcutChoice::choices(availableLetters(), rewritingDictationKey(prefs_)));
}

void RewritingModel::editOpen(const std::function<void(PromptPreset&)>& edit) {
    PromptPreset* p = openPreset();
    if (!p) return;
    const PromptPreset before = *p;
    edit(*p);
    if (*p != before) storePresets();
}

void RewritingModel::setName(const QString& name) {
    editOpen([&](PromptPreset& p) { p.name = name; });
}

void RewritingModel::setInstruction(const QString& instruction) {
    PromptPreset* p = openPreset();
    if (!p || p->instruction == instruction) return;
    const bool hadSample = p->sample.has_value();
    editOpen([&](PromptPreset& preset) {
        preset.instruction = instruction;
        preset.sample.reset();
    });
    // A running trial goes on; only the shown result of a sampled preset is dropped.
    if (hadSample) setTrial(Trial::idle);
}

void RewritingModel::setSymbol(const QString& symbol) {
    editOpen([&](PromptPreset& p) { p.symbol = symbol.isEmpty() ? std::nullopt : std::optional<QString>(symbol); });
}

void RewritingModel::setLetter(const QString& letter) {
    editOpen([&](PromptPreset& p) { p.shortcut = letter.isEmpty() ? std::nullopt : std::optional<QString>(letter); });
}

void RewritingModel::setUsesDeepModel(bool on) {
    editOpen([&](PromptPreset& p) { p.usesDeepModel = on; });
}

void RewritingModel::setBoundApp(const QString& identifier) {
    if (!identifier.isEmpty() && !InstalledApp::isPlausibleIdentifier(identifier)) return;
    editOpen([&](PromptPreset& p) {
        p.boundBundleIdentifier = identifier.isEmpty() ? std::nullopt : std::optional<QString>(identifier);
    });
}

void RewritingModel::deleteOpenPreset() {
    if (!editing_) return;
    const QString id = presetIdText(*editing_);
    back();
    deletePreset(id);
}

QStringList RewritingModel::symbols() {
    return {QStringLiteral("checkmark.seal"),
            QStringLiteral("scissors"),
            QStringLiteral("wand.and.stars"),
            QStringLiteral("sparkles"),
            QStringLiteral("textformat"),
            QStringLiteral("text.alignleft"),
            QStringLiteral("list.bullet"),
            QStringLiteral("list.number"),
            QStringLiteral("person.2"),
            QStringLiteral("briefcase"),
            QStringLiteral("bubble.left.and.bubble.right"),
            QStringLiteral("envelope"),
            QStringLiteral("paperplane"),
            QStringLiteral("quote.bubble"),
            QStringLiteral("megaphone"),
            QStringLiteral("graduationcap"),
            QStringLiteral("chevron.left.forwardslash.chevron.right"),
            QStringLiteral("curlybraces"),
            QStringLiteral("doc.text"),
            QStringLiteral("note.text"),
            QStringLiteral("character.book.closed"),
            QStringLiteral("globe"),
            QStringLiteral("lightbulb"),
            QStringLiteral("hammer"),
            QStringLiteral("flask"),
            QStringLiteral("heart"),
            QStringLiteral("star"),
            QStringLiteral("bolt")};
}

QString RewritingModel::trialState() const {
    switch (trial_) {
        case Trial::idle:
            return QStringLiteral("idle");
        case Trial::running:
            return QStringLiteral("running");
        case Trial::done:
            return QStringLiteral("done");
        case Trial::failed:
            return QStringLiteral("failed");
    }
    return {};
}

void RewritingModel::setTrial(Trial trial, const QString& text) {
    trial_ = trial;
    trialText_ = text;
    emit trialChanged();
}

QString RewritingModel::clientErrorMessage(const std::exception& error) {
    using Kind = EnhancementClient::ErrorKind;
    if (const auto* client = dynamic_cast<const EnhancementClient::ClientError*>(&error)) {
        switch (client->kind()) {
            case Kind::server:
                return QCoreApplication::translate("RewritingPane", "The server said: %1").arg(client->text());
            case Kind::consentRequired:
                return QCoreApplication::translate("RewritingPane", "Allow sending this text first.");
            case Kind::offline:
                return QCoreApplication::translate("RewritingPane",
                                                   "No answer from the server. Check your connection and try again.");
            case Kind::timedOut:
                return QCoreApplication::translate("RewritingPane", "The server took too long. Try again.");
            default:
                return QCoreApplication::translate("RewritingPane", "The server didn't accept the request.");
        }
    }
    if (const auto* other = dynamic_cast<const tessaline::Error*>(&error)) return other->message();
    return QString::fromUtf8(error.what());
}

void RewritingModel::tryIt() {
    const PromptPreset* p = openPreset();
    if (!p || trial_ == Trial::running || p->fullInstruction().isEmpty()) return;
    const int generation = ++trialGeneration_;
    setTrial(Trial::running);
    runTrial(generation, p->fullInstruction(), p->usesDeepModel);
}

QCoro::Task<> RewritingModel::runTrial(int generation, QString instruction, bool deep) {
    const std::shared_ptr<bool> alive = alive_;
    QString text;
    QString failure;
    bool failed = false;
    try {
        if (!services_.rewrite) throw EnhancementClient::ClientError(EnhancementClient::ErrorKind::notConfigured);
        auto request = services_.rewrite(clippedToUTF16Count(instruction, 4000), trialSentence_, deep);
        text = co_await std::move(request);
    } catch (const std::exception& error) {
        failed = true;
        failure = clientErrorMessage(error);
    }
    // A trial left behind (the editor closed, or a newer one started) writes nothing.
    if (!*alive || generation != trialGeneration_) co_return;
    if (failed)
        setTrial(Trial::failed, failure);
    else
        setTrial(Trial::done, text);
}

}  // namespace corvella

#include "moc_RewritingModel.cpp"
