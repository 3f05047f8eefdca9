#include "Corvella/settings/StyleModel.h"

#include "Corvella/server/AutoCleanupLevel.h"
#include "Corvella/settings/InstalledApp.h"
#include "TessalineUtils/Preferences.h"

#include <QVariantMap>

namespace corvella {

namespace {
QString symbol(StyleCategory category) {
    switch (category) {
        case StyleCategory::personal:
            return QStringLiteral("bubble.left.and.bubble.right.fill");
        case StyleCategory::work:
            return QStringLiteral("person.2.fill");
        case StyleCategory::email:
            return QStringLiteral("envelope.fill");
        case StyleCategory::other:
            break;
    }
    return QStringLiteral("square.grid.2x2.fill");
}

QString sample(AutoCleanupLevel level) {
    switch (level) {
        case AutoCleanupLevel::none:
            return QStringLiteral(
                "we still on for coffee? I think we maybe should leave earlier there might um there might be traffic");
        case AutoCleanupLevel::light:
            return QStringLiteral(
                "we still on for coffee? I think we maybe should leave earlier there might be traffic");
        case AutoCleanupLevel::medium:
            break;
    }
    return QStringLiteral("Are we still on for coffee? We should leave earlier; there might be traffic.");
}
}  // namespace

StyleModel::StyleModel(QObject* parent) : StyleModel(tessaline::Preferences::standard(), parent) {}

StyleModel::StyleModel(tessaline::Preferences& prefs, QObject* parent)
    : QObject(parent), prefs_(prefs), style_(DictationStyle::load(prefs)) {}

void StyleModel::save() {
    DictationStyle::save(prefs_, style_);
    emit styleChanged();
}

void StyleModel::setEnabled(bool on) {
    if (on == style_.isEnabled) return;
    style_.isEnabled = on;
    save();
}

QVariantList StyleModel::categories() const {
    QVariantList out;
    for (StyleCategory c : StyleCategories::all)
        out.append(QVariantMap{{QStringLiteral("tab"), StyleCategories::rawValue(c)},
                               {QStringLiteral("title"), StyleCategories::title(c)},
                               {QStringLiteral("systemImage"), symbol(c)},
                               {QStringLiteral("detail"), StyleCategories::detail(c)}});
    return out;
}

QVariantList StyleModel::cleanupLevels() const {
    QVariantList out;
    for (AutoCleanupLevel level : {AutoCleanupLevel::none, AutoCleanupLevel::light, AutoCleanupLevel::medium})
        out.append(QVariantMap{{QStringLiteral("id"), AutoCleanupLevels::rawValue(level)},
                               {QStringLiteral("title"), AutoCleanupLevels::title(level)},
                               {QStringLiteral("detail"), AutoCleanupLevels::detail(level)},
                               {QStringLiteral("sample"), sample(level)}});
    return out;
}

QString StyleModel::tone(const QString& category) const {
    const auto c = StyleCategories::fromRawValue(category);
    return c ? StyleTones::rawValue(style_.tone(*c)) : StyleTones::rawValue(StyleTone::formal);
}

void StyleModel::setTone(const QString& category, const QString& tone) {
    const auto c = StyleCategories::fromRawValue(category);
    const auto t = StyleTones::fromRawValue(tone);
    if (!c || !t) return;
    if (style_.tones.value(category) == tone) return;
    style_.tones.insert(category, tone);
    save();
}

QVariantList StyleModel::tones(const QString& category) const {
    QVariantList out;
    const auto c = StyleCategories::fromRawValue(category);
    if (!c) return out;
    for (StyleTone t : StyleCategories::tones(*c))
        out.append(QVariantMap{{QStringLiteral("id"), StyleTones::rawValue(t)},
                               {QStringLiteral("title"), StyleTones::title(t)},
                               {QStringLiteral("detail"), StyleTones::detail(t)},
                               {QStringLiteral("sample"), StyleCategories::example(*c, t)}});
    return out;
}

QStringList StyleModel::storedApps(const QString& category) const {
    const auto c = StyleCategories::fromRawValue(category);
    return c ? style_.bundleIdentifiers(*c) : QStringList{};
}

QVariantList StyleModel::apps(const QString& category) const {
    QVariantList out;
    for (const QString& id : InstalledApp::installedOnly(storedApps(category)))
        out.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("name"), InstalledApp::displayName(id)}});
    return out;
}

void StyleModel::addApp(const QString& category, const QString& identifier) {
    const auto c = StyleCategories::fromRawValue(category);
    if (!c || !InstalledApp::isPlausibleIdentifier(identifier)) return;
    style_.assignApp(identifier, *c);
    save();
}

void StyleModel::removeApp(const QString& category, const QString& identifier) {
    const auto c = StyleCategories::fromRawValue(category);
    if (!c) return;
    style_.removeApp(identifier, *c);
    save();
}

}  // namespace corvella

#include "moc_StyleModel.cpp"
