#include "Corvella/quickcapture/BrowserCapture.h"

#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace corvella {

// Placeholders until the published extension's ids are known.
const QStringList BrowserCapture::allowedExtensionIDs{
    QStringLiteral("cfkmbgpnlhdabjeoiaafgjnmpkehnjoi"),
    QStringLiteral("pdbhojnkfmgaelcepfgmmlobkhaicjln"),
};

// The Linux homes of the Chromium-family browsers that read native-messaging manifests.
const QStringList BrowserCapture::browserFolderTable{
    QStringLiteral("google-chrome"),
    QStringLiteral("google-chrome-beta"),
    QStringLiteral("google-chrome-unstable"),
    QStringLiteral("google-chrome-for-testing"),
    QStringLiteral("chromium"),
    QStringLiteral("BraveSoftware/Brave-Browser"),
    QStringLiteral("BraveSoftware/Brave-Browser-Beta"),
    QStringLiteral("BraveSoftware/Brave-Browser-Nightly"),
    QStringLiteral("microsoft-edge"),
    QStringLiteral("microsoft-edge-beta"),
    QStringLiteral("microsoft-edge-dev"),
    QStringLiteral("vivaldi"),
    QStringLiteral("vivaldi-snapshot"),
    QStringLiteral("opera"),
    QStringLiteral("opera-beta"),
    QStringLiteral("yandex-browser"),
    QStringLiteral("net.imput.helium"),
    QStringLiteral("thorium"),
};

QStringList BrowserCapture::browserFolders(const QString& configHome) {
    QStringList present;
    for (const QString& entry : browserFolderTable)
        if (QFileInfo::exists(configHome + u'/' + entry)) present << entry;
    return present;
}

QString BrowserCapture::manifestPath(const QString& entry, const QString& configHome) {
    return configHome + u'/' + entry + QStringLiteral("/NativeMessagingHosts/") + QLatin1StringView(manifestName) +
           QStringLiteral(".json");
}

QByteArray BrowserCapture::manifestBytes(const QString& executablePath) {
    QJsonArray origins;
    for (const QString& id : allowedExtensionIDs) origins.append(QStringLiteral("chrome-extension://") + id + u'/');
    const QJsonObject manifest{
        {QStringLiteral("allowed_origins"), origins},
        {QStringLiteral("description"), QStringLiteral("Corvella local capture bridge")},
        {QStringLiteral("name"), QLatin1StringView(manifestName)},
        {QStringLiteral("path"), executablePath},
        {QStringLiteral("type"), QStringLiteral("stdio")},
    };
    return RecordCoders::encode(manifest);
}

std::optional<QString> BrowserCapture::writeManifest(const QString& entry, const QString& configHome,
                                                     const QString& executablePath) {
    const QString path = manifestPath(entry, configHome);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot create ") + folder;
    // Browsers run the host as this user; the manifest is readable like the browser's other settings.
    return tessaline::writeFileAtomically(path, manifestBytes(executablePath), 0644);
}

QStringList BrowserCapture::installManifests(const QString& executablePath, const QString& configHome) {
    QStringList written;
    for (const QString& entry : browserFolders(configHome))
        if (!writeManifest(entry, configHome, executablePath)) written << entry;
    return written;
}

}  // namespace corvella
