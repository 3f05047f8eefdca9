#include "TessalineTranscription/ModelDownloads/ModelMetadata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaline {
namespace {

const QRegularExpression& partPattern() {
    static const QRegularExpression pattern(QStringLiteral("\\.part(\\d+)$"));
    return pattern;
}

[[noreturn]] void fail(const QString& text) {
    throw ModelMetadataDecodingError(text);
}

QString requiredString(const QJsonObject& object, const char* key, const QString& where) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) fail(QStringLiteral("No value for key \"%1\" in %2.").arg(QLatin1String(key), where));
    if (!value.isString())
        fail(QStringLiteral("Expected a string for key \"%1\" in %2.").arg(QLatin1String(key), where));
    return value.toString();
}

// JSON numbers arrive as doubles; only whole numbers in the signed 64-bit range are sizes.
int64_t requiredInteger(const QJsonObject& object, const char* key, const QString& where) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) fail(QStringLiteral("No value for key \"%1\" in %2.").arg(QLatin1String(key), where));
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || std::floor(number) != number || number < -9.2233720368547758e18 ||
        number >= 9.2233720368547758e18)
        fail(QStringLiteral("Expected an integer for key \"%1\" in %2.").arg(QLatin1String(key), where));
    return static_cast<int64_t>(number);
}

std::optional<QString> optionalString(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) fail(QStringLiteral("Expected a string for key \"%1\".").arg(QLatin1String(key)));
    return value.toString();
}

std::vector<ModelMetadata::FileEntry> entries(const QJsonValue& value, const char* key) {
    if (!value.isArray()) fail(QStringLiteral("Expected an array for key \"%1\".").arg(QLatin1String(key)));
    std::vector<ModelMetadata::FileEntry> result;
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString where = QStringLiteral("%1[%2]").arg(QLatin1String(key)).arg(i);
        if (!array.at(i).isObject()) fail(QStringLiteral("Expected an object at %1.").arg(where));
        const QJsonObject object = array.at(i).toObject();
        result.push_back({requiredString(object, "name", where), requiredInteger(object, "size", where),
                          requiredString(object, "sha256", where)});
    }
    return result;
}

}  // namespace

std::optional<int64_t> partNumber(const QString& name) {
    const auto match = partPattern().match(name);
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong number = match.captured(1).toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return number;
}

QString partBaseName(const QString& name) {
    const auto match = partPattern().match(name);
    return match.hasMatch() ? name.left(match.capturedStart()) : name;
}

bool isSafeFileName(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'.') || name.contains(QStringLiteral(".."))) return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control) return false;
    }
    return true;
}

bool ModelMetadata::LogicalFile::isSplit() const {
    if (parts.size() > 1) return true;
    return parts.size() == 1 && partNumber(parts.front().name).has_value();
}

bool ModelMetadata::LogicalFile::isContiguous() const {
    if (parts.empty()) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto number = partNumber(parts[i].name);
        if (parts.size() == 1 && !number) return true;
        if (!number || *number != static_cast<int64_t>(i)) return false;
    }
    return true;
}

int64_t ModelMetadata::LogicalFile::size() const {
    int64_t total = 0;
    for (const auto& part : parts) total += part.size;
    return total;
}

QString ModelMetadata::LogicalFile::contentID() const {
    if (joinedSHA256) return joinedSHA256->toLower();
    QStringList digests;
    for (const auto& part : parts) digests << part.sha256.toLower();
    return digests.join(u'+');
}

std::vector<ModelMetadata::LogicalFile> ModelMetadata::logicalFiles() const {
    std::vector<LogicalFile> groups;
    for (const auto& entry : files) {
        const QString base = partBaseName(entry.name);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const LogicalFile& g) { return g.name == base; });
        if (it == groups.end()) it = groups.insert(groups.end(), LogicalFile{base, {}, std::nullopt});
        it->parts.push_back(entry);
    }
    for (auto& group : groups) {
        std::stable_sort(group.parts.begin(), group.parts.end(), [](const FileEntry& a, const FileEntry& b) {
            return partNumber(a.name).value_or(0) < partNumber(b.name).value_or(0);
        });
        if (joined) {
            const auto match =
                std::find_if(joined->begin(), joined->end(), [&](const FileEntry& e) { return e.name == group.name; });
            if (match != joined->end()) group.joinedSHA256 = match->sha256;
        }
    }
    return groups;
}

