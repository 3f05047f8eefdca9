#include "Corvella/slides/OnboardingSlides.h"

#include "Corvella/dictation/GlobalShortcuts.h"
#include "Corvella/indicator/DemoWaveform.h"
#include "Corvella/onboarding/OnboardingDictation.h"
#include "Corvella/onboarding/OnboardingFlow.h"
#include "Corvella/server/TranslationService.h"
#include "Corvella/settings/ShortcutChoice.h"
#include "Corvella/slides/SlideLogic.h"
#include "Corvella/slides/SlideTimelines.h"
#include "TessalineOnboarding/OnboardingSound.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/Preferences.h"
#include "platform/desktop/OpenExternally.h"
#include "platform/translation/Translator.h"

#include <QPointer>
#include <QUrl>

namespace corvella {

namespace {
OnboardingFlow* asFlow(QObject* object) {
    return qobject_cast<OnboardingFlow*>(object);
}

QVariantMap offeredCard(const QString& code, const QString& name) {
    return {{QStringLiteral("code"), code}, {QStringLiteral("name"), name}};
}

const QStringList translationFallback{QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("es"),
                                      QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("pt")};

QList<TranslationTargets::Offered> translationCandidates(OnboardingFlow& flow) {
    QSet<QString> chosen;
    for (const auto& m : flow.translationTargets()) chosen.insert(m.languageCode);
    return TranslationTargets::withoutOwnLanguage(flow.translationOffered(), flow.languageCodes(), chosen);
}

QList<TranslationTargets::Offered> featuredTranslations(OnboardingFlow& flow) {
    const auto candidates = translationCandidates(flow);
    QStringList codes;
    for (const auto& c : candidates) codes << c.code;
    QSet<QString> chosen;
    for (const auto& m : flow.translationTargets()) chosen.insert(m.languageCode);
    return SlideLogic::featuredLanguages(
        candidates,
        SlideLogic::orderedByPreferredLanguages(codes, translationFallback, SlideLogic::systemPreferredLanguages()),
        chosen, 6);
}

// Only languages this computer hears get a card; the others stay in the menu, marked.
QList<DictationLanguages::Offered> featuredDictation(const QStringList& picked) {
    QList<DictationLanguages::Offered> heard;
    for (const auto& o : DictationLanguages::offered())
        if (o.available) heard << o;
    QStringList codes;
    for (const auto& o : heard) codes << o.code;
    return SlideLogic::featuredLanguages(
        heard, SlideLogic::orderedByPreferredLanguages(codes, {}, SlideLogic::systemPreferredLanguages()),
        QSet<QString>(picked.begin(), picked.end()), 6);
}
}  // namespace

OnboardingSlides::OnboardingSlides(QObject* parent) : QObject(parent) {}

QVariantList OnboardingSlides::keyChoices(const QString& currentKey) const {
    QVariantList out;
    for (const auto& choice : SlideLogic::keyChoices(VoiceModifierKeys::fromRaw(currentKey))) {
        const QString key = choice.key ? VoiceModifierKeys::rawValue(*choice.key) : QString();
        out << QVariantMap{
            {QStringLiteral("id"), choice.id()},
            {QStringLiteral("key"), key},
            {QStringLiteral("other"), choice.other},
            {QStringLiteral("available"), !choice.key || VoiceModifierKeys::isAvailable(*choice.key)},
            {QStringLiteral("title"), choice.key ? VoiceModifierKeys::displayName(*choice.key) : tr("Another key")}};
    }
    return out;
}

QString OnboardingSlides::keyGlyph(const QString& key) const {
    const auto k = VoiceModifierKeys::fromRaw(key);
    return k ? SlideLogic::keyGlyph(*k) : QString();
}

QString OnboardingSlides::keyName(const QString& key) const {
    const auto k = VoiceModifierKeys::fromRaw(key);
    return k ? VoiceModifierKeys::displayName(*k) : QString();
}

QString OnboardingSlides::keySymbol(const QString& key) const {
    return ShortcutChoice::modifierSymbol(key);
}

QVariantList OnboardingSlides::keyNeighbours(const QString& key) const {
    using N = SlideLogic::KeyNeighbour;
    const auto k = VoiceModifierKeys::fromRaw(key);
    const SlideLogic::KeyNeighbours pair =
        k ? SlideLogic::keyNeighbours(*k) : SlideLogic::KeyNeighbours{{N::Kind::cap}, {N::Kind::cap}};
    const auto item = [](const N& n) {
        static const char* const kinds[] = {"cap", "arrows", "edge"};
        return QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kinds[static_cast<int>(n.kind)])},
                           {QStringLiteral("symbol"), n.symbol},
                           {QStringLiteral("text"), n.text}};
    };
    return {item(pair.left), item(pair.right)};
}

