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
//
// Each launch also reports the longest time the application's main thread stayed out of its event loop,
// from its tray icon until --after-read seconds after its notes were read (a window of it is pinged
// with _NET_WM_PING every few milliseconds, which Qt answers from the main thread as it handles that
// window's events), and how many times each note file was read (inotify's close-without-write on every
// note folder). --busy 0,2 repeats every row with that many busy loops on other processes beside it.
// --write-library N only writes a library of N notes into $XDG_DATA_HOME and ends.
//
// A figure is judged by how loaded the machine was: each launch says how many cores' worth of time
// other work took while it ran (machine-wide and on the cores `taskset` gave the bench), what the
// bench's own processes took, and the load average; each row, the median and the most of those.
// On two quiet cores:  taskset -c 6,7 bash bench/launch/run-launch-bench.sh …
#include "bench/MachineLoad.h"
#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/RecordFiles.h"
#include "support/FileReads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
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

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    auto reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)>(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

class Display {
public:
    Display() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        wmClass_ = atomNamed(connection_, "WM_CLASS");
    }
    ~Display() { xcb_disconnect(connection_); }
    bool usable() const { return !xcb_connection_has_error(connection_) && wmClass_ != XCB_ATOM_NONE; }

    // The docked icon of a window class, anywhere in the tree.
    std::optional<xcb_window_t> iconShown(const QByteArray& wanted) { return search(root_, wanted); }

private:
    std::optional<xcb_window_t> search(xcb_window_t window, const QByteArray& wanted) {
        auto tree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)>(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr), &free);
        if (!tree) return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            if (isIcon(children[i], wanted)) return children[i];
            if (auto found = search(children[i], wanted)) return found;
        }
        return std::nullopt;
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

// Pings one window of the application, one ping at a time, a few milliseconds after each answer, on a
// thread and X connection of its own; keeps the wait for each answer. Qt answers a ping from its
// main thread as it handles the window's events, so the wait is how long that thread stayed out of its
// event loop (give or take the pause between pings). The answer goes to the client that redirects the
// root window's children, the window manager: with none on the display, the watch stands in for one
// and maps and places the windows as they ask.
class EventLoopWatch {
public:
    explicit EventLoopWatch(xcb_window_t window) : window_(window), thread_([this] { run(); }) {}
    ~EventLoopWatch() { stop(); }

    struct Ping {
        Clock::time_point sent;
        double waited;
    };
    struct Pings {
        std::vector<Ping> pings;
        // Another window manager holds the root: no answer comes here.
        bool managed = false;
        // The longest wait of a ping sent from `from` on.
        Ping longestFrom(Clock::time_point from) const {
            Ping longest{from, 0};
            for (const Ping& ping : pings)
                if (ping.sent >= from && ping.waited > longest.waited) longest = ping;
            return longest;
        }
    };
    // Stops pinging; a ping still unanswered counts with its wait so far.
    Pings stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        return pings_;
    }

private:
    // What a window manager does for a window that asks to be shown or placed.
    static void standInForManager(xcb_connection_t* c, const xcb_generic_event_t* event) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_REQUEST) {
            xcb_map_window(c, reinterpret_cast<const xcb_map_request_event_t*>(event)->window);
        } else if (type == XCB_CONFIGURE_REQUEST) {
            const auto* request = reinterpret_cast<const xcb_configure_request_event_t*>(event);
            std::vector<uint32_t> values;
            const std::pair<uint16_t, uint32_t> fields[] = {
                {XCB_CONFIG_WINDOW_X, uint32_t(request->x)},
                {XCB_CONFIG_WINDOW_Y, uint32_t(request->y)},
                {XCB_CONFIG_WINDOW_WIDTH, request->width},
                {XCB_CONFIG_WINDOW_HEIGHT, request->height},
                {XCB_CONFIG_WINDOW_BORDER_WIDTH, request->border_width},
                {XCB_CONFIG_WINDOW_SIBLING, request->sibling},
                {XCB_CONFIG_WINDOW_STACK_MODE, request->stack_mode},
            };
            for (const auto& [bit, value] : fields)
                if (request->value_mask & bit) values.push_back(value);
            xcb_configure_window(c, request->window, request->value_mask, values.data());
        }
    }

    void run() {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_atom_t protocols = atomNamed(c, "WM_PROTOCOLS");
        const xcb_atom_t ping = atomNamed(c, "_NET_WM_PING");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        if (xcb_generic_error_t* error =
                xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask))) {
            free(error);
            pings_.managed = true;
            xcb_disconnect(c);
            return;
        }
        for (uint32_t sequence = 1; running_; ++sequence) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window_;
            event.type = protocols;
            event.data.data32[0] = ping;
            event.data.data32[1] = sequence;  // the timestamp field, handed back as it was
            event.data.data32[2] = window_;
            xcb_send_event(c, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            xcb_flush(c);
            const auto sent = Clock::now();
            bool answered = false;
            while (!answered && running_ && !xcb_connection_has_error(c)) {
                pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
                ::poll(&fd, 1, 20);
                while (xcb_generic_event_t* got = xcb_poll_for_event(c)) {
                    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(got);
                    answered |= (got->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == protocols &&
                                message->data.data32[0] == ping && message->data.data32[1] == sequence;
                    standInForManager(c, got);
                    free(got);
                }
                xcb_flush(c);
            }
            pings_.pings.push_back({sent, std::chrono::duration<double>(Clock::now() - sent).count()});
            if (answered) std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        xcb_disconnect(c);
    }

    xcb_window_t window_;
    std::atomic<bool> running_{true};
    Pings pings_;
    std::thread thread_;
};

