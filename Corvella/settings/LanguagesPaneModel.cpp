#include "Corvella/settings/LanguagesPaneModel.h"

#include "Corvella/engines/ParakeetJapaneseEngine.h"
#include "Corvella/engines/Transcript.h"
#include "Corvella/settings/SettingsEnvironment.h"
#include "Corvella/settings/ShortcutChoice.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace corvella {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

LanguagesPaneModel::LanguagesPaneModel(QObject* parent) : LanguagesPaneModel(DictationLanguages::offered(), parent) {
    modelInstallation = &DictationLanguages::modelInstallation;
    refreshModels();
}

LanguagesPaneModel::LanguagesPaneModel(QList<DictationLanguages::Offered> offered, QObject* parent)
    : QObject(parent), offered_(std::move(offered)) {
    reload();
    const QStringList watched{SettingsKeys::rawValue(SettingsKey::dictationLanguages),
                              SettingsKeys::rawValue(SettingsKey::dictationLanguageShortcuts),
                              SettingsKeys::rawValue(SettingsKey::dictationKey)};
    connect(&tessaline::Preferences::standard(), &tessaline::Preferences::changed, this,
            [this, watched](const QString& key) {
                if (!applying_ && watched.contains(key)) reload();
            });
}

void LanguagesPaneModel::reload() {
    selected_ = DictationLanguages::loadCodes(tessaline::Preferences::standard());
    shortcuts_ = DictationLanguages::loadShortcuts(tessaline::Preferences::standard());
    emit changed();
    refreshModels();
}

QVariantMap LanguagesPaneModel::models() const {
    return models_;
}

void LanguagesPaneModel::refreshModels() {
    QVariantMap now;
    bool installing = false;
    if (modelInstallation) {
        for (const QString& code : shownCodes()) {
            const std::shared_ptr<JapaneseModelInstallation> own = modelInstallation(code);
            if (!own) continue;
            using Availability = JapaneseModelInstallation::Availability;
            const Availability availability = own->availability();
            // A model that cannot be had here makes the language unavailable: the row says so.
            if (availability == Availability::installed || availability == Availability::unavailable) continue;
            installing = installing || availability == Availability::installing;
            // The bytes move long before the share of whole files does.
            const auto amount = availability == Availability::installing ? own->amount() : std::nullopt;
            const bool arriving = amount && amount->isKnown() && amount->received > 0;
            now.insert(code, QVariantMap{
                                 {QStringLiteral("state"), availability == Availability::installing
                                                               ? QStringLiteral("installing")
                                                               : QStringLiteral("notInstalled")},
                                 {QStringLiteral("progress"),
                                  arriving ? std::max(own->progress().value_or(0),
                                                      double(amount->received) / double(amount->total))
                                           : own->progress().value_or(0)},
                                 {QStringLiteral("amount"), arriving ? amount->text() : QString()},
                                 {QStringLiteral("error"), downloadErrors_.value(code)}});
        }
    }
    if (installing && !modelPoll_) {
        modelPoll_ = new QTimer(this);
        modelPoll_->setInterval(500);
        connect(modelPoll_, &QTimer::timeout, this, &LanguagesPaneModel::refreshModels);
        modelPoll_->start();
    } else if (!installing && modelPoll_) {
        delete std::exchange(modelPoll_, nullptr);
    }
    if (now == models_) return;
    models_ = now;
    emit modelsChanged();
}

void LanguagesPaneModel::downloadModel(const QString& code) {
    const std::shared_ptr<JapaneseModelInstallation> own = modelInstallation ? modelInstallation(code) : nullptr;
    if (!own || !own->canInstall() || own->isInstalled()) return;
    downloadErrors_.remove(code);
    QPointer<LanguagesPaneModel> self(this);
    [](QPointer<LanguagesPaneModel> self, std::shared_ptr<JapaneseModelInstallation> own,
       QString code) -> QCoro::Task<> {
        QString failure;
        try {
            auto installing = own->ensureInstalled();
            co_await std::move(installing);
        } catch (...) {
            failure = localizedDescription(std::current_exception());
        }
        if (!self) co_return;
        if (!failure.isEmpty()) self->downloadErrors_.insert(code, failure);
        self->refreshModels();
    }(self, own, code);
    refreshModels();
}

