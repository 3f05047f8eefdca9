#include "Corvella/server/DictationStyle.h"

#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "TessalineUtils/StoredList.h"
#include "platform/workspace/DesktopEntries.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace corvella {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

namespace {
QString tr(const char* text) {
    return QCoreApplication::translate("DictationStyle", text);
}
}  // namespace

QString AutoCleanupLevels::rawValue(AutoCleanupLevel level) {
    switch (level) {
        case AutoCleanupLevel::none:
            return QStringLiteral("none");
        case AutoCleanupLevel::light:
            return QStringLiteral("light");
        case AutoCleanupLevel::medium:
            return QStringLiteral("medium");
    }
    return {};
}

std::optional<AutoCleanupLevel> AutoCleanupLevels::fromRawValue(const QString& raw) {
    for (AutoCleanupLevel l : {AutoCleanupLevel::none, AutoCleanupLevel::light, AutoCleanupLevel::medium})
        if (rawValue(l) == raw) return l;
    return std::nullopt;
}

AutoCleanupLevel AutoCleanupLevels::current(tessaline::Preferences& prefs) {
    const auto stored = prefs.string(SettingsKeys::rawValue(SettingsKey::autoCleanupLevel));
    return stored ? fromRawValue(*stored).value_or(AutoCleanupLevel::light) : AutoCleanupLevel::light;
}

QString AutoCleanupLevels::title(AutoCleanupLevel level) {
    switch (level) {
        case AutoCleanupLevel::none:
            return tr("None");
        case AutoCleanupLevel::light:
            return tr("Light");
        case AutoCleanupLevel::medium:
            return tr("Medium");
    }
    return {};
}

QString AutoCleanupLevels::detail(AutoCleanupLevel level) {
    switch (level) {
        case AutoCleanupLevel::none:
            return tr("Types exactly what you said, filler words and all.");
        case AutoCleanupLevel::light:
            return tr("Drops filler words and repeated phrases, on this computer.");
        case AutoCleanupLevel::medium:
            return tr("Edits for clarity and length.");
    }
    return {};
}

QString StyleCategories::rawValue(StyleCategory category) {
    switch (category) {
        case StyleCategory::personal:
            return QStringLiteral("personal");
        case StyleCategory::work:
            return QStringLiteral("work");
        case StyleCategory::email:
            return QStringLiteral("email");
        case StyleCategory::other:
            return QStringLiteral("other");
    }
    return {};
}

