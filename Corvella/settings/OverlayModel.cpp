#include "Corvella/settings/OverlayModel.h"

#include "Corvella/engines/EngineRouter.h"
#include "Corvella/indicator/IndicatorPlacement.h"
#include "Corvella/server/DictationLanguages.h"
#include "TessalineUtils/Preferences.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>
#include <memory>
#include <vector>

namespace corvella {

namespace {

QList<bool> attachedScreens() {
    QList<bool> out;
    for (const QScreen* screen : QGuiApplication::screens()) out.append(isBuiltIn(screen));
    return out;
}

QString andList(const QStringList& items) {
    std::vector<icu::UnicodeString> parts;
    for (const QString& s : items) parts.emplace_back(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> format(icu::ListFormatter::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !format) return items.join(QStringLiteral(", "));
    icu::UnicodeString out;
    format->format(parts.data(), int32_t(parts.size()), out, status);
    if (U_FAILURE(status)) return items.join(QStringLiteral(", "));
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace

OverlayModel::OverlayModel(QObject* parent)
    : OverlayModel(
          tessaline::Preferences::standard(), attachedScreens(),
          [](const QString& code) {
              const EngineRouter router(EngineRouter::appEngines());
              return router.previewingEngine(LocaleLanguage(code)).has_value();
          },
          parent) {
    // A display plugged in or out while the page is open shows in its rows at once.
    const auto reread = [this] { setScreens(attachedScreens()); };
    connect(qApp, &QGuiApplication::screenAdded, this, reread);
    connect(qApp, &QGuiApplication::screenRemoved, this, reread);
}

OverlayModel::OverlayModel(tessaline::Preferences& prefs, QList<bool> screensBuiltIn,
                           std::function<bool(QString)> previews, QObject* parent)
    : QObject(parent), prefs_(prefs), screens_(std::move(screensBuiltIn)), previews_(std::move(previews)) {
    connect(&prefs_, &tessaline::Preferences::changed, this, [this](const QString& key) {
        if (key.startsWith(u"indicator_") || key == u"dictation_languages") emit changed();
    });
}

void OverlayModel::setScreens(QList<bool> screensBuiltIn) {
    if (screensBuiltIn == screens_) return;
    screens_ = std::move(screensBuiltIn);
    emit changed();
}

QVariantList OverlayModel::displays() const {
    QVariantList out;
    for (DisplayKind kind : displayKindsPresent(screens_)) {
        QVariantList options;
        for (IndicatorPlacement p : placementOptions(kind)) {
            // No display here has a camera notch to sit under.
            if (p == IndicatorPlacement::notch) continue;
            options.append(QVariantMap{{QStringLiteral("id"), toString(p)}, {QStringLiteral("title"), title(p)}});
        }
        out.append(QVariantMap{{QStringLiteral("kind"), toString(kind)},
                               {QStringLiteral("title"), title(kind)},
                               {QStringLiteral("options"), options}});
    }
    return out;
}

QString OverlayModel::placement(const QString& kind) const {
    const auto builtIn = prefs_.string(QString::fromLatin1(kIndicatorPlacementKey));
    if (kind != toString(DisplayKind::external)) return builtIn.value_or(QStringLiteral("caret"));
    const auto external = prefs_.string(QString::fromLatin1(kIndicatorPlacementExternalKey));
    return toString(resolvePlacement(builtIn, external && !external->isEmpty() ? external : std::nullopt, false));
}

void OverlayModel::setPlacement(const QString& kind, const QString& placement) {
    if (!placementFromString(placement)) return;
    const bool external = kind == toString(DisplayKind::external);
    prefs_.setValue(QString::fromLatin1(external ? kIndicatorPlacementExternalKey : kIndicatorPlacementKey), placement);
}

QString OverlayModel::material() const {
    return prefs_.string(QString::fromLatin1(kIndicatorMaterialKey)) == u"glass" ? QStringLiteral("glass")
                                                                                 : QStringLiteral("black");
}

void OverlayModel::setMaterial(const QString& material) {
    if (!materialFromString(material)) return;
    prefs_.setValue(QString::fromLatin1(kIndicatorMaterialKey), material);
}

QString OverlayModel::livePreviewNote() const {
    const QStringList picked = DictationLanguages::loadCodes(prefs_);
    QStringList missing;
    for (const auto& offered : DictationLanguages::offered())
        if (picked.contains(offered.code) && previews_ && !previews_(offered.code)) missing << offered.name;
    if (missing.isEmpty()) return {};
    return QCoreApplication::translate("OverlayGroups", "Not available in %1.").arg(andList(missing));
}

}  // namespace corvella

#include "moc_OverlayModel.cpp"
