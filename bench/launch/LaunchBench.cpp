// Launch to tray icon, and what a tray-only process holds resident. Starts the application as a
// login item (tray only, no window) again and again, or with --plain as a plain launch (which
// opens the library window from the second launch of a build on), and times the moment its icon is docked in
// the tray host: a viewable window of class "corvella" no larger than 64 × 64, looked for every
// 2 ms. A row per library size (--notes 0,1000,10000 by default: that many notes written into
// $XDG_DATA_HOME/Corvella/Notes first), and a row of the moments the library said its notes were read
// (its log line "notes read: …": they are read in the background after the icon). The last launch is left
// running for a while and its resident memory read from /proc, with the largest mappings, and with the
// memory of any child process it keeps running. Needs a display with a tray host: run it through
// run-launch-bench.sh, which also makes a private home with the tiny models installed.
#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/RecordFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class Display {
public:
    Display() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const char name[] = "WM_CLASS";
        auto reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)>(
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, sizeof name - 1, name), nullptr), &free);
        if (reply) wmClass_ = reply->atom;
    }
    ~Display() { xcb_disconnect(connection_); }
    bool usable() const { return !xcb_connection_has_error(connection_) && wmClass_ != XCB_ATOM_NONE; }

    // The docked icon of a window class, anywhere in the tree.
    bool iconShown(const QByteArray& wanted) { return search(root_, wanted); }

private:
    bool search(xcb_window_t window, const QByteArray& wanted) {
        auto tree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)>(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr), &free);
        if (!tree) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            if (isIcon(children[i], wanted)) return true;
            if (search(children[i], wanted)) return true;
        }
        return false;
    }
    bool isIcon(xcb_window_t window, const QByteArray& wanted) {
        auto property = std::unique_ptr<xcb_get_property_reply_t, decltype(&free)>(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, wmClass_, XCB_ATOM_STRING, 0, 64), nullptr),
            &free);
        if (!property || xcb_get_property_value_length(property.get()) == 0) return false;
        const QByteArray value(static_cast<const char*>(xcb_get_property_value(property.get())),
                               xcb_get_property_value_length(property.get()));
        if (!value.toLower().contains(wanted)) return false;
        auto attributes = std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)>(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
            &free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
        auto geometry = std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)>(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), &free);
        return geometry && geometry->width > 4 && geometry->width <= 64 && geometry->height <= 64;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t wmClass_ = XCB_ATOM_NONE;
};

QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

// Rss and the anonymous and file-backed shares of a process, in MiB, from smaps_rollup.
QMap<QByteArray, double> rollup(qint64 pid) {
    QMap<QByteArray, double> fields;
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return fields;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || !line.endsWith(" kB")) continue;
        fields.insert(line.left(colon), line.mid(colon + 1).chopped(3).trimmed().toDouble() / 1024);
    }
    return fields;
}

// Resident MiB by mapped file ("[anon]" for anonymous memory), largest first.
std::vector<std::pair<double, QByteArray>> residentByMapping(qint64 pid) {
    QMap<QByteArray, double> byName;
    QFile file(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray current;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        if (line.at(0) >= 'A' && line.at(0) <= 'Z') {
            if (line.startsWith("Rss:")) byName[current] += line.mid(4).chopped(3).trimmed().toDouble() / 1024;
            continue;
        }
        const QList<QByteArray> parts = line.simplified().split(' ');
        current = parts.size() >= 6 ? parts.mid(5).join(' ') : QByteArray("[anon]");
    }
    std::vector<std::pair<double, QByteArray>> sorted;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) sorted.emplace_back(it.value(), it.key());
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    return sorted;
}

void stop(QProcess& app) {
    if (app.state() == QProcess::NotRunning) return;
    app.terminate();
    if (!app.waitForFinished(10000)) {
        app.kill();
        app.waitForFinished(5000);
    }
}

