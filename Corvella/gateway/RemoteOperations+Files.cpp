#include "Corvella/gateway/RemoteOperations.h"

#include <QDir>
#include <QFile>
#include <deque>

#include <sys/stat.h>
#include <unistd.h>

namespace corvella::gateway {

namespace {

QStringList pathComponentsOf(const QString& path) {
    return path.split(u'/', Qt::SkipEmptyParts);
}

QString joinedPath(const QStringList& components) {
    return components.isEmpty() ? QStringLiteral("/") : u'/' + components.join(u'/');
}

// The target of the link at `path`, or none when it is no link (or cannot be asked).
std::optional<QString> linkTargetAt(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    QByteArray buffer(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
    const ssize_t n = ::readlink(native.constData(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    return QFile::decodeName(buffer.left(n));
}

constexpr int kMaxLinksPerResolution = 40;

}  // namespace

std::optional<QString> RemoteOperations::resolve(const QString& path, const QString& base) {
    QString text = path;
    if (text == QStringLiteral("~") || text.startsWith(QStringLiteral("~/"))) text = QDir::homePath() + text.mid(1);
    if (!text.startsWith(u'/')) text = base + u'/' + text;

    std::deque<QString> pending;
    for (const auto& c : pathComponentsOf(text)) pending.push_back(c);
    QStringList built;
    int followed = 0;
    while (!pending.empty()) {
        const QString name = pending.front();
        pending.pop_front();
        if (name == QStringLiteral(".")) continue;
        if (name == QStringLiteral("..")) {
            // ".." at "/" stays at "/", which no library folder contains.
            if (!built.isEmpty()) built.removeLast();
            continue;
        }
        QStringList candidate = built;
        candidate << name;
        const auto target = linkTargetAt(joinedPath(candidate));
        if (!target) {
            built = std::move(candidate);
            continue;
        }
        if (followed == kMaxLinksPerResolution) return std::nullopt;
        ++followed;
        if (target->startsWith(u'/')) built.clear();
        const auto parts = pathComponentsOf(*target);
        for (auto it = parts.crbegin(); it != parts.crend(); ++it) pending.push_front(*it);
    }
    return joinedPath(built);
}

bool RemoteOperations::isInside(const QString& path, const QString& root) {
    const auto a = pathComponentsOf(path);
    const auto b = pathComponentsOf(root);
    if (a.size() < b.size()) return false;
    for (qsizetype i = 0; i < b.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

JSONValue RemoteOperations::resolveFileArguments(const QString& name, const JSONValue& arguments, const QString& root) {
    if (!arguments.isObject()) throw LibraryError(QStringLiteral("unsupported_operation"));
    const auto resolvedRoot = resolve(root, root);

    if (name == QStringLiteral("transcribe")) {
        const auto* files = arguments.find(QStringLiteral("files"));
        if (!files || !files->isArray() || files->arrayIf()->empty())
            throw LibraryError(QStringLiteral("library_audio_required"));
        JSONValue::Array collected;
        for (const auto& member : *files->arrayIf()) {
            const auto* text = member.stringIf();
            if (!text) throw LibraryError(QStringLiteral("file_outside_library"));
            const auto resolved = resolve(*text, root);
            if (!resolved || !resolvedRoot || !isInside(*resolved, *resolvedRoot))
                throw LibraryError(QStringLiteral("file_outside_library"));
            collected.emplace_back(*resolved);
        }
        JSONValue rewritten = arguments;
        rewritten.objectIf()->insert_or_assign(QStringLiteral("files"), JSONValue(std::move(collected)));
        return rewritten;
    }

    if (name == QStringLiteral("export_audio") || name == QStringLiteral("export_note")) {
        const auto* destination = arguments.find(QStringLiteral("destination"));
        const auto* text = destination ? destination->stringIf() : nullptr;
        if (!text || text->isEmpty()) throw LibraryError(QStringLiteral("export_destination_required"));
        const QString exports = root + QStringLiteral("/Exports");
        if (!QDir().mkpath(exports)) throw std::runtime_error("could not create the exports folder");
        const auto resolved = resolve(*text, exports);
        if (!resolved || !resolvedRoot || !isInside(*resolved, *resolvedRoot + QStringLiteral("/Exports")))
            throw LibraryError(QStringLiteral("export_outside_library"));
        JSONValue rewritten = arguments;
        rewritten.objectIf()->insert_or_assign(QStringLiteral("destination"), JSONValue(*resolved));
        return rewritten;
    }
    return arguments;
}

}  // namespace corvella::gateway