QStringList LanguagesPaneModel::shownCodes() const {
    QStringList out;
    for (const QString& code : selected_)
        if (std::any_of(offered_.begin(), offered_.end(), [&](const auto& o) { return o.code == code; }))
            out.append(code);
    return out;
}

QString LanguagesPaneModel::letterFor(const QString& code) const {
    const bool shared = DictationLanguages::isSharedModelCode(code);
    for (const LanguageShortcut& s : shortcuts_) {
        const bool isShared = DictationLanguages::isSharedModelCode(s.languageCode);
        if (shared ? isShared : (!isShared && s.languageCode == code)) return s.letter;
    }
    return {};
}

QVariantList LanguagesPaneModel::rows() const {
    QVariantList out;
    int position = 0;
    for (const QString& code : selected_) {
        const auto found =
            std::find_if(offered_.begin(), offered_.end(), [&](const auto& o) { return o.code == code; });
        if (found == offered_.end()) continue;
        out.append(QVariantMap{{QStringLiteral("code"), code},
                               {QStringLiteral("name"), found->name},
                               {QStringLiteral("position"), position++},
                               {QStringLiteral("letter"), letterFor(code)},
                               {QStringLiteral("available"), found->available}});
    }
    return out;
}

QVariantList LanguagesPaneModel::addable(bool shared) const {
    QVariantList out;
    for (const auto& o : offered_)
        if (!selected_.contains(o.code) && DictationLanguages::isSharedModelCode(o.code) == shared)
            out.append(QVariantMap{{QStringLiteral("code"), o.code},
                                   {QStringLiteral("name"), o.name},
                                   {QStringLiteral("available"), o.available}});
    return out;
}

QString LanguagesPaneModel::keySymbol() const {
    const auto stored = tessaline::Preferences::standard().string(SettingsKeys::rawValue(SettingsKey::dictationKey));
    return ShortcutChoice::modifierSymbol(stored.value_or(QString()));
}

void LanguagesPaneModel::apply(const QStringList& codes) {
    if (codes == selected_) return;
    selected_ = codes;
    SettingsEnvironment* environment = SettingsEnvironment::current();
    applying_ = true;
    if (!codes.isEmpty()) {
        DictationLanguages::save(codes, tessaline::Preferences::standard());
        if (environment) environment->setDictationLanguage(codes.first());
    }
    shortcuts_ = DictationLanguages::loadShortcuts(tessaline::Preferences::standard());
    applying_ = false;
    emit changed();
    if (environment) environment->applyDictationSettings();
}

void LanguagesPaneModel::add(const QString& code) {
    const auto found = std::find_if(offered_.begin(), offered_.end(), [&](const auto& o) { return o.code == code; });
    if (found != offered_.end() && !found->available) return;
    apply(DictationLanguages::toggled(code, selected_));
}

void LanguagesPaneModel::remove(const QString& code) {
    if (!selected_.contains(code)) return;
    apply(DictationLanguages::toggled(code, selected_));
}

void LanguagesPaneModel::moveRow(int from, int to) {
    QStringList shown = shownCodes();
    if (from < 0 || from >= shown.size() || to < 0 || to >= shown.size() || from == to) return;
    shown.move(from, to);
    // Put the reordered shown codes back into the slots shown codes held; the others stay put.
    QStringList codes = selected_;
    const QStringList before = shownCodes();
    int next = 0;
    for (QString& code : codes)
        if (before.contains(code) && next < shown.size()) code = shown[next++];
    apply(codes);
}

int LanguagesPaneModel::dragTarget(int position, double translation, double stride) const {
    const int count = int(shownCodes().size());
    if (position < 0 || position >= count || !(stride > 0)) return -1;
    const int target = position + int(std::round(translation / stride));
    return std::clamp(target, 0, count - 1);
}

double LanguagesPaneModel::rowOffset(int position, int dragged, double translation, double stride) const {
    const int target = dragTarget(dragged, translation, stride);
    if (target < 0) return 0;
    if (position == dragged) return translation;
    if (dragged < target && position > dragged && position <= target) return -stride;
    if (target < dragged && position >= target && position < dragged) return stride;
    return 0;
}

}  // namespace corvella

#include "moc_LanguagesPaneModel.cpp"