std::optional<StyleCategory> StyleCategories::fromRawValue(const QString& raw) {
    for (StyleCategory c : all)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

QString StyleCategories::title(StyleCategory category) {
    switch (category) {
        case StyleCategory::personal:
            return tr("Personal messages");
        case StyleCategory::work:
            return tr("Work messages");
        case StyleCategory::email:
            return tr("Email");
        case StyleCategory::other:
            return tr("Other");
    }
    return {};
}

QString StyleCategories::detail(StyleCategory category) {
    switch (category) {
        case StyleCategory::personal:
            return tr("This style applies in personal messengers");
        case StyleCategory::work:
            return tr("This style applies in workplace messengers");
        case StyleCategory::email:
            return tr("This style applies in mail apps");
        case StyleCategory::other:
            return tr("This style applies everywhere else");
    }
    return {};
}

QList<StyleTone> StyleCategories::tones(StyleCategory category) {
    if (category == StyleCategory::personal) return {StyleTone::formal, StyleTone::casual, StyleTone::veryCasual};
    return {StyleTone::formal, StyleTone::casual, StyleTone::excited};
}

QString StyleCategories::example(StyleCategory category, StyleTone tone) {
    // Columns: formal, casual, and the category's third tone (also for a tone it does not offer).
    const int column = tone == StyleTone::formal ? 0 : tone == StyleTone::casual ? 1 : 2;
    static const QString sign = QStringLiteral("\n\nBest,\nMary");
    switch (category) {
        case StyleCategory::personal: {
            static const QString texts[] = {
                QStringLiteral("Hey, are you free for lunch tomorrow? Let's do 12 if that works for you."),
                QStringLiteral("Hey are you free for lunch tomorrow? Let's do 12 if that works for you"),
                QStringLiteral("hey are you free for lunch tomorrow? let's do 12 if that works for you")};
            return texts[column];
        }
        case StyleCategory::work: {
            static const QString texts[] = {QStringLiteral("Hey, if you're free, let's chat about the great results."),
                                            QStringLiteral("Hey, if you're free let's chat about the great results"),
                                            QStringLiteral("Hey, if you're free, let's chat about the great results!")};
            return texts[column];
        }
        case StyleCategory::email: {
            static const QString texts[] = {
                QStringLiteral("Hi Alex,\n\nIt was great talking with you today. Looking forward to our next chat.") +
                    sign,
                QStringLiteral("Hi Alex, it was great talking with you today. Looking forward to our next chat.") +
                    sign,
                QStringLiteral("Hi Alex,\n\nIt was great talking with you today. Looking forward to our next chat!") +
                    sign};
            return texts[column];
        }
        case StyleCategory::other: {
            static const QString texts[] = {
                QStringLiteral("So far, I am enjoying the new workout routine.\n\nI am excited for tomorrow's workout, "
                               "especially after a full night of rest."),
                QStringLiteral("So far I am enjoying the new workout routine.\n\nI am excited for tomorrow's workout "
                               "especially after a full night of rest."),
                QStringLiteral("So far, I am enjoying the new workout routine.\n\nI am excited for tomorrow's workout, "
                               "especially after a full night of rest!")};
            return texts[column];
        }
    }
    return {};
}

QString StyleTones::rawValue(StyleTone tone) {
    switch (tone) {
        case StyleTone::formal:
            return QStringLiteral("formal");
        case StyleTone::casual:
            return QStringLiteral("casual");
        case StyleTone::veryCasual:
            return QStringLiteral("veryCasual");
        case StyleTone::excited:
            return QStringLiteral("excited");
    }
    return {};
}

std::optional<StyleTone> StyleTones::fromRawValue(const QString& raw) {
    for (StyleTone t : all)
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

QString StyleTones::title(StyleTone tone) {
    switch (tone) {
        case StyleTone::formal:
            return tr("Formal.");
        case StyleTone::casual:
            return tr("Casual");
        case StyleTone::veryCasual:
            return tr("very casual");
        case StyleTone::excited:
            return tr("Excited!");
    }
    return {};
}

QString StyleTones::detail(StyleTone tone) {
    switch (tone) {
        case StyleTone::formal:
            return tr("Caps + punctuation");
        case StyleTone::casual:
            return tr("Caps + less punctuation");
        case StyleTone::veryCasual:
            return tr("No caps + less punctuation");
        case StyleTone::excited:
            return tr("More exclamations");
    }
    return {};
}

DictationStyle DictationStyle::standard() {
    DictationStyle s;
    for (StyleCategory c : StyleCategories::all) s.tones.insert(StyleCategories::rawValue(c), QStringLiteral("formal"));
    // Desktop-file ids of the distribution packages and of their Flatpak builds; an application that gives
    // only its window class still matches through its desktop entry.
    s.apps.insert(
        QStringLiteral("personal"),
        {QStringLiteral("org.telegram.desktop"), QStringLiteral("telegramdesktop"), QStringLiteral("signal-desktop"),
         QStringLiteral("org.signal.Signal"), QStringLiteral("discord"), QStringLiteral("com.discordapp.Discord"),
         QStringLiteral("whatsapp-for-linux"), QStringLiteral("com.github.eneshecan.WhatsAppForLinux"),
         QStringLiteral("element-desktop"), QStringLiteral("im.riot.Riot")});
    s.apps.insert(
        QStringLiteral("work"),
        {QStringLiteral("slack"), QStringLiteral("com.slack.Slack"), QStringLiteral("teams-for-linux"),
         QStringLiteral("com.github.IsmaelMartinez.teams_for_linux"), QStringLiteral("mattermost-desktop"),
         QStringLiteral("com.mattermost.Desktop"), QStringLiteral("zulip"), QStringLiteral("org.zulip.Zulip")});
    s.apps.insert(QStringLiteral("email"),
                  {QStringLiteral("thunderbird"), QStringLiteral("org.mozilla.Thunderbird"),
                   QStringLiteral("net.thunderbird.Thunderbird"), QStringLiteral("org.gnome.Evolution"),
                   QStringLiteral("org.gnome.Geary"), QStringLiteral("org.kde.kmail2"), QStringLiteral("mailspring"),
                   QStringLiteral("com.getmailspring.Mailspring"), QStringLiteral("claws-mail")});
    s.apps.insert(QStringLiteral("other"), {});
    return s;
}

DictationStyle DictationStyle::fromJson(const QJsonObject& object) {
    using namespace RecordFields;
    DictationStyle s;
    s.isEnabled = requiredBool(object, QStringLiteral("isEnabled"));
    const QJsonObject tones = requiredObject(object, QStringLiteral("tones"));
    for (auto it = tones.begin(); it != tones.end(); ++it) {
        if (!it->isString()) throw RecordDecodingError(QStringLiteral("tones"));
        s.tones.insert(it.key(), it->toString());
    }
    const QJsonObject apps = requiredObject(object, QStringLiteral("apps"));
    for (auto it = apps.begin(); it != apps.end(); ++it) {
        if (!it->isArray()) throw RecordDecodingError(QStringLiteral("apps"));
        s.apps.insert(it.key(), stringList(it->toArray(), QStringLiteral("apps")));
    }
    return s;
}

QJsonObject DictationStyle::toJson() const {
    QJsonObject t, a;
    for (auto it = tones.begin(); it != tones.end(); ++it) t.insert(it.key(), it.value());
    for (auto it = apps.begin(); it != apps.end(); ++it) a.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return {{QStringLiteral("isEnabled"), isEnabled}, {QStringLiteral("tones"), t}, {QStringLiteral("apps"), a}};
}

DictationStyle DictationStyle::load(tessaline::Preferences& prefs) {
    const auto data = prefs.data(SettingsKeys::rawValue(SettingsKey::dictationStyle));
    if (!data) return standard();
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    if (!doc.isObject()) return standard();
    try {
        return fromJson(doc.object());
    } catch (const std::exception&) {
        return standard();
    }
}

void DictationStyle::save(tessaline::Preferences& prefs, const DictationStyle& style) {
    const QString key = SettingsKeys::rawValue(SettingsKey::dictationStyle);
    tessaline::StoredList::setAsideIfUnreadable(prefs, key, [](const QByteArray& d) {
        const QJsonDocument doc = QJsonDocument::fromJson(d);
        if (!doc.isObject()) return false;
        try {
            fromJson(doc.object());
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });
    prefs.setValue(key, QJsonDocument(style.toJson()).toJson(QJsonDocument::Compact));
}

StyleCategory DictationStyle::category(const std::optional<QString>& bundleIdentifier) const {
    if (!bundleIdentifier) return StyleCategory::other;
    for (StyleCategory c : {StyleCategory::personal, StyleCategory::work, StyleCategory::email})
        if (platform::DesktopEntries::namesOneOf(*bundleIdentifier, apps.value(StyleCategories::rawValue(c)))) return c;
    return StyleCategory::other;
}

StyleTone DictationStyle::tone(StyleCategory category) const {
    const auto stored = StyleTones::fromRawValue(tones.value(StyleCategories::rawValue(category)));
    if (!stored || !StyleCategories::tones(category).contains(*stored)) return StyleTone::formal;
    return *stored;
}

QStringList DictationStyle::bundleIdentifiers(StyleCategory category) const {
    return apps.value(StyleCategories::rawValue(category));
}

void DictationStyle::assignApp(const QString& bundleIdentifier, StyleCategory category) {
    const QString target = StyleCategories::rawValue(category);
    for (auto it = apps.begin(); it != apps.end(); ++it)
        if (it.key() != target) it->removeAll(bundleIdentifier);
    QStringList list = apps.value(target);
    if (list.contains(bundleIdentifier)) return;
    list.append(bundleIdentifier);
    // Code-point order: upper case before lower case.
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    apps.insert(target, list);
}

void DictationStyle::removeApp(const QString& bundleIdentifier, StyleCategory category) {
    const auto it = apps.find(StyleCategories::rawValue(category));
    if (it != apps.end()) it->removeAll(bundleIdentifier);
}

std::optional<PromptPreset> DictationStyle::stylePreset(const std::optional<QString>& bundleIdentifier) const {
    if (!isEnabled) return std::nullopt;
    const StyleCategory c = category(bundleIdentifier);
    const StyleTone t = tone(c);
    QStringList parts;
    switch (c) {
        case StyleCategory::personal:
            parts << QStringLiteral("The text is a message to a friend or family member.");
            break;
        case StyleCategory::work:
            parts << QStringLiteral("The text is a message to a colleague in a workplace chat app. Keep it short.");
            break;
        case StyleCategory::email:
            parts << QStringLiteral(
                "The text is the body of an email. Keep any greeting and sign-off the speaker "
                "gave, and do not invent one they did not.");
            break;
        case StyleCategory::other:
            break;
    }
    switch (t) {
        case StyleTone::formal:
            parts << QStringLiteral(
                "Capitalise sentences and proper nouns. Use full punctuation, including the "
                "closing full stop.");
            break;
        case StyleTone::casual:
            parts << QStringLiteral(
                "Capitalise sentences and proper nouns, but keep punctuation light: no full stop at "
                "the end of the last sentence, and no semicolons.");
            break;
        case StyleTone::veryCasual:
            parts << QStringLiteral(
                "Use lower case throughout, including the first word and the word I. Keep "
                "punctuation light: no full stop at the end of the last sentence.");
            break;
        case StyleTone::excited:
            parts << QStringLiteral(
                "Keep the wording as it is, and let the enthusiasm show: where a sentence is "
                "genuinely enthusiastic, end it with an exclamation mark instead of a full stop. At "
                "most one in the whole text.");
            break;
    }
    parts << QStringLiteral(
        "Keep the speaker's meaning and their own words wherever you can. Do not add anything "
        "they did not say.");
    PromptPreset preset;
    preset.id = QUuid::createUuid();
    preset.name = StyleCategories::title(c) + QStringLiteral(" / ") + StyleTones::title(t);
    preset.instruction = parts.join(u' ');
    return preset;
}

}  // namespace corvella
