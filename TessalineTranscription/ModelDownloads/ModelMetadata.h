#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessaline {

// A published model version: every file with size and SHA-256, and how numbered parts join up.
struct ModelMetadata {
    struct FileEntry {
        QString name;
        int64_t size = 0;
        QString sha256;
        bool operator==(const FileEntry&) const = default;
    };

    // One file as it exists after its parts are joined.
    struct LogicalFile {
        QString name;
        std::vector<FileEntry> parts;  // sorted by part number
        std::optional<QString> joinedSHA256;

        bool isSplit() const;
        bool isContiguous() const;
        int64_t size() const;
        QString contentID() const;
        bool operator==(const LogicalFile&) const = default;
    };

    QString version;
    int64_t totalSize = 0;
    std::vector<FileEntry> files;
    std::optional<std::vector<FileEntry>> joined;
    std::optional<QString> minAppVersion;
    std::optional<QString> releaseNotes;

    std::vector<LogicalFile> logicalFiles() const;
    QString formattedTotalSize() const;

    // Throws ModelMetadataDecodingError on a missing or mistyped required key.
    static ModelMetadata fromJson(const QJsonObject& object);
    static ModelMetadata decode(const QByteArray& json);
    QByteArray encode() const;

    // The first name of `files`, `logicalFiles` or `version` that is not one plain path component
    // a folder may safely hold; none when every name is safe.
    std::optional<QString> firstUnsafeName() const;
};

QJsonObject toJson(const ModelMetadata& metadata);
QJsonObject toJson(const ModelMetadata::FileEntry& entry);

// True when `candidate` is strictly newer than `current` (dot-separated numbers, "v" ignored).
bool isNewerVersion(const QString& candidate, const QString& current);

// The part number of a name ending in ".part" and digits; none for other names or numbers that overflow.
std::optional<int64_t> partNumber(const QString& name);
// The name without its ".partN" suffix (the name itself when it has none).
QString partBaseName(const QString& name);

// A name a model folder may hold: not empty, not starting with ".", no "..", no slash, backslash,
// colon or control character.
bool isSafeFileName(const QString& name);

class ModelMetadataDecodingError : public std::exception {
public:
    explicit ModelMetadataDecodingError(QString description)
        : description_(std::move(description)), what_(description_.toStdString()) {}
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString description_;
    std::string what_;
};

}  // namespace tessaline