QVariantList OnboardingSlides::languageCards(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    if (!flow) return {};
    QVariantList out;
    for (const auto& language : featuredDictation(flow->languageCodes())) {
        QVariantMap card = offeredCard(language.code, language.name);
        const auto label = SlideLogic::languageKeyLabel(language.code, flow->languageCodes(), flow->languageShortcuts(),
                                                        flow->dictationKey(), flow->activationMode());
        card[QStringLiteral("key")] = label.value_or(QString());
        card[QStringLiteral("selected")] = flow->languageCodes().contains(language.code);
        card[QStringLiteral("canPromote")] = SlideLogic::canPromote(language.code, flow->languageCodes());
        out << card;
    }
    return out;
}

QVariantList OnboardingSlides::moreLanguages(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    if (!flow) return {};
    QSet<QString> onCards;
    for (const auto& language : featuredDictation(flow->languageCodes())) onCards.insert(language.code);
    QVariantList out;
    for (const auto& language : DictationLanguages::offered())
        if (!onCards.contains(language.code)) {
            QVariantMap item = offeredCard(language.code, language.name);
            item[QStringLiteral("selected")] = flow->languageCodes().contains(language.code);
            item[QStringLiteral("available")] = language.available;
            out << item;
        }
    return out;
}

void OnboardingSlides::toggleLanguage(QObject* object, const QString& code) const {
    OnboardingFlow* flow = asFlow(object);
    if (!flow) return;
    // One that no recogniser here hears may be taken off, never put on.
    if (!flow->languageCodes().contains(code))
        for (const auto& o : DictationLanguages::offered())
            if (o.code == code && !o.available) return;
    flow->setLanguageCodes(DictationLanguages::toggled(code, flow->languageCodes()));
}

void OnboardingSlides::promoteLanguage(QObject* object, const QString& code) const {
    if (OnboardingFlow* flow = asFlow(object))
        flow->setLanguageCodes(DictationLanguages::promoted(code, flow->languageCodes()));
}

void OnboardingSlides::openLanguageHelp() const {
    platform::openExternally(QUrl(QStringLiteral("mailto:support@corvella.app?subject=Language%20download")));
}

void OnboardingSlides::loadTranslationOffers(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    if (!flow) return;
    platform::translation::Translator& translator = TranslationService::shared().translator();
    flow->setTranslationOffered(TranslationTargets::offered(translator));
    flow->refreshTranslationDownloads();
    // Asked before the installed pairs are read, an installed language looks missing until they are.
    QObject::connect(&translator, &platform::translation::Translator::pairsChanged, flow,
                     &OnboardingFlow::refreshTranslationDownloads, Qt::UniqueConnection);
}

QVariantList OnboardingSlides::translationCards(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    if (!flow) return {};
    QVariantList out;
    for (const auto& language : featuredTranslations(*flow)) {
        QVariantMap card = offeredCard(language.code, language.name);
        QString letter;
        for (const auto& m : flow->translationTargets())
            if (m.languageCode == language.code) {
                letter = m.letter;
                break;
            }
        card[QStringLiteral("letter")] = letter;
        card[QStringLiteral("badge")] =
            letter.isEmpty() ? QString() : ShortcutChoice::withLetter(flow->dictationKey(), letter);
        out << card;
    }
    return out;
}

