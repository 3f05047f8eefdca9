#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace tessaline {

// What the application knows about its own build: identifier, name, versions and deployment
// configuration values. Configuration values ("SentryDSN", "SentryEnvironment",
// "CorvellaAPISecret", "FeedbackBoardURL", …) are never compiled in: they are read from the
// environment (`CORVELLA_<KEY>`, e.g. CORVELLA_SentryDSN) or from "bundle.conf" in the config
// folder ("KEY=value" lines), in that order.
class BundleInfo {
public:
    BundleInfo() = default;
    explicit BundleInfo(QVariantMap info) : info_(std::move(info)) {}

    // The running application: identifier "com.corvella.app", name "Corvella", versions from the build.
    static const BundleInfo& main();

    // A text value; none when absent or not text.
    std::optional<QString> string(const QString& key) const;
    QVariant value(const QString& key) const { return info_.value(key); }
    const QVariantMap& info() const { return info_; }

    std::optional<QString> identifier() const { return string(QStringLiteral("CFBundleIdentifier")); }
    // "CFBundleShortVersionString" when it is text, otherwise the empty text.
    QString shortVersion() const { return string(QStringLiteral("CFBundleShortVersionString")).value_or(QString()); }

    // A deployment configuration value (see the class comment); none when not configured.
    static std::optional<QString> configuration(const QString& key);

private:
    QVariantMap info_;
};

} // namespace tessaline
