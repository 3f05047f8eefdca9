#include "Corvella/calls/ProcessApplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

namespace corvella::calls {

namespace {

// Programs that run other programs: their name says nothing about the application.
const QSet<QString>& launcherPrograms() {
    static const QSet<QString> names{QStringLiteral("sh"),       QStringLiteral("bash"), QStringLiteral("dash"),
                                     QStringLiteral("zsh"),      QStringLiteral("env"),  QStringLiteral("python"),
                                     QStringLiteral("python3"),  QStringLiteral("perl"), QStringLiteral("flatpak"),
                                     QStringLiteral("snap"),     QStringLiteral("java"), QStringLiteral("node"),
                                     QStringLiteral("electron"), QStringLiteral("gjs"),  QStringLiteral("xdg-open")};
    return names;
}

// The program an Exec line starts: its first word that is not `env` or a variable assignment.
QString programOfExec(const QString& exec) {
    QStringList words;
    QString word;
    bool quoted = false;
    for (QChar c : exec) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (c.isSpace() && !quoted) {
            if (!word.isEmpty()) words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty()) words << word;
    for (const QString& w : words) {
        if (w == QLatin1String("env") || w.endsWith(QLatin1String("/env"))) continue;
        if (w.contains(u'=') && !w.startsWith(u'/')) continue;
        return w;
    }
    return {};
}

QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(64 * 1024);
}

QString readLink(const QString& path) {
    char buffer[4096];
    const QByteArray p = QFile::encodeName(path);
    const ssize_t n = ::readlink(p.constData(), buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return QFile::decodeName(QByteArray(buffer, int(n)));
}

// The fields after the command name of /proc/<pid>/stat (the name may hold spaces and parentheses).
QList<QByteArray> statFields(const QByteArray& stat) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return {};
    return stat.mid(close + 2).trimmed().split(' ');
}

}  // namespace

ProcApplicationResolver::ProcApplicationResolver(QString procRoot, std::optional<QStringList> applicationFolders)
    : procRoot_(std::move(procRoot)),
      folders_(applicationFolders ? *applicationFolders : standardApplicationFolders()),
      ownUid_(::getuid()) {}

QStringList ProcApplicationResolver::standardApplicationFolders() {
    QStringList folders;
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    folders << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : QString::fromLocal8Bit(home)) +
                   QStringLiteral("/applications");
    QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = "/usr/local/share:/usr/share";
    for (const QByteArray& d : dirs.split(':'))
        if (!d.isEmpty()) folders << QString::fromLocal8Bit(d) + QStringLiteral("/applications");
    return folders;
}

std::optional<QString> ProcApplicationResolver::applicationIdOfUnit(const QString& unit) {
    // app[-<launcher>]-<ApplicationID>-<RANDOM>.scope or app[-<launcher>]-<ApplicationID>[@<RANDOM>].service;
    // dashes inside the id are escaped as \x2d.
    QString name = unit;
    bool scope = false;
    if (name.endsWith(QLatin1String(".scope"))) {
        name.chop(6);
        scope = true;
    } else if (name.endsWith(QLatin1String(".service"))) {
        name.chop(8);
        if (const qsizetype at = name.indexOf(u'@'); at >= 0) name.truncate(at);
    } else {
        return std::nullopt;
    }
    if (!name.startsWith(QLatin1String("app-"))) return std::nullopt;
    QStringList parts = name.mid(4).split(u'-');
    if (scope) {
        if (parts.size() < 2) return std::nullopt;
        parts.removeLast();
    }
    if (parts.isEmpty() || parts.size() > 2) return std::nullopt;
    QString id = parts.last();
    id.replace(QLatin1String("\\x2d"), QLatin1String("-"));
    if (id.isEmpty()) return std::nullopt;
    return id;
}

void ProcApplicationResolver::loadEntries() {
    loaded_ = true;
    for (const QString& folder : folders_) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(folder).relativeFilePath(path);
            id.chop(8);
            id.replace(u'/', u'-');
            if (entries_.contains(id)) continue;  // an earlier folder overrides
            Entry entry;
            entry.app.id = id;
            QString exec, tryExec, type;
            bool inMain = false;
            for (const QByteArray& raw : readSmallFile(path).split('\n')) {
                const QString line = QString::fromUtf8(raw).trimmed();
                if (line.startsWith(u'[')) {
                    inMain = line == QLatin1String("[Desktop Entry]");
                    continue;
                }
                const qsizetype eq = line.indexOf(u'=');
                if (!inMain || eq <= 0) continue;
                const QString key = line.left(eq).trimmed();
                const QString value = line.mid(eq + 1).trimmed();
                if (key == QLatin1String("Name"))
                    entry.app.name = value;
                else if (key == QLatin1String("Icon"))
                    entry.app.icon = value;
                else if (key == QLatin1String("Exec"))
                    exec = value;
                else if (key == QLatin1String("TryExec"))
                    tryExec = value;
                else if (key == QLatin1String("Type"))
                    type = value;
                else if ((key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden")) &&
                         value == QLatin1String("true"))
                    entry.visible = false;
            }
            if (type != QLatin1String("Application") || entry.app.name.isEmpty()) {
                entries_.insert(id, Entry{});  // still hides the same id further down
                continue;
            }
            const QString program = tryExec.isEmpty() ? programOfExec(exec) : tryExec;
            entry.execName = QFileInfo(program).fileName();
            if (QFileInfo(program).isAbsolute()) {
                const QString canonical = QFileInfo(program).canonicalFilePath();
                entry.execPath = canonical.isEmpty() ? program : canonical;
            }
            entries_.insert(id, entry);
            lowerIds_.insert(id.toLower(), id);
            if (entry.execName.isEmpty() || launcherPrograms().contains(entry.execName)) continue;
            if (!entry.execPath.isEmpty() && !byExecPath_.contains(entry.execPath))
                byExecPath_.insert(entry.execPath, id);
            if (!byExecName_.contains(entry.execName)) byExecName_.insert(entry.execName, id);
        }
    }
}