QVariantList OnboardingSlides::moreTranslations(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    if (!flow) return {};
    QSet<QString> onCards;
    for (const auto& language : featuredTranslations(*flow)) onCards.insert(language.code);
    QSet<QString> chosen;
    for (const auto& m : flow->translationTargets()) chosen.insert(m.languageCode);
    QVariantList out;
    for (const auto& language : translationCandidates(*flow))
        if (!onCards.contains(language.code)) {
            QVariantMap item = offeredCard(language.code, language.name);
            item[QStringLiteral("selected")] = chosen.contains(language.code);
            out << item;
        }
    return out;
}

QString OnboardingSlides::translationSubtitle(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    return flow ? SlideLogic::translationSubtitle(flow->translationTargets()) : QString();
}

QString OnboardingSlides::translationDownloadText(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    return flow ? SlideLogic::translationDownloadText(flow->translationTargetsNeedingDownload()) : QString();
}

void OnboardingSlides::downloadTranslation(QObject* object, const QString& code) {
    QPointer<OnboardingFlow> flow = asFlow(object);
    QPointer<OnboardingSlides> self = this;
    auto fetch = [](QPointer<OnboardingSlides> self, QPointer<OnboardingFlow> flow, QString code) -> QCoro::Task<> {
        auto downloading = TranslationService::shared().download(code);
        const bool installed = co_await std::move(downloading);
        if (flow) flow->refreshTranslationDownloads();
        if (!self) co_return;
        QString name = code;
        if (flow)
            for (const auto& m : flow->translationTargets())
                if (m.languageCode == code) name = m.displayName;
        emit self->translationDownloadEnded(code, installed ? QString() : SlideLogic::translationDownloadFailure(name));
    };
    auto running = fetch(self, flow, code);
    Q_UNUSED(running);
}

QString OnboardingSlides::trySubtitle(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    return flow ? SlideLogic::trySubtitle(flow->hasDictatedOnce(), flow->activationMode(), flow->dictationKey(),
                                          flow->outputMode())
                : QString();
}

QString OnboardingSlides::doneTitle(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    return flow ? SlideLogic::doneTitle(flow->didSkipAccessibility()) : QString();
}

QString OnboardingSlides::doneSubtitle(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    return flow ? SlideLogic::doneSubtitle(flow->didSkipAccessibility(), flow->intent()) : QString();
}

QString OnboardingSlides::doneTranslationRow(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    return flow ? SlideLogic::doneTranslationRow(flow->dictationKey(), flow->translationTargets()).value_or(QString())
                : QString();
}

QString OnboardingSlides::captureShortcutDetail() const {
    const auto chord = GlobalShortcuts::chord(GlobalShortcut::capture, tessaline::Preferences::standard());
    return SlideLogic::captureShortcutDetail(chord ? chord->displayLabel() : QString());
}

QVariantList OnboardingSlides::notesLocations() const {
    QVariantList out;
    for (NotesLocation location : {NotesLocation::local, NotesLocation::iCloud})
        if (NotesLocations::isAvailable(location))
            out << QVariantMap{{QStringLiteral("id"), NotesLocations::rawValue(location)},
                               {QStringLiteral("title"), NotesLocations::title(location)},
                               {QStringLiteral("detail"), NotesLocations::detail(location)}};
    return out;
}

namespace {
tessaline::Preferences& slidePreferences(QObject* object) {
    OnboardingFlow* flow = asFlow(object);
    return flow ? flow->preferences() : tessaline::Preferences::standard();
}
}  // namespace

QString OnboardingSlides::initialNotesLocation(QObject* flow) const {
    const NotesLocation chosen = NotesLocations::chosen(slidePreferences(flow));
    return NotesLocations::rawValue(NotesLocations::isAvailable(chosen) ? chosen : NotesLocation::local);
}

