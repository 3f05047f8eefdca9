#include "Corvella/quickcapture/BrowserCapture.h"

#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace corvella {

// Reserved for Corvella's own extension, which is not published yet: until it is, only an extension a
// user lets in (by its origin in the manifest) reaches the bridge.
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

namespace {

QStringList ownOrigins() {
    QStringList origins;
    for (const QString& id : BrowserCapture::allowedExtensionIDs)
        origins << QStringLiteral("chrome-extension://") + id + u'/';
    return origins;
}

// The origins of `manifest` that are not Corvella's own: those a user added, in their order.
QStringList originsAddedIn(const QByteArray& manifest) {
    const QStringList own = ownOrigins();
    QStringList added;
    for (const QJsonValue& value : QJsonDocument::fromJson(manifest).object().value(u"allowed_origins").toArray()) {
        const QString origin = value.toString();
        if (!origin.isEmpty() && !own.contains(origin) && !added.contains(origin)) added << origin;
    }
    return added;
}

QStringList originsAddedTo(const QString& manifestPath) {
    const auto bytes = tessaline::readRecordFile(manifestPath);
    return bytes ? originsAddedIn(*bytes) : QStringList();
}

}  // namespace

QStringList BrowserCapture::addedOrigins(const QString& configHome) {
    QStringList added;
    for (const QString& entry : browserFolders(configHome))
        for (const QString& origin : originsAddedTo(manifestPath(entry, configHome)))
            if (!added.contains(origin)) added << origin;
    return added;
}

QByteArray BrowserCapture::manifestBytes(const QString& executablePath, const QStringList& addedOrigins) {
    QJsonArray origins;
    for (const QString& origin : ownOrigins()) origins.append(origin);
    for (const QString& origin : addedOrigins) origins.append(origin);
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
    // Only Corvella's own origins are Corvella's: the extensions a user let in stay let in.
    return tessaline::writeFileAtomically(path, manifestBytes(executablePath, originsAddedTo(path)), 0644);
}

QStringList BrowserCapture::installManifests(const QString& executablePath, const QString& configHome) {
    QStringList written;
    for (const QString& entry : browserFolders(configHome))
        if (!writeManifest(entry, configHome, executablePath)) written << entry;
    return written;
}

}  // namespace corvella