QString ModelMetadata::formattedTotalSize() const {
    return QLocale(QLocale::English).formattedDataSize(totalSize, 1, QLocale::DataSizeSIFormat);
}

std::optional<QString> ModelMetadata::firstUnsafeName() const {
    if (!isSafeFileName(version)) return version;
    for (const auto& entry : files)
        if (!isSafeFileName(entry.name)) return entry.name;
    for (const auto& file : logicalFiles())
        if (!isSafeFileName(file.name)) return file.name;
    return std::nullopt;
}

ModelMetadata ModelMetadata::fromJson(const QJsonObject& object) {
    const QString where = QStringLiteral("the manifest");
    ModelMetadata metadata;
    metadata.version = requiredString(object, "version", where);
    metadata.totalSize = requiredInteger(object, "totalSize", where);
    if (object.value(QLatin1String("files")).isUndefined()) fail(QStringLiteral("No value for key \"files\"."));
    metadata.files = entries(object.value(QLatin1String("files")), "files");
    const QJsonValue joined = object.value(QLatin1String("joined"));
    if (!joined.isUndefined() && !joined.isNull()) metadata.joined = entries(joined, "joined");
    metadata.minAppVersion = optionalString(object, "minAppVersion");
    metadata.releaseNotes = optionalString(object, "releaseNotes");
    return metadata;
}

ModelMetadata ModelMetadata::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("The data is not valid JSON: ") + error.errorString());
    if (!document.isObject()) fail(QStringLiteral("Expected a JSON object."));
    return fromJson(document.object());
}

QJsonObject toJson(const ModelMetadata::FileEntry& entry) {
    return QJsonObject{{QStringLiteral("name"), entry.name},
                       {QStringLiteral("size"), static_cast<double>(entry.size)},
                       {QStringLiteral("sha256"), entry.sha256}};
}

QJsonObject toJson(const ModelMetadata& metadata) {
    QJsonArray files;
    for (const auto& entry : metadata.files) files.append(toJson(entry));
    QJsonObject object{{QStringLiteral("version"), metadata.version},
                       {QStringLiteral("totalSize"), static_cast<double>(metadata.totalSize)},
                       {QStringLiteral("files"), files}};
    if (metadata.joined) {
        QJsonArray joined;
        for (const auto& entry : *metadata.joined) joined.append(toJson(entry));
        object.insert(QStringLiteral("joined"), joined);
    }
    if (metadata.minAppVersion) object.insert(QStringLiteral("minAppVersion"), *metadata.minAppVersion);
    if (metadata.releaseNotes) object.insert(QStringLiteral("releaseNotes"), *metadata.releaseNotes);
    return object;
}

// QJsonObject sorts its keys; the manifest's own key order is written by hand.
QByteArray ModelMetadata::encode() const {
    auto text = [](const QString& s) {
        return QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    };
    auto list = [&](const std::vector<FileEntry>& entries) {
        QByteArray out = "[";
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i) out += ',';
            out += "{\"name\":" + text(entries[i].name) +
                   ",\"size\":" + QByteArray::number(qlonglong(entries[i].size)) +
                   ",\"sha256\":" + text(entries[i].sha256) + '}';
        }
        return out + ']';
    };
    QByteArray out = "{\"version\":" + text(version) + ",\"totalSize\":" + QByteArray::number(qlonglong(totalSize)) +
                     ",\"files\":" + list(files);
    if (joined) out += ",\"joined\":" + list(*joined);
    if (minAppVersion) out += ",\"minAppVersion\":" + text(*minAppVersion);
    if (releaseNotes) out += ",\"releaseNotes\":" + text(*releaseNotes);
    return out + '}';
}

bool isNewerVersion(const QString& candidate, const QString& current) {
    auto numbers = [](const QString& version) {
        QString trimmed = version;
        while (!trimmed.isEmpty() && (trimmed.front() == u'v' || trimmed.front() == u'V')) trimmed.remove(0, 1);
        while (!trimmed.isEmpty() && (trimmed.back() == u'v' || trimmed.back() == u'V')) trimmed.chop(1);
        std::vector<int64_t> result;
        for (const auto& piece : trimmed.split(u'.', Qt::SkipEmptyParts)) {
            bool ok = false;
            const qlonglong n = piece.toLongLong(&ok, 10);
            result.push_back(ok ? n : 0);
        }
        return result;
    };
    const auto a = numbers(candidate);
    const auto b = numbers(current);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int64_t x = i < a.size() ? a[i] : 0;
        const int64_t y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace tessaline
