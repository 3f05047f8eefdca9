#pragma once

#include "Corvella/notes/NoteSource.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QUuid>
#include <expected>
#include <optional>

namespace corvella {

// A web capture sent by the browser extension, and the browser folders that learn where the bridge
// lives.
struct BrowserCapture {
    QString sourceKind;
    std::optional<QString> title;
    std::optional<QString> canonicalURL;
    std::optional<QString> domain;
    std::optional<QString> selectedText;
    std::optional<QString> pageText;
    std::optional<QString> requestedSpaceID;
    std::optional<QString> clientCaptureID;

    // What the note receives.
    struct Capture {
        QString title;
        QString body;
        NoteSource source;
        std::optional<QUuid> spaceID;
        bool operator==(const Capture&) const = default;
    };
    enum class Failure { unknownKind, pageTooLarge };
    static constexpr qsizetype pageTextLimit = 250'000;
    // The most characters a title given by the page keeps.
    static constexpr qsizetype titleLimit = 1'000;

    // Strict: a missing "sourceKind" or a value of the wrong type anywhere throws RecordDecodingError.
    static BrowserCapture fromJson(const QJsonObject& o);
    static std::expected<Capture, Failure> makeCapture(const BrowserCapture& capture, const QDateTime& now);
    static QString failureText(Failure failure);

    // Corvella's own extension's ids; beside them the bridge answers only the origins a user added to a
    // manifest's "allowed_origins".
    static const QStringList allowedExtensionIDs;
    static constexpr const char* manifestName = "com.corvella.capture";
    // Chromium-family browsers' folders under the user's config folder, in the order they are tried.
    static const QStringList browserFolderTable;
    // The entries whose folder exists (a file there counts too).
    static QStringList browserFolders(const QString& configHome);
    static QString manifestPath(const QString& entry, const QString& configHome);
    // Corvella's own origins first, then `addedOrigins`.
    static QByteArray manifestBytes(const QString& executablePath, const QStringList& addedOrigins = {});
    // The origins a user added to the manifests of the present browsers, each once.
    static QStringList addedOrigins(const QString& configHome);
    // Writes one manifest, keeping the origins a user added to the one there; the error text, or none.
    static std::optional<QString> writeManifest(const QString& entry, const QString& configHome,
                                                const QString& executablePath);
    // Writes the manifest of every present browser; the entries that got one.
    static QStringList installManifests(const QString& executablePath, const QString& configHome);

    bool operator==(const BrowserCapture&) const = default;
};

}  // namespace corvella