namespace {
SlideLogic::NotesConfirmation notesConfirmation(tessaline::Preferences& prefs, const QString& picked) {
    const NotesLocation inUse = NotesLocations::inUse(prefs);
    return SlideLogic::confirmNotesLocation(NotesLocations::fromRaw(picked).value_or(NotesLocation::local), inUse,
                                            SlideLogic::folderHasEntries(NotesLocations::folder(inUse)));
}
}  // namespace

QString OnboardingSlides::notesNotice(QObject* flow, const QString& picked) const {
    return notesConfirmation(slidePreferences(flow), picked).notice.value_or(QString());
}

void OnboardingSlides::confirmNotesLocation(QObject* flow, const QString& picked) const {
    tessaline::Preferences& prefs = slidePreferences(flow);
    prefs.setValue(QStringLiteral("notes_location"), NotesLocations::rawValue(notesConfirmation(prefs, picked).stored));
}

void OnboardingSlides::saveIntent(QObject* flow, const QString& intent) const {
    if (const auto parsed = SetupIntents::fromRaw(intent)) SetupIntents::save(*parsed, slidePreferences(flow));
}

QStringList OnboardingSlides::enabledFeatures(QObject* flow) const {
    QStringList names;
    for (auto feature : SlideLogic::loadEnabledFeatures(slidePreferences(flow), hasSyncedFolder()))
        names << SlideLogic::featureName(feature);
    return names;
}

bool OnboardingSlides::hasSyncedFolder() const {
    return !tessaline::Paths::syncedFolder().isEmpty();
}

bool OnboardingSlides::toggleFeature(QObject* object, const QString& name, bool wasOn) const {
    const auto feature = SlideLogic::featureFromName(name);
    if (!feature) return wasOn;
    if (*feature == SlideLogic::Feature::rewriting) {
        if (OnboardingFlow* flow = asFlow(object)) flow->setIsRewriting(!wasOn);
    } else {
        SlideLogic::writeFeature(*feature, !wasOn, slidePreferences(object));
    }
    return !wasOn;
}

QString OnboardingSlides::rewritingDetail(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    if (flow && flow->isRewriting() && flow->rewriteKey())
        return tr("Hold %1 instead and it arrives written up.")
            .arg(VoiceModifierKeys::displayName(*flow->rewriteKey()));
    return tr("A second key turns a ramble into an email.");
}

void OnboardingSlides::playIntroSound() const {
    tessaline::OnboardingSound::play(QStringLiteral("corvella-intro"), QStringLiteral("wav"),
                                     tessaline::OnboardingSound::mainBundle, 0.32f);
}

double OnboardingSlides::barHeight(int index, bool active, double time) const {
    return DemoWaveform::barHeight(index, active, time);
}

QStringList OnboardingSlides::demoWords(const QString& sentence) const {
    return DictationDemoTimeline::words(sentence);
}

void OnboardingSlides::pauseDictationKey(QObject* object, bool recording) const {
    OnboardingFlow* flow = asFlow(object);
    if (flow && flow->dictation() && flow->dictation()->hasMonitor()) flow->dictation()->setMonitorRunning(!recording);
}

void OnboardingSlides::microphoneRankingChanged(QObject* object) const {
    OnboardingFlow* flow = asFlow(object);
    if (flow && flow->dictation() && !flow->dictation()->isRecorderRecording()) flow->dictation()->stopEngineSession();
}

void OnboardingSlides::requestMicrophone(QObject* object) const {
    auto asking = [](QPointer<OnboardingFlow> flow) -> QCoro::Task<> {
        auto request = tessaline::MicrophoneAccess::request();
        const bool granted = co_await std::move(request);
        if (flow)
            flow->setMicrophone(granted ? tessaline::PermissionCardState::granted
                                        : tessaline::PermissionCardState::denied);
    };
    auto running = asking(QPointer<OnboardingFlow>(asFlow(object)));
    Q_UNUSED(running);
}

}  // namespace corvella

#include "moc_OnboardingSlides.cpp"