const ProcApplicationResolver::Entry* ProcApplicationResolver::entryById(const QString& id) const {
    auto it = entries_.constFind(id);
    if (it == entries_.constEnd()) {
        const QString exact = lowerIds_.value(id.toLower());
        if (exact.isEmpty()) return nullptr;
        it = entries_.constFind(exact);
    }
    return it != entries_.constEnd() && !it->app.name.isEmpty() ? &*it : nullptr;
}

std::optional<DesktopApplication> ProcApplicationResolver::application(const QString& id) {
    if (!loaded_) loadEntries();
    const Entry* entry = entryById(id);
    if (!entry) return std::nullopt;
    return entry->app;
}

QString ProcApplicationResolver::procPath(std::int64_t pid, const char* leaf) const {
    return procRoot_ + u'/' + QString::number(pid) + u'/' + QLatin1String(leaf);
}

std::optional<std::int64_t> ProcApplicationResolver::parentOf(std::int64_t pid) const {
    const QList<QByteArray> fields = statFields(readSmallFile(procPath(pid, "stat")));
    if (fields.size() < 2) return std::nullopt;
    bool ok = false;
    const std::int64_t parent = fields[1].toLongLong(&ok);
    return ok && parent > 1 ? std::optional(parent) : std::nullopt;
}

// The process's own application, by the kernel's records only; none for a process without a visible entry.
std::optional<DesktopApplication> ProcApplicationResolver::ownApplication(std::int64_t pid) const {
    auto visible = [this](const QString& id) -> std::optional<DesktopApplication> {
        const Entry* entry = entryById(id);
        if (!entry || !entry->visible) return std::nullopt;
        return entry->app;
    };
    // A sandboxed program cannot write its sandbox's record.
    const QByteArray info = readSmallFile(procPath(pid, "root") + QStringLiteral("/.flatpak-info"));
    if (!info.isEmpty()) {
        bool inApp = false;
        for (const QByteArray& raw : info.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.startsWith('['))
                inApp = line == "[Application]";
            else if (inApp && line.startsWith("name=")) {
                const QString id = QString::fromUtf8(line.mid(5));
                if (auto app = visible(id)) return app;
                return DesktopApplication{id, id.section(u'.', -1), QString()};
            }
        }
    }
    for (const QByteArray& raw : readSmallFile(procPath(pid, "cgroup")).split('\n')) {
        const QString unit = QString::fromUtf8(raw.mid(raw.lastIndexOf('/') + 1)).trimmed();
        if (auto id = applicationIdOfUnit(unit))
            if (auto app = visible(*id)) return app;
    }
    QString exe = readLink(procPath(pid, "exe"));
    exe.remove(QLatin1String(" (deleted)"));
    if (exe.isEmpty()) return std::nullopt;
    if (auto it = byExecPath_.constFind(exe); it != byExecPath_.constEnd())
        if (auto app = visible(*it)) return app;
    if (auto it = byExecName_.constFind(QFileInfo(exe).fileName()); it != byExecName_.constEnd())
        if (auto app = visible(*it)) return app;
    return std::nullopt;
}

std::optional<DesktopApplication> ProcApplicationResolver::applicationFor(std::int64_t pid) {
    if (pid <= 0) return std::nullopt;
    if (!loaded_) loadEntries();
    const QList<QByteArray> fields = statFields(readSmallFile(procPath(pid, "stat")));
    if (fields.size() < 20) return std::nullopt;
    const QString key = QString::number(pid) + u':' + QString::fromLatin1(fields[19]);
    if (auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;

    std::optional<DesktopApplication> found;
    std::optional<std::int64_t> current = pid;
    for (int depth = 0; current && depth < 16 && !found; ++depth) {
        // Another user's process (the session manager's, root's) speaks for nobody here.
        if (QFileInfo(procRoot_ + u'/' + QString::number(*current)).ownerId() != ownUid_) break;
        found = ownApplication(*current);
        if (!found) current = parentOf(*current);
    }
    if (cache_.size() > 512) cache_.clear();
    cache_.insert(key, found);
    return found;
}

}  // namespace corvella::calls
