#pragma once

#include "TessalineUpdate/UpdateInstallController.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>

namespace tessaline {

struct UpdatePanelPalette {
    QColor accent{35, 106, 222};
    QColor important{255, 149, 0};
    QColor features{35, 106, 222};
    QColor improvements{48, 176, 199};
    QColor fixes{52, 199, 89};
    static UpdatePanelPalette standard() { return {}; }
};

struct UpdatePanelMetrics {
    double width = 480;
    double height = 520;
    double minHeight = 520;
    double headerIconSize = 52;
    double releaseNotesHeight = 360;
    double sectionBarWidth = 3;
    double progressBarWidth = 120;
    double progressBarHeight = 8;
    double percentageLabelWidth = 36;
    static UpdatePanelMetrics standard() { return {}; }
    // `minHeight` is never above `height`.
    static UpdatePanelMetrics make(double width, double height, double minHeight) {
        UpdatePanelMetrics m;
        m.width = width;
        m.height = height;
        m.minHeight = std::min(height, minHeight);
        return m;
    }
    // The window's content height for the panel's fitting height.
    double windowHeight(double fitting) const {
        if (fitting <= 0) return height;
        return std::max(std::min(fitting, height), minHeight);
    }
};

struct UpdatePanelCopy {
    QString readySubtitle;
    std::function<QString(const QString&)> fromVersion;
    QString install;
    QString relaunch;
    QString skip;
    QString remindLater;
    QString installing;
    QString staging;
    QString tryAgain;
    QString downloadManually;
    QString highlightsHeading;
    QString importantHeading;
    QString featuresHeading;
    QString improvementsHeading;
    QString fixesHeading;
    static UpdatePanelCopy standard(const QString& appName);
};

// Release-note Markdown as the panel shows it: text, emphasis, code and web links only. Everything
// else, images included, stays visible text, so showing notes never fetches anything.
QString releaseNoteMarkup(const QString& markdown);
// Whole percent, truncated: 0.999 reads "99%". A value that is not finite reads "0%".
QString downloadPercentText(double progress);

// What the panel's view reads and calls, over the install controller.
class UpdatePanelModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stateKind READ stateKind NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool hasRelease READ hasRelease NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool readyToRelaunch READ readyToRelaunch NOTIFY changed)
    Q_PROPERTY(QString primaryText READ primaryText NOTIFY changed)
    Q_PROPERTY(QString secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QString spinnerText READ spinnerText NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QString rawNotes READ rawNotes NOTIFY changed)
    Q_PROPERTY(bool hasBrowserAddress READ hasBrowserAddress NOTIFY changed)
    Q_PROPERTY(QString tryAgainText READ tryAgainText CONSTANT)
    Q_PROPERTY(QString downloadManuallyText READ downloadManuallyText CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(double width READ width CONSTANT)
    Q_PROPERTY(double releaseNotesHeight READ releaseNotesHeight CONSTANT)
    Q_PROPERTY(double progressBarWidth READ progressBarWidth CONSTANT)
    Q_PROPERTY(double progressBarHeight READ progressBarHeight CONSTANT)
    Q_PROPERTY(double percentageLabelWidth READ percentageLabelWidth CONSTANT)
    Q_PROPERTY(double sectionBarWidth READ sectionBarWidth CONSTANT)
public:
    UpdatePanelModel(UpdateInstallController& controller, QString currentVersion, UpdatePanelPalette palette,
                     UpdatePanelMetrics metrics, UpdatePanelCopy copy, std::function<void()> onClose,
                     std::function<void(const QUrl&)> openURL, QObject* parent = nullptr);

    QString stateKind() const;
    double progress() const;
    QString percentText() const { return downloadPercentText(progress()); }
    QString message() const { return controller_->state().message; }
    bool hasRelease() const { return controller_->release().has_value(); }
    QString version() const { return hasRelease() ? controller_->release()->version : QString(); }
    QString subtitle() const;
    bool readyToRelaunch() const;
    QString primaryText() const { return readyToRelaunch() ? copy_.relaunch : copy_.install; }
    QString secondaryText() const { return readyToRelaunch() ? copy_.skip : copy_.remindLater; }
    QString spinnerText() const;
    // [{title, symbol, color, text, items: [{text, tag}]}], in the panel's order.
    QVariantList sections() const;
    QString rawNotes() const;
    bool hasBrowserAddress() const { return hasRelease() && controller_->release()->browserURL.has_value(); }
    QString tryAgainText() const { return copy_.tryAgain; }
    QString downloadManuallyText() const { return copy_.downloadManually; }
    QColor accent() const { return palette_.accent; }
    double width() const { return metrics_.width; }
    double releaseNotesHeight() const { return metrics_.releaseNotesHeight; }
    double progressBarWidth() const { return metrics_.progressBarWidth; }
    double progressBarHeight() const { return metrics_.progressBarHeight; }
    double percentageLabelWidth() const { return metrics_.percentageLabelWidth; }
    double sectionBarWidth() const { return metrics_.sectionBarWidth; }

    Q_INVOKABLE void primary();
    // Skips or postpones, then closes the panel.
    Q_INVOKABLE void secondary();
    Q_INVOKABLE void cancelDownload() { controller_->cancelDownload(); }
    Q_INVOKABLE void retry() { controller_->retry(); }
    Q_INVOKABLE void openBrowserAddress();
    // Links in the notes open only when clicked, and only web addresses.
    Q_INVOKABLE bool openLink(const QString& url);

signals:
    void changed();

private:
    QPointer<UpdateInstallController> controller_;
    QString currentVersion_;
    UpdatePanelPalette palette_;
    UpdatePanelMetrics metrics_;
    UpdatePanelCopy copy_;
    std::function<void()> onClose_;
    std::function<void(const QUrl&)> openURL_;
};

}  // namespace tessaline
