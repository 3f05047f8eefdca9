#pragma once

#include "TessalineUtils/Error.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace tessaline {

// How a downloaded update is proven genuine. Only a signed manifest proves where it came from;
// a digest alone proves only that the file matches what the same feed said.
struct UpdateIntegrity {
    enum class Kind { ed25519, sha256 };
    Kind kind = Kind::sha256;
    QString publicKeyBase64;  // ed25519 only

    static UpdateIntegrity ed25519(QString key) { return {Kind::ed25519, std::move(key)}; }
    static UpdateIntegrity sha256() { return {}; }
    bool operator==(const UpdateIntegrity& other) const {
        return kind == other.kind && (kind == Kind::sha256 || publicKeyBase64 == other.publicKeyBase64);
    }
};

// How this copy of the program was installed, fixed at build time: a package can fetch, verify and
// stage its successor for the package manager; a source build can only point at the release.
enum class UpdateInstallKind { source, package };

struct UpdateConfiguration {
    QString productName;
    QUrl releaseBaseURL;
    UpdateIntegrity integrity;
    UpdateInstallKind installKind = UpdateInstallKind::source;
    double checkInterval = 14'400;
    double reminderInterval = 86'400;
    double downloadTimeout = 600;
    int maxRetries = 3;
    // Suffix of the downloaded file, ".deb" for a package install.
    QString artifactSuffix = QStringLiteral(".deb");
    // The program started after an upgrade: the installed path, never /proc/self/exe, which names a
    // deleted file once the package manager has replaced it.
    QString installedExecutable;

    // A key gives ed25519, none gives sha256.
    static UpdateConfiguration withKey(QString productName, QUrl base, std::optional<QString> publicKeyBase64);

    std::optional<QString> publicKeyBase64() const {
        if (integrity.kind == UpdateIntegrity::Kind::ed25519) return integrity.publicKeyBase64;
        return std::nullopt;
    }
    QUrl manifestURL() const;
    // base + "<version>/<product><suffix>"; the version text is used unchanged.
    QUrl downloadURL(const QString& version) const;
    // Our own file name for a download: "<product>-<version><suffix>", never the server's.
    // None when the version would not make a single plain file name.
    std::optional<QString> artifactFileName(const QString& version) const;
};

// Appends a relative path to a base address, keeping the base's own path as a folder.
QUrl appendingPath(const QUrl& base, const QString& relative);

// A release record that does not decode as a whole.
class ReleaseDecodingError : public Error {
public:
    explicit ReleaseDecodingError(QString message) : Error(QStringLiteral("ReleaseDecoding"), 0, std::move(message)) {}
};

// A whole piece as a base-10 64-bit integer with an optional sign; none for anything else.
std::optional<qint64> readVersionPiece(const QString& piece);
// Members of a release record: a required text, and an optional one where null means absent.
// Both throw ReleaseDecodingError on a missing or mistyped member.
QString releaseRequiredText(const QJsonObject& json, const char* key);
std::optional<QString> releaseOptionalText(const QJsonObject& json, const char* key);
// A whole JSON number that fits 64 bits; throws ReleaseDecodingError otherwise.
qint64 releaseRequiredInteger(const QJsonObject& json, const char* key);

// The lenient version reading of the update package: pieces that are not integers are dropped.
QList<qint64> versionComponents(const QString& version);
// Whether `a` is greater than `b` by the lenient reading; a missing piece counts as 0.
bool isVersionNewer(const QString& a, const QString& b);

// The package's own release record, for a feed at "latest/release.json".
struct ReleaseInfo {
    QString version;
    QString downloadURL;
    std::optional<QString> signature;
    qint64 size = 0;
    std::optional<QString> publishedAt;
    std::optional<QString> releaseNotes;
    bool operator==(const ReleaseInfo&) const = default;

    // Throws DecodingError on a missing required key or a value of the wrong type.
    static ReleaseInfo fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    QList<qint64> components() const { return versionComponents(version); }
    bool isNewer(const QString& other) const { return isVersionNewer(version, other); }
    QUrl versionedDownloadURL(const UpdateConfiguration& configuration) const {
        return configuration.downloadURL(version);
    }
};

}  // namespace tessaline