// The processes the application started and that still run (children, their children, ...).
QList<qint64> descendants(qint64 pid) {
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its closing parenthesis.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid) found << candidate << descendants(candidate);
    }
    return found;
}

// The application's own figures, then those of every process it keeps running beside it: a child
// that holds memory for the tray counts as the application's.
void printMemory(qint64 pid, const char* when) {
    const auto fields = rollup(pid);
    double childRss = 0;
    const QList<qint64> children = descendants(pid);
    for (qint64 child : children) childRss += rollup(child).value("Rss");
    std::printf(
        "resident %s: Rss %.0f MiB (anonymous %.0f, file-backed %.0f), Pss %.0f MiB; "
        "%lld child process(es) running, Rss %.0f MiB; together %.0f MiB\n",
        when, fields.value("Rss"), fields.value("Anonymous"), fields.value("Rss") - fields.value("Anonymous"),
        fields.value("Pss"), static_cast<long long>(children.size()), childRss, fields.value("Rss") + childRss);
}

// A library of `count` ordinary notes (a title, a few sentences, a short transcript) in place of the last.
void makeLibrary(int count) {
    const QString data = qEnvironmentVariableIsEmpty("XDG_DATA_HOME") ? QDir::homePath() + QStringLiteral("/.local/share")
                                                                      : qEnvironmentVariable("XDG_DATA_HOME");
    const corvella::NoteStore store{data + QStringLiteral("/Corvella/Notes"), false};
    QDir(store.directory).removeRecursively();
    corvella::LibraryFolder folder(false);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    for (int i = 0; i < count; ++i) {
        corvella::Note note;
        note.kind = i % 5 == 0 ? corvella::NoteKind::meeting : corvella::NoteKind::memo;
        note.title = QStringLiteral("Note number %1 about the plan").arg(i);
        note.createdAt = note.updatedAt = start.addSecs(i * 600);
        note.body = QStringLiteral("Body of the note with a few sentences of text. ").repeated(4);
        for (int s = 0; s < 20; ++s)
            note.transcript.append(corvella::NoteSegment{
                QUuid::createUuid(), QStringLiteral("Spoken words of segment %1, some more of them.").arg(s), s * 3.0,
                s * 3.0 + 2.5, std::nullopt});
        corvella::RecordFiles::write(note, store, folder);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool plain = args.removeAll(QStringLiteral("--plain")) > 0;
    QList<int> libraries{0, 1000, 10000};
    if (const qsizetype at = args.indexOf(QStringLiteral("--notes")); at >= 0 && at + 1 < args.size()) {
        libraries.clear();
        for (const QString& count : args[at + 1].split(u',', Qt::SkipEmptyParts)) libraries << std::max(0, count.toInt());
        args.remove(at, 2);
    }
    if (args.isEmpty() || libraries.isEmpty()) {
        std::fprintf(stderr, "usage: %s CORVELLA [--plain] [--notes N,N...] [LAUNCHES [SETTLE-SECONDS]]\n", argv[0]);
        return 2;
    }
    const QString program = args.value(0);
    const int launches = std::max(1, args.value(1, QStringLiteral("7")).toInt());
    const int settle = std::max(0, args.value(2, QStringLiteral("20")).toInt());
    Display display;
    if (!display.usable()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    std::printf("bench_launch: %s, %s launch, %u cores, load average %s\n", qUtf8Printable(program),
                plain ? "plain" : "login-item (tray only)", std::thread::hardware_concurrency(),
                loadAverage().constData());

    struct Row {
        int notes;
        std::vector<double> icon;
        std::vector<double> read;
    };
    std::vector<Row> rows;
    // A build whose library does not say when its notes are read is not waited for again.
    bool saysRead = true;
    QTemporaryFile log;
    if (!log.open()) {
        std::fprintf(stderr, "no temporary file for the application's log\n");
        return 1;
    }
    for (const int notes : libraries) {
        makeLibrary(notes);
        std::printf("library of %d notes\n", notes);
        Row row{notes, {}, {}};
        std::vector<double>& times = row.icon;
        for (int run = 0; run < launches; ++run) {
            const bool last = run == launches - 1 && notes == libraries.last();
            QProcess corvella;
            corvella.setStandardOutputFile(QProcess::nullDevice());
            log.resize(0);
            corvella.setStandardErrorFile(log.fileName());
            const auto start = Clock::now();
            corvella.start(program, plain ? QStringList() : QStringList{QStringLiteral("--autostart")});
            if (!corvella.waitForStarted(10000)) {
                std::fprintf(stderr, "could not start %s\n", qUtf8Printable(program));
                return 1;
            }
            std::optional<double> shown;
            while (Clock::now() - start < std::chrono::seconds(30)) {
                if (display.iconShown("corvella")) {
                    shown = std::chrono::duration<double>(Clock::now() - start).count();
                    break;
                }
                if (corvella.state() == QProcess::NotRunning) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (!shown) {
                std::fprintf(stderr, "no tray icon in launch %d\n", run + 1);
                stop(corvella);
                return 1;
            }
            times.push_back(*shown);
            std::optional<double> read;
            while (saysRead && Clock::now() - start < std::chrono::seconds(15) &&
                   corvella.state() != QProcess::NotRunning) {
                log.seek(0);
                if (log.readAll().contains("notes read: ")) {
                    read = std::chrono::duration<double>(Clock::now() - start).count();
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            saysRead = read.has_value();
            if (read) row.read.push_back(*read);
            std::printf("launch %d: tray icon after %.3f s", run + 1, *shown);
            if (read) std::printf(", notes read after %.3f s", *read);
            std::printf("\n");
            std::fflush(stdout);
            if (last) {
                // The wait for the notes may have passed the first second already.
                const auto iconAt =
                    start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*shown));
                const auto afterIcon = [iconAt] {
                    return QStringLiteral("%1 s after the icon")
                        .arg(std::chrono::duration<double>(Clock::now() - iconAt).count(), 0, 'f', 1);
                };
                std::this_thread::sleep_until(iconAt + std::chrono::seconds(1));
                printMemory(corvella.processId(), qPrintable(afterIcon()));
                QThread::sleep(settle);
                printMemory(corvella.processId(), qPrintable(afterIcon()));
                std::printf("largest resident mappings (MiB):\n");
                const auto mappings = residentByMapping(corvella.processId());
                for (size_t i = 0; i < std::min<size_t>(mappings.size(), 14); ++i)
                    std::printf("  %7.1f  %s\n", mappings[i].first, mappings[i].second.constData());
            }
            stop(corvella);
            if (last) {
                log.seek(0);
                std::fputs(log.readAll().constData(), stderr);
            }
        }
        std::sort(times.begin(), times.end());
        std::sort(row.read.begin(), row.read.end());
        std::printf("launch to tray icon, %d notes, %zu launches: median %.3f s, min %.3f s, max %.3f s; load average %s\n",
                    notes, times.size(), times[times.size() / 2], times.front(), times.back(), loadAverage().constData());
        std::fflush(stdout);
        rows.push_back(std::move(row));
    }
    const auto printRow = [](int notes, const std::vector<double>& times) {
        if (times.empty())
            std::printf("  %6d notes: not told\n", notes);
        else
            std::printf("  %6d notes: median %.3f s, min %.3f s, max %.3f s\n", notes, times[times.size() / 2],
                        times.front(), times.back());
    };
    std::printf("launch to tray icon (%s launch), %u cores:\n", plain ? "plain" : "login-item",
                std::thread::hardware_concurrency());
    for (const Row& row : rows) printRow(row.notes, row.icon);
    std::printf("launch to notes read (library ready, in the background):\n");
    for (const Row& row : rows) printRow(row.notes, row.read);
    std::printf("load average %s\n", loadAverage().constData());
    return 0;
}
