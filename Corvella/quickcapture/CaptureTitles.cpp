#include "Corvella/quickcapture/CaptureTitles.h"

#include "TessalineUtils/Regex.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>

namespace corvella {

namespace {

using tessaline::Regex;

// Letter case and diacritics ignored.
QString titleFolded(const QString& text) {
    QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (!c.isMark()) out += c;
    return out.toCaseFolded();
}

bool titleMentionsScreenshot(const QString& text) {
    return titleFolded(text).contains(QLatin1StringView("screenshot"));
}

bool titleWholeMatch(const Regex& regex, const QString& text) {
    const auto match = regex.firstMatch(text);
    return match && match->start() == 0 && match->end() == text.size();
}

QMimeType titleTypeOf(const QString& file) {
    static const QMimeDatabase types;
    return types.mimeTypeForFile(QFileInfo(file).fileName(), QMimeDatabase::MatchExtension);
}

bool titleConforms(const QMimeType& type, const QString& name) {
    return type.isValid() && !type.isDefault() && (type.name() == name || type.inherits(name));
}

}  // namespace

bool isImageType(const QMimeType& type) {
    if (!type.isValid() || type.isDefault()) return false;
    if (type.name().startsWith(QLatin1StringView("image/"))) return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& parent) { return parent.startsWith(QLatin1StringView("image/")); });
}

bool isImageFileByExtension(const QString& file) {
    return isImageType(titleTypeOf(file));
}

bool isPDFFileByExtension(const QString& file) {
    return titleConforms(titleTypeOf(file), QStringLiteral("application/pdf"));
}

bool isGenericFileName(const QString& name) {
    static const QSet<QString> generic{
        QStringLiteral("image"),          QStringLiteral("photo"),    QStringLiteral("picture"),
        QStringLiteral("file"),           QStringLiteral("untitled"), QStringLiteral("download"),
        QStringLiteral("fullsizerender"), QStringLiteral("scan"),
    };
    const Regex& copyNumber = Regex::shared(QStringLiteral("\\s*\\(\\d+\\)$"));
    const Regex& uuid = Regex::shared(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    const Regex& longHex = Regex::shared(QStringLiteral("[0-9a-f_-]{16,}"));
    const Regex& camera = Regex::shared(QStringLiteral(
        "(img|dsc|dscn|dscf|pxl|mvimg|vid|pic|image|photo|gopr|dji|p)?[_ -]?e?\\d+([_ -]\\d+)*(\\s*\\(\\d+\\))?"));
    const QString lower = name.toLower();
    if (generic.contains(copyNumber.replacedLiteral(lower, QString()))) return true;
    if (uuid.contains(lower)) return true;
    if (titleWholeMatch(longHex, lower)) return true;
    return titleWholeMatch(camera, lower);
}

std::optional<QString> titleFromFileName(const QString& file) {
    QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) name.truncate(dot);
    name = name.trimmed();
    if (name.isEmpty() || isGenericFileName(name) || titleMentionsScreenshot(name)) return std::nullopt;
    return name;
}

QString fallbackCaptureTitle(const QStringList& files) {
    if (files.isEmpty()) return {};
    const bool allImages = std::all_of(files.begin(), files.end(), isImageFileByExtension);
    if (files.size() >= 2)
        return allImages ? QCoreApplication::translate("CaptureTitles", "%1 photos").arg(files.size())
                         : QCoreApplication::translate("CaptureTitles", "%1 files").arg(files.size());
    const QString& file = files.first();
    if (titleMentionsScreenshot(QFileInfo(file).fileName()))
        return QCoreApplication::translate("CaptureTitles", "Screenshot");
    if (allImages) return QCoreApplication::translate("CaptureTitles", "Photo");
    if (isPDFFileByExtension(file)) return QCoreApplication::translate("CaptureTitles", "PDF");
    return QCoreApplication::translate("CaptureTitles", "File");
}

QString captureTitle(const QStringList& files, const QString& body) {
    if (files.size() == 1)
        if (std::optional<QString> title = titleFromFileName(files.first())) return *title;
    if (!body.trimmed().isEmpty()) return {};
    return fallbackCaptureTitle(files);
}

}  // namespace corvella
