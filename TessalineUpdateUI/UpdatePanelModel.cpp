#include "TessalineUpdateUI/UpdatePanelModel.h"

#include "TessalineUpdate/ReleaseNotesParser.h"
#include "TessalineUtils/Regex.h"

#include <QCoreApplication>
#include <cmath>

namespace tessaline {

UpdatePanelCopy UpdatePanelCopy::standard(const QString& appName) {
    auto tr = [](const char* text) { return QCoreApplication::translate("UpdatePanel", text); };
    UpdatePanelCopy c;
    c.readySubtitle = tr("Ready, installs when you next start %1").arg(appName);
    c.fromVersion = [](const QString& v) { return QCoreApplication::translate("UpdatePanel", "from %1").arg(v); };
    c.install = tr("Download and Restart");
    c.relaunch = tr("Relaunch Now");
    c.skip = tr("Skip This Version");
    c.remindLater = tr("Remind Later");
    c.installing = tr("Restarting\u2026");
    c.staging = tr("Checking the download\u2026");
    c.tryAgain = tr("Try Again");
    c.downloadManually = tr("Download manually");
    c.highlightsHeading = tr("What's New");
    c.importantHeading = tr("Important");
    c.featuresHeading = tr("Features");
    c.improvementsHeading = tr("Improvements");
    c.fixesHeading = tr("Fixes");
    return c;
}

QString downloadPercentText(double progress) {
    if (!std::isfinite(progress)) progress = 0;
    const double clamped = std::clamp(progress, 0.0, 1.0);
    return QString::number(qint64(std::trunc(clamped * 100))) + QLatin1Char('%');
}

QString releaseNoteMarkup(const QString& markdown) {
    // Links first, on the raw text, so that their addresses are checked before anything is escaped.
    static const Regex& link = Regex::shared(QStringLiteral("(!?)\\[([^\\]]*)\\]\\(([^)\\s]*)\\)"));
    static const Regex& bold = Regex::shared(QStringLiteral("\\*\\*([^*]+)\\*\\*"));
    static const Regex& em = Regex::shared(QStringLiteral("(?<![\\w*])[*_]([^*_]+)[*_](?![\\w*])"));
    static const Regex& code = Regex::shared(QStringLiteral("`([^`]+)`"));
    QString out;
    qsizetype at = 0;
    auto inline_ = [&](const QString& plain) {
        QString html = plain.toHtmlEscaped();
        html = code.replaced(html, QStringLiteral("<code>$1</code>"));
        html = bold.replaced(html, QStringLiteral("<b>$1</b>"));
        html = em.replaced(html, QStringLiteral("<i>$1</i>"));
        return html;
    };
    for (const auto& m : link.matches(markdown)) {
        out += inline_(markdown.mid(at, m.start() - at));
        const bool image = m.length(1) > 0;
        const QString label = m.captured(markdown, 2);
        const QUrl url(m.captured(markdown, 3), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!image && url.isValid() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http")))
            out += QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), inline_(label));
        else
            out += inline_(m.captured(markdown, 0));
        at = m.end();
    }
    out += inline_(markdown.mid(at));
    return out;
}

UpdatePanelModel::UpdatePanelModel(UpdateInstallController& controller, QString currentVersion,
                                   UpdatePanelPalette palette, UpdatePanelMetrics metrics, UpdatePanelCopy copy,
                                   std::function<void()> onClose, std::function<void(const QUrl&)> openURL,
                                   QObject* parent)
    : QObject(parent),
      controller_(&controller),
      currentVersion_(std::move(currentVersion)),
      palette_(palette),
      metrics_(metrics),
      copy_(std::move(copy)),
      onClose_(std::move(onClose)),
      openURL_(std::move(openURL)) {
    connect(&controller, &UpdateInstallController::stateChanged, this, &UpdatePanelModel::changed);
    connect(&controller, &UpdateInstallController::releaseChanged, this, &UpdatePanelModel::changed);
    connect(&controller, &UpdateInstallController::stagedVersionChanged, this, &UpdatePanelModel::changed);
}