// Busy loops in processes of their own, for as long as this lives: a machine shared with other work.
class BusyLoops {
public:
    explicit BusyLoops(int count) {
        for (int i = 0; i < count; ++i) {
            auto& loop = loops_.emplace_back(std::make_unique<QProcess>());
            loop->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            loop->waitForStarted();
        }
    }
    ~BusyLoops() {
        for (auto& loop : loops_) {
            loop->kill();
            loop->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> loops_;
};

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

// The application's own figures, then those of every process it keeps running beside it: a child
// that holds memory for the tray counts as the application's.
void printMemory(qint64 pid, const char* when) {
    const auto fields = rollup(pid);
    double childRss = 0;
    const QList<qint64> children = bench::descendants(pid);
    for (qint64 child : children) childRss += rollup(child).value("Rss");
    std::printf(
        "resident %s: Rss %.0f MiB (anonymous %.0f, file-backed %.0f), Pss %.0f MiB; "
        "%lld child process(es) running, Rss %.0f MiB; together %.0f MiB\n",
        when, fields.value("Rss"), fields.value("Anonymous"), fields.value("Rss") - fields.value("Anonymous"),
        fields.value("Pss"), static_cast<long long>(children.size()), childRss, fields.value("Rss") + childRss);
}

// A library of `count` ordinary notes (a title, a few sentences, a short transcript) in place of the last;
// answers the notes' folders.
QStringList makeLibrary(int count) {
    const QString data = qEnvironmentVariableIsEmpty("XDG_DATA_HOME") ? QDir::homePath() + QStringLiteral("/.local/share")
                                                                      : qEnvironmentVariable("XDG_DATA_HOME");
    const corvella::NoteStore store{data + QStringLiteral("/Corvella/Notes"), false};
    QDir(store.directory).removeRecursively();
    corvella::LibraryFolder folder(false);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    QStringList folders;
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
        folders << store.noteFolder(note.id);
    }
    return folders;
}

// The reads of each note file in one launch: how many files were read how many times.
QString readsPerFile(const QHash<QString, int>& counts, qsizetype files, bool overflowed) {
    QMap<int, qsizetype> filesByReads;
    for (const int reads : counts) ++filesByReads[reads];
    const qsizetype unread = files - counts.size();
    if (unread > 0) filesByReads[0] += unread;
    QStringList parts;
    for (auto it = filesByReads.cbegin(); it != filesByReads.cend(); ++it)
        parts << QStringLiteral("%1 file(s) read %2 time(s)").arg(it.value()).arg(it.key());
    if (overflowed) parts << QStringLiteral("some reads not counted (the watch's queue overflowed)");
    return parts.join(QStringLiteral(", "));
}

// What other work took beside a row's launches: the median and the most over its launches.
QString besideRow(const std::vector<bench::MachineLoad::Interval>& launches) {
    if (launches.empty()) return QStringLiteral("machine load not read");
    std::vector<double> machine, ours;
    for (const auto& one : launches) {
        machine.push_back(one.othersBusy);
        ours.push_back(one.othersOnBench);
    }
    std::sort(machine.begin(), machine.end());
    std::sort(ours.begin(), ours.end());
    return QStringLiteral("others kept %1 (at most %2) of %3 cores busy, %4 (at most %5) of the %6 this bench runs on; "
                          "load average %7")
        .arg(machine[machine.size() / 2], 0, 'f', 1)
        .arg(machine.back(), 0, 'f', 1)
        .arg(launches.front().cores)
        .arg(ours[ours.size() / 2], 0, 'f', 1)
        .arg(ours.back(), 0, 'f', 1)
        .arg(launches.front().benchCores)
        .arg(QString::fromLatin1(launches.back().loadAtEnd));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool plain = args.removeAll(QStringLiteral("--plain")) > 0;
    // A list of counts after an option ("--notes 0,1000"), taken out of the arguments.
    const auto counts = [&args](const QString& option, QList<int> fallback) {
        const qsizetype at = args.indexOf(option);
        if (at < 0 || at + 1 >= args.size()) return fallback;
        QList<int> given;
        for (const QString& count : args[at + 1].split(u',', Qt::SkipEmptyParts)) given << std::max(0, count.toInt());
        args.remove(at, 2);
        return given;
    };
    const QList<int> libraries = counts(QStringLiteral("--notes"), {0, 1000, 10000});
    const QList<int> busyLoops = counts(QStringLiteral("--busy"), {0});
    const int afterRead = counts(QStringLiteral("--after-read"), {0}).value(0);
    // Only the library, for a script that launches the application its own way (run-first-dictation.sh).
    if (const QList<int> only = counts(QStringLiteral("--write-library"), {}); !only.isEmpty()) {
        std::printf("wrote a library of %lld notes\n", static_cast<long long>(makeLibrary(only.value(0)).size()));
        return 0;
    }
    if (args.isEmpty() || libraries.isEmpty() || busyLoops.isEmpty()) {
        std::fprintf(stderr,
                     "usage: %s CORVELLA [--plain] [--notes N,N...] [--busy N,N...] [--after-read SECONDS] "
                     "[LAUNCHES [SETTLE-SECONDS]]\n       %s --write-library NOTES\n",
                     argv[0], argv[0]);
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
    std::printf("bench_launch: %s, %s launch, %u cores (%zu for this bench), load average %s, Qt Quick backend %s\n",
                qUtf8Printable(program), plain ? "plain" : "login-item (tray only)",
                std::thread::hardware_concurrency(), bench::usableCores().size(), bench::loadAverage().constData(),
                qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ? "the application's choice"
                                                                : qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND")));

    struct Row {
        int notes;
        int busy;
        std::vector<double> icon;
        std::vector<double> read;
        std::vector<double> longestWait;
        std::vector<double> longestWaitShown;
        int mostReadsOfAFile = 0;
        std::vector<bench::MachineLoad::Interval> machine;  // beside each launch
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
        const QStringList folders = makeLibrary(notes);
        testsupport::FileReads reads(folders);
        if (!reads.watching(folders.size())) std::fprintf(stderr, "could not watch every note folder\n");
        for (const int busy : busyLoops) {
            std::printf("library of %d notes, %d busy loop(s) beside it\n", notes, busy);
            const BusyLoops loops(busy);
            Row row{notes, busy};
            std::vector<double>& times = row.icon;
            for (int run = 0; run < launches; ++run) {
                const bool last = run == launches - 1 && notes == libraries.last() && busy == busyLoops.last();
                QProcess corvella;
                corvella.setStandardOutputFile(QProcess::nullDevice());
                log.resize(0);
                corvella.setStandardErrorFile(log.fileName());
                reads.reset();
                bench::MachineLoad load;
                load.start();
                const auto start = Clock::now();
                corvella.start(program, plain ? QStringList() : QStringList{QStringLiteral("--autostart")});
                if (!corvella.waitForStarted(10000)) {
                    std::fprintf(stderr, "could not start %s\n", qUtf8Printable(program));
                    return 1;
                }
                std::optional<double> shown;
                std::optional<xcb_window_t> icon;
                while (Clock::now() - start < std::chrono::seconds(30)) {
                    if ((icon = display.iconShown("corvella"))) {
                        shown = std::chrono::duration<double>(Clock::now() - start).count();
                        break;
                    }
                    if (corvella.state() == QProcess::NotRunning) break;
                    reads.counts();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                if (!shown) {
                    std::fprintf(stderr, "no tray icon in launch %d\n", run + 1);
                    stop(corvella);
                    return 1;
                }
                times.push_back(*shown);
                EventLoopWatch watch(*icon);
                // The moments the application logs its notes read and its library window opened.
                std::optional<Clock::time_point> readAt, windowAt;
                const auto scanLog = [&] {
                    log.seek(0);
                    const QByteArray text = log.readAll();
                    if (!readAt && text.contains("notes read: ")) readAt = Clock::now();
                    if (!windowAt && text.contains("library window opened")) windowAt = Clock::now();
                    reads.counts();
                };
                while (saysRead && !readAt && Clock::now() - start < std::chrono::seconds(15) &&
                       corvella.state() != QProcess::NotRunning) {
                    scanLog();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                saysRead = readAt.has_value();
                const auto seconds = [&start](Clock::time_point at) {
                    return std::chrono::duration<double>(at - start).count();
                };
                if (readAt) row.read.push_back(seconds(*readAt));
                const auto watchedUntil = Clock::now() + std::chrono::seconds(afterRead);
                while (Clock::now() < watchedUntil && corvella.state() != QProcess::NotRunning) {
                    scanLog();
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                const EventLoopWatch::Pings pings = watch.stop();
                const bench::MachineLoad::Interval beside = load.stop();
                row.machine.push_back(beside);
                const EventLoopWatch::Ping longest = pings.longestFrom(start);
                row.longestWait.push_back(longest.waited);
                if (windowAt) row.longestWaitShown.push_back(pings.longestFrom(*windowAt).waited);
                const QHash<QString, int>& readCounts = reads.counts();
                for (const int n : readCounts) row.mostReadsOfAFile = std::max(row.mostReadsOfAFile, n);
                std::printf("launch %d: tray icon after %.3f s", run + 1, *shown);
                if (readAt) std::printf(", notes read after %.3f s", seconds(*readAt));
                if (windowAt) std::printf(", library window opened after %.3f s", seconds(*windowAt));
                std::printf("; main thread out of its event loop at most %.3f s (from %.3f s", longest.waited,
                            seconds(longest.sent));
                if (windowAt) std::printf("; once the window was open %.3f s", pings.longestFrom(*windowAt).waited);
                std::printf("; %zu pings)", pings.pings.size());
                if (pings.managed) std::printf(" (a window manager runs: no ping is answered here)");
                if (notes > 0)
                    std::printf("; %s", qUtf8Printable(readsPerFile(readCounts, folders.size(), reads.overflowed())));
                std::printf("; meanwhile %s\n", qUtf8Printable(bench::MachineLoad::describe(beside)));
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
            std::sort(row.longestWait.begin(), row.longestWait.end());
            std::sort(row.longestWaitShown.begin(), row.longestWaitShown.end());
            std::printf(
                "launch to tray icon, %d notes, %d busy loop(s), %zu launches: median %.3f s, min %.3f s, max %.3f s; "
                "%s\n",
                notes, busy, times.size(), times[times.size() / 2], times.front(), times.back(),
                qUtf8Printable(besideRow(row.machine)));
            std::fflush(stdout);
            rows.push_back(std::move(row));
        }
    }
    const auto printRow = [](const Row& row, const std::vector<double>& times) {
        if (times.empty())
            std::printf("  %6d notes, %d busy: not told\n", row.notes, row.busy);
        else
            std::printf("  %6d notes, %d busy: median %.3f s, min %.3f s, max %.3f s\n", row.notes, row.busy,
                        times[times.size() / 2], times.front(), times.back());
    };
    std::printf("launch to tray icon (%s launch), %u cores:\n", plain ? "plain" : "login-item",
                std::thread::hardware_concurrency());
    for (const Row& row : rows) printRow(row, row.icon);
    std::printf("launch to notes read (library ready, in the background):\n");
    for (const Row& row : rows) printRow(row, row.read);
    std::printf("longest time the main thread was out of its event loop, from the icon to %d s after the read:\n",
                afterRead);
    for (const Row& row : rows) printRow(row, row.longestWait);
    std::printf("the same from the library window's opening (launches that open it):\n");
    for (const Row& row : rows) printRow(row, row.longestWaitShown);
    std::printf("most reads of one note file in a launch:\n");
    for (const Row& row : rows)
        if (row.notes > 0) std::printf("  %6d notes, %d busy: %d\n", row.notes, row.busy, row.mostReadsOfAFile);
    std::printf("beside each row's launches (a figure beside busy cores is not one of a quiet machine):\n");
    for (const Row& row : rows)
        std::printf("  %6d notes, %d busy: %s\n", row.notes, row.busy, qUtf8Printable(besideRow(row.machine)));
    std::printf("load average %s\n", bench::loadAverage().constData());
    return 0;
}
