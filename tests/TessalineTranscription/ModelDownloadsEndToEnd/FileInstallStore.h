#pragma once

#include "TessalineTranscription/ModelDownloads/ModelDownloadConfiguration.h"

#include <QSettings>

// An install record in an INI file, so that a second process sees what the first one wrote.
class FileInstallStore final : public tessaline::ModelInstallStore {
public:
    explicit FileInstallStore(QString path) : path_(std::move(path)) {}
    std::optional<QString> installedVersion() const override {
        const QVariant v = settings().value("installedVersion");
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    }
    void setInstalledVersion(const std::optional<QString>& version) override {
        if (version)
            settings().setValue("installedVersion", *version);
        else
            settings().remove("installedVersion");
    }
    bool downloadInProgress() const override { return settings().value("downloadInProgress").toBool(); }
    void setDownloadInProgress(bool inProgress) override { settings().setValue("downloadInProgress", inProgress); }
    std::optional<QDateTime> lastUpdateCheck() const override { return std::nullopt; }
    void setLastUpdateCheck(const std::optional<QDateTime>&) override {}

private:
    QSettings settings() const { return QSettings(path_, QSettings::IniFormat); }
    QString path_;
};