QString UpdatePanelModel::stateKind() const {
    using K = UpdateInstallController::State::Kind;
    switch (controller_->state().kind) {
        case K::idle:
            return QStringLiteral("idle");
        case K::downloading:
            return QStringLiteral("downloading");
        case K::staging:
            return QStringLiteral("staging");
        case K::ready:
            return QStringLiteral("ready");
        case K::installing:
            return QStringLiteral("installing");
        case K::failed:
            return QStringLiteral("failed");
    }
    return {};
}

double UpdatePanelModel::progress() const {
    const double p = controller_->state().progress;
    return std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
}

bool UpdatePanelModel::readyToRelaunch() const {
    if (controller_->state().kind == UpdateInstallController::State::Kind::ready) return true;
    const auto& staged = controller_->stagedVersion();
    return staged && hasRelease() && *staged == controller_->release()->version;
}

QString UpdatePanelModel::subtitle() const {
    if (readyToRelaunch()) return copy_.readySubtitle;
    return copy_.fromVersion ? copy_.fromVersion(currentVersion_) : currentVersion_;
}

QString UpdatePanelModel::spinnerText() const {
    using K = UpdateInstallController::State::Kind;
    if (controller_->state().kind == K::staging) return copy_.staging;
    if (controller_->state().kind == K::installing) return copy_.installing;
    return {};
}

QString UpdatePanelModel::rawNotes() const {
    return hasRelease() ? controller_->release()->releaseNotes.value_or(QString()) : QString();
}

QVariantList UpdatePanelModel::sections() const {
    QVariantList out;
    if (!hasRelease() || !controller_->release()->releaseNotes) return out;
    const ParsedReleaseNotes notes = ReleaseNotesParser::parse(*controller_->release()->releaseNotes);
    auto items = [](const QList<ReleaseNoteItem>& list) {
        QVariantList rows;
        for (const ReleaseNoteItem& item : list)
            rows << QVariantMap{{QStringLiteral("text"), releaseNoteMarkup(item.text)},
                                {QStringLiteral("tag"), item.tag.value_or(QString())},
                                {QStringLiteral("hasTag"), item.tag.has_value()}};
        return rows;
    };
    auto section = [&](const QString& title, const char* symbol, const QColor& color, const QString& text,
                       const QVariantList& rows) {
        out << QVariantMap{{QStringLiteral("title"), title.toUpper()},
                           {QStringLiteral("symbol"), QLatin1String(symbol)},
                           {QStringLiteral("color"), color},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("items"), rows}};
    };
    if (notes.important)
        section(copy_.importantHeading, "exclamationmark.triangle.fill", palette_.important, *notes.important, {});
    if (notes.highlights) section(copy_.highlightsHeading, "sparkles", palette_.features, {}, items(*notes.highlights));
    if (notes.features) section(copy_.featuresHeading, "sparkles", palette_.features, {}, items(*notes.features));
    if (notes.improvements)
        section(copy_.improvementsHeading, "wand.and.sparkles", palette_.improvements, {}, items(*notes.improvements));
    if (notes.fixes) section(copy_.fixesHeading, "checkmark.seal", palette_.fixes, {}, items(*notes.fixes));
    return out;
}

void UpdatePanelModel::primary() {
    if (readyToRelaunch()) {
        controller_->relaunchNow();
        return;
    }
    if (hasRelease()) {
        const UpdateRelease r = *controller_->release();
        controller_->downloadAndInstall(r);
    }
}

void UpdatePanelModel::secondary() {
    if (readyToRelaunch())
        controller_->skipVersion();
    else
        controller_->remindLater();
    if (onClose_) onClose_();
}

void UpdatePanelModel::openBrowserAddress() {
    if (hasBrowserAddress()) openLink(controller_->release()->browserURL->toString());
}

bool UpdatePanelModel::openLink(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http"))) return false;
    if (openURL_) openURL_(url);
    return true;
}

}  // namespace tessaline

#include "moc_UpdatePanelModel.cpp"
