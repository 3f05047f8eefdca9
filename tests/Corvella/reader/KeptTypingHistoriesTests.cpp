// Random histories of typing, saves, changes from elsewhere and ends of the process, run in-process against
// the real library, readers, draft keeper and launch restore, and judged by one oracle.
//
// What the model promises, after the last launch of every copy of the app and the last open of every note:
//   - Every word the user typed into a note (body, title, a highlight's comment), every word the note had,
//     and every word a change from elsewhere brought (Add to Note, another computer's version written into
//     the file or brought by a sync tool beside it, the typing of a second copy of the app over the same
//     notes folder, the version of a copy frozen inside its write) is in that part of the
//     note's file exactly once, or, where two versions met and could not be merged, in a copy beside it
//     ("changed elsewhere", "unreadable") or in a note of its own beside it (the typing that met a change
//     of the same words); a word a sync tool's version or a frozen copy's brought is in the note or in such a
//     note, never only in a file no view lists. Nothing is in the note twice, and no word lands in another note.
//   - Changes from elsewhere add to the end of the text (as Add to Note does) or a word inside it, and the
//     second copy's typing goes at the end; the first copy's typing goes at the end or, alone over the
//     notes, at the start.
//   - Add to Note's words are a save like any other: when the app ends before their write reached the
//     disk they went with it; a draft that holds them (a reader showed them) may bring them back, once.
//   - Once every note was opened and left at the last launch, no draft is left that would bring anything
//     back: one the next launch finds spent (its note holds it) may wait for that launch, which removes it.
//     (What a draft set aside held is judged by the words above: nothing reads it again.)
// A word counts as typed once it reached the reader. A sudden end here drops every object without the
// quit; the keeper writes its pending pause as it goes, so the model's kill always comes after the
// keeper's write (a real kill may lose the typing of the last pause: at most that much, not exercised
// here). `kill` comes once the app's queued writes ran and it heard of them; `kill midway` between its
// writes reaching the disk and its hearing of them; a kill while the disk stalls (`stall`, or the
// restore's writes held) loses the writes still queued. What the process had queued for its interface
// thread goes with it.
//
// A history is steps, printed as they are written here (A: the app; B: a second copy over the same notes
// folder, with drafts of its own; n: a note):
//   A launch | A restore [scanning|scanned|applied] (the launch's restore; the steps until `A go` run while
//   its scan is held, once it scanned but before it took the result in, or once it put typing back with
//   the writes held) | A go | A open n | A close n (Back) | A type n end|start|title|comment | A done n |
//   A pause (the keeper writes what a pause would) | A drain (the queued writes run) | A stall (writes
//   queue until a drain, go or the end) | A add n (Add to Note) | A watch n (the folder watch reads the
//   note) | A kill [midway] | A quit | other n [mid|rewrite] (another computer's version written into the
//   file: a word added at the end, after the first word, or in place of a word of the note's) |
//   sync n [beside|mid|mid beside] (a sync tool brings another computer's edit of the version both computers
//   last agreed on: written to a temporary and renamed over note.json, this one's file renamed beside it as
//   the conflict copy when it changed since, in the same second; `beside`: the other version is the copy) |
//   freeze n, thaw n (a third copy of the app frozen inside its write of the note: it holds the note's folder
//   and has read the file; thawed, it renames its version, that file with a word added, over it) |
//   block n, unblock n (the note's folder a link out of the library: writes fail, a launch cannot read it) |
//   damage n json|fifo|away|library, heal n (while no copy runs). Every history then ends the same way:
//   what runs is killed, the notes are whole again, and each copy that ran launches, restores, opens and
//   leaves every note, and quits.
//
// The histories are deterministic for a seed: the folder watch is stopped and read at the steps that say so
// (`watch`, the reload the watch calls), the restore's scan is held or let run at the steps that say so,
// and file changes from outside happen while each running app's queue is idle or stalled.
//
// Replay:   CORVELLA_HISTORIES_SEED=<seed>             one seed, its history and its log printed
//           (CORVELLA_HISTORIES_TRACE=1: with the notes' files and the drafts after each step);
//           CORVELLA_HISTORY="A launch; A open 0; ..."  a written history (CORVELLA_HISTORY_NOTES=<notes>);
// Longer:   CORVELLA_HISTORIES=<count> [CORVELLA_HISTORIES_FROM=<first seed>] (without a first seed, the seeds
//           from 1 and as many fresh ones, CORVELLA_HISTORIES_FRESH=<count> to say how many);
// More told: CORVELLA_HISTORIES_SHOWN=<n> (the kinds of failure told before the run stops; 12).
// Narrower: CORVELLA_HISTORIES_TWO_APPS=1 (every history has the second copy), CORVELLA_HISTORIES_WITHOUT="add
//           other damage" (steps no history takes).
#include "Corvella/reader/KeptTyping.h"
#include "Corvella/reader/NoteDraftKeeper.h"
#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"
#include "tests/Corvella/reader/ReaderFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QuitAsTheApp.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <array>
#include <atomic>
#include <cstring>
#include <iostream>
#include <map>
#include <random>

#include <csignal>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace corvella::testing {
namespace {

// ---- steps -------------------------------------------------------------------------------------------

enum class Act {
    launch,
    restore,
    go,
    open,
    close,
    type,
    done,
    pause,
    drain,
    stall,
    add,
    watch,
    kill,
    quit,
    other,
    sync,
    freeze,
    thaw,
    block,
    unblock,
    damage,
    heal
};
constexpr std::array actNames{"launch", "restore", "go",    "open",    "close",  "type", "done",  "pause",
                              "drain",  "stall",   "add",   "watch",   "kill",   "quit", "other", "sync",
                              "freeze", "thaw",    "block", "unblock", "damage", "heal"};
bool bySide(Act a) {
    return a < Act::other;
}
bool onNote(Act a) {
    return a == Act::open || a == Act::close || a == Act::type || a == Act::done || a == Act::add || a == Act::watch ||
           a >= Act::other;
}
// The restore's moment when later steps run: none (it runs whole), its scan held, scanned but not taken in,
// taken in with its writes held.
constexpr std::array phaseNames{"", "scanning", "scanned", "applied"};
// A sudden end comes once the app heard its queued writes were done, or between a write reaching the disk
// and the app hearing of it.
constexpr std::array killNames{"", "midway"};
enum Where { bodyEnd, bodyStart, title, comment };
constexpr std::array whereNames{"end", "start", "title", "comment"};
// How another computer changes a note's body: a word added at its end, one added after its first word, one
// of its words replaced.
enum Elsewhere { append, middle, rewrite };
constexpr std::array elsewhereNames{"", "mid", "rewrite"};
// How a sync tool brings another computer's version that met this one's: the other computer's version wins
// (written over note.json, this one's renamed beside as the conflict copy) or loses (it arrives beside as the
// conflict copy); its word at the end or after the first word.
constexpr std::array syncNames{"", "beside", "mid", "mid beside"};
bool syncBeside(int how) {
    return how % 2 == 1;
}
bool syncMiddle(int how) {
    return how >= 2;
}
// How a note is unreadable or absent at a launch: note.json half-written, a FIFO, its folder renamed away,
// the notes folder holding another library.
enum Damage { halfWritten, fifo, away, otherLibrary };
constexpr std::array damageNames{"json", "fifo", "away", "library"};

struct Step {
    Act act = Act::launch;
    int side = 0;  // 0: the app (A), 1: a second copy over the same notes folder (B)
    int note = 0;
    int how = 0;  // restore: phase; kill: midway; type: Where; damage: Damage; other: Elsewhere; sync: syncNames

    QString text() const {
        QStringList words;
        if (bySide(act)) words << (side == 0 ? u"A"_qs : u"B"_qs);
        words << QString::fromLatin1(actNames[size_t(act)]);
        if (act == Act::restore && how > 0) words << QString::fromLatin1(phaseNames[size_t(how)]);
        if (act == Act::kill && how > 0) words << QString::fromLatin1(killNames[size_t(how)]);
        if (onNote(act)) words << QString::number(note);
        if (act == Act::type) words << QString::fromLatin1(whereNames[size_t(how)]);
        if (act == Act::damage) words << QString::fromLatin1(damageNames[size_t(how)]);
        if (act == Act::other && how > 0) words << QString::fromLatin1(elsewhereNames[size_t(how)]);
        if (act == Act::sync && how > 0) words << QString::fromLatin1(syncNames[size_t(how)]);
        return words.join(u' ');
    }
    static std::optional<Step> parse(const QString& text) {
        QStringList words = text.split(u' ', Qt::SkipEmptyParts);
        Step s;
        if (!words.isEmpty() && (words.first() == u"A" || words.first() == u"B")) s.side = words.takeFirst() == u"B";
        if (words.isEmpty()) return std::nullopt;
        const auto find = [](const auto& names, const QString& word) -> int {
            for (size_t i = 0; i < names.size(); ++i)
                if (word == QLatin1StringView(names[i])) return int(i);
            return -1;
        };
        const int act = find(actNames, words.takeFirst());
        if (act < 0) return std::nullopt;
        s.act = Act(act);
        if (s.act == Act::restore && !words.isEmpty()) s.how = std::max(0, find(phaseNames, words.takeFirst()));
        if (s.act == Act::kill && !words.isEmpty()) s.how = std::max(0, find(killNames, words.takeFirst()));
        if (onNote(s.act)) {
            if (words.isEmpty()) return std::nullopt;
            s.note = words.takeFirst().toInt();
        }
        if (s.act == Act::type && !words.isEmpty()) s.how = std::max(0, find(whereNames, words.takeFirst()));
        if (s.act == Act::damage && !words.isEmpty()) s.how = std::max(0, find(damageNames, words.takeFirst()));
        if (s.act == Act::other && !words.isEmpty()) s.how = std::max(0, find(elsewhereNames, words.takeFirst()));
        if (s.act == Act::sync && !words.isEmpty()) s.how = std::max(0, find(syncNames, words.join(u' ')));
        return s;
    }
};

QString historyText(const QList<Step>& steps) {
    QStringList texts;
    for (const Step& s : steps) texts << s.text();
    return texts.join(u"; ");
}

QList<Step> parseHistory(const QString& text) {
    QList<Step> steps;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts))
        if (const auto step = Step::parse(part.trimmed())) steps << *step;
    return steps;
}

// ---- the world's seams -------------------------------------------------------------------------------

// Histories write thousands of small files, each synced: on a memory filesystem that costs nothing. The
// private home is made there when there is one (the home's folder follows TMPDIR).
class OnMemoryFilesystem {
protected:
    OnMemoryFilesystem() : oldTemp_(qgetenv("TMPDIR")) {
        struct statfs fs {};
        if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && ::access("/dev/shm", W_OK) == 0)
            qputenv("TMPDIR", "/dev/shm");
    }
    void restoreTemp() const {
        if (oldTemp_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp_);
    }

private:
    QByteArray oldTemp_;
};

// Holds our long jobs' threads, so that a job started meanwhile (the restore's scan of the drafts) waits.
class PoolHold {
public:
    PoolHold() : threads_(tessaline::longJobs().maxThreadCount()) {
        for (int i = 0; i < threads_; ++i)
            tessaline::longJobs().start([started = started_, open = open_] {
                started->release();
                open->acquire();
            });
        started_->acquire(threads_);
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;
    void release() {
        if (!released_) open_->release(threads_);
        released_ = true;
    }

private:
    int threads_;
    std::shared_ptr<QSemaphore> started_ = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> open_ = std::make_shared<QSemaphore>();
    bool released_ = false;
};

// Waits, without turning the event loop, until our long jobs have run what was started on them (the
// restore's scan): what they hand this thread waits for its next turn. (The pool's waitForDone would end
// its threads, to be made again at the next job.)
void untilLongJobsRan() {
    const QDeadlineTimer bound(std::chrono::seconds(30));
    while (tessaline::longJobs().activeThreadCount() > 0 && !bound.hasExpired()) QThread::yieldCurrentThread();
    EXPECT_EQ(tessaline::longJobs().activeThreadCount(), 0) << "a long job still runs";
}

// Turns the event loop until `done` holds (within a bound).
bool turnUntil(const std::function<bool()>& done) {
    const QDeadlineTimer bound(std::chrono::seconds(30));
    while (!done() && !bound.hasExpired()) {
        QCoreApplication::processEvents();
        if (!done()) QThread::yieldCurrentThread();
    }
    return done();
}

// Runs what the worker threads have handed this thread so far.
void takeQueuedCalls() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QUuid uuidFrom(std::mt19937_64& rng) {
    const quint64 a = rng(), b = rng();
    // A version 4 identifier, drawn from the seed so that a replay names the same files.
    return QUuid(uint(a >> 32), ushort(a >> 16), ushort((a & 0x0fff) | 0x4000), uchar(((b >> 56) & 0x3f) | 0x80),
                 uchar(b >> 48), uchar(b >> 40), uchar(b >> 32), uchar(b >> 24), uchar(b >> 16), uchar(b >> 8),
                 uchar(b));
}

const QRegularExpression& tokenPattern() {
    static const QRegularExpression pattern(u"\\b[oqwyxtc][0-9]+\\b"_qs);
    return pattern;
}

QStringList tokensIn(const QString& text) {
    QStringList found;
    for (auto it = tokenPattern().globalMatch(text); it.hasNext();) found << it.next().captured();
    return found;
}

struct Config {
    quint64 seed = 0;
    int notes = 1;
    bool twoApps = false;
    QString text() const {
        return QStringLiteral("seed %1: %2 note%3%4")
            .arg(seed)
            .arg(notes)
            .arg(notes == 1 ? "" : "s")
            .arg(twoApps ? ", two copies of the app" : "");
    }
};

// What one run of a history came to.
struct Outcome {
    QList<Step> applied;   // the steps taken (a step that could not be taken at its moment is left out)
    QStringList failures;  // what the oracle found; empty when the history kept its promise
    QStringList log;
    bool twoCopies = false;  // both copies of the app ran in it
};

// ---- the histories -----------------------------------------------------------------------------------

class KeptTypingHistories : private OnMemoryFilesystem, public ReaderTest {
protected:
    KeptTypingHistories() { restoreTemp(); }
    void SetUp() override {
        ReaderTest::SetUp();
        library.reset();
        stateHomes_ = {qgetenv("XDG_STATE_HOME"), QFile::encodeName(home.path() + u"/state-b"_qs)};
        // A write that meets the frozen copy gives up sooner: it fails the same way, in a hundredth of the time.
        tessaline::FolderWriteLock::setBound(20);
    }
    void TearDown() override {
        for (int s = 0; s < 2; ++s) end(s, false);
        frozen_.clear();
        tessaline::FolderWriteLock::setBound(boundBefore_);
        qputenv("XDG_STATE_HOME", stateHomes_[0]);
        ReaderTest::TearDown();
    }

    // One copy of the app.
    struct Side {
        std::unique_ptr<NotesLibrary> library;
        std::map<int, std::unique_ptr<NoteReaderModel>> readers;
        std::map<int, QString> commentField;  // the comment field of each reader, as typed
        // Words added to notes here (Add to Note) since the launch: a save like any other, judged when the
        // app ends (see `forgetAddsLostWith`).
        QList<std::pair<int, QString>> added;
        std::optional<QCoro::Task<int>> restoring;
        std::unique_ptr<PoolHold> hold;
        std::unique_ptr<testsupport::QueueGate<LibraryFolder>> gate;
        bool restoreStarted = false;
        int restoreIn = -1;  // the steps of this launch a generated history takes before its restore
        bool ever = false;
        bool running() const { return library != nullptr; }
    };
    struct Kept {
        QUuid id;
        QUuid highlight;
        // The words each part must hold.
        QStringList body, title, comment;
        // Words of the body that may be lost, never doubled: added (Add to Note) and never written before
        // the app ended, though a draft held them; rewritten by another computer.
        QStringList mayGo;
        // Words of the body brought by a sync tool's version or by a copy frozen inside its write: in the note
        // or in a note beside it, never only in a file no view lists.
        QStringList shown;
        // note.json as the computers a sync tool joins last agreed on it: what another computer's edit grew from.
        QByteArray synced;
        std::optional<Damage> damage;
        QByteArray undamaged;  // note.json as it was before the damage
        bool blocked = false;
    };

    // ---- one run ----

    Outcome run(const Config& config, const QList<Step>& given, bool generate, int length) {
        testsupport::LogCapture log;
        begin(config);
        Outcome out;
        std::mt19937_64 rng(config.seed * 7919 + 17);
        if (generate) {
            for (int i = 0; i < length; ++i) {
                const Step s = next(rng, config);
                if (apply(s)) out.applied << s;
            }
        } else {
            for (const Step& s : given)
                if (apply(s)) out.applied << s;
        }
        out.twoCopies = sides_[0].ever && sides_[1].ever;
        finish();
        out.failures = verdict();
        out.log = log.lines();
        return out;
    }

    void begin(const Config& config) {
        for (int s = 0; s < 2; ++s) end(s, false);
        active_ = 0;
        qputenv("XDG_STATE_HOME", stateHomes_[0]);
        for (const QString& folder : {QDir(root).path(), elsewhere(), stateFolderOf(0), stateFolderOf(1),
                                      tessaline::Paths::runtimeFolder(), tessaline::Paths::dataFolder()})
            QDir(folder).removeRecursively();
        sides_ = {};
        frozen_.clear();
        clock.setNow(start);
        word_ = 0;
        notes_.clear();
        std::mt19937_64 ids(config.seed);
        for (int n = 0; n < config.notes; ++n) {
            Note note = written(token(u'q'), {});
            note.id = uuidFrom(ids);
            const QString first = token(u'o');
            note.body = first + u' ' + token(u'o');
            note.addHighlight(first, 0);
            note.highlights.first().id = uuidFrom(ids);
            put(note);
            notes_ << Kept{
                note.id, note.highlights.first().id, tokensIn(note.body), {note.title}, {}, {}, {}, {}, {}, {}, false};
            notes_.last().synced = RecordCoders::encode(toJson(note));
        }
    }

    QString token(QChar letter) { return letter + QString::number(word_++); }
    QString noteFile(int n) const { return folderOf(notes_[n].id) + u"/note.json"_qs; }
    QString elsewhere() const { return home.path() + u"/elsewhere"_qs; }
    QString stateFolderOf(int side) const { return QFile::decodeName(stateHomes_[size_t(side)]) + u"/Corvella"_qs; }
    bool anyRunning() const { return sides_[0].running() || sides_[1].running(); }
    bool healthy(int n) const { return !notes_[n].damage && !notes_[n].blocked && !frozen_.contains(n); }
    bool notesFolderAway() const {
        return std::any_of(notes_.begin(), notes_.end(), [](const Kept& k) { return k.damage == otherLibrary; });
    }

    // ---- what a history may do next ----

    Step next(std::mt19937_64& rng, const Config& config) {
        struct Choice {
            int weight;
            Step step;
        };
        QList<Choice> choices;
        // Mostly the first note: histories that meet on one note find more.
        const auto note = [&] { return rng() % 3 == 0 ? int(rng() % quint64(notes_.size())) : 0; };
        const auto add = [&](int weight, Step s) { choices << Choice{weight, s}; };
        if (!anyRunning()) {
            add(10, {Act::launch, 0});
            // A history with two copies has both run early: it is about them meeting.
            if (config.twoApps) add(sides_[1].ever ? 4 : 10, {Act::launch, 1});
            const int n = note();
            if (healthy(n) && frozen_.empty()) add(2, {Act::damage, 0, n, int(rng() % damageNames.size())});
            if (notes_[n].damage) add(3, {Act::heal, 0, n});
        } else {
            int s = sides_[0].running() ? 0 : 1;
            if (sides_[0].running() && sides_[1].running()) s = int(rng() % 2);
            Side& side = sides_[size_t(s)];
            // The launch's restore comes a few steps into the launch: readers may open, and typing go on,
            // before it and while it runs.
            if (!side.restoreStarted) {
                if (side.restoreIn < 0) side.restoreIn = int(rng() % 6);
                if (side.restoreIn-- == 0) return {Act::restore, s, 0, int(rng() % 4)};
            }
            if (config.twoApps && !sides_[size_t(1 - s)].running())
                add(sides_[size_t(1 - s)].ever ? 2 : 8, {Act::launch, 1 - s});
            if (side.restoring) add(4, {Act::go, s});
            const int n = note();
            const auto reader = side.readers.find(n);
            if (reader == side.readers.end()) {
                add(5, {Act::open, s, n});
            } else {
                add(2, {Act::close, s, n});
                add(4, {Act::done, s, n});
                if (reader->second->found()) {
                    // Each copy's typing is a change from elsewhere to the other: appended, as Add to Note and
                    // another computer's lines are, which the merge keeps after the typing. (Two versions that
                    // each changed the text before the other's end are kept whole, one after the other: the
                    // text they share is then there twice, by design.)
                    const int where = s == 1           ? bodyEnd
                                      : config.twoApps ? std::array{0, 0, 0, 2, 3}[rng() % 5]
                                                       : std::array{0, 0, 0, 0, 1, 1, 2, 3}[rng() % 8];
                    add(14, {Act::type, s, n, where});
                }
            }
            add(3, {Act::pause, s});
            add(3, {Act::drain, s});
            if (!side.gate) add(2, {Act::stall, s});
            add(2, {Act::add, s, n});
            if (!side.gate) add(2, {Act::watch, s, n});
            add(4, {Act::kill, s});
            add(1, {Act::kill, s, 0, 1});
            if (!sides_[size_t(1 - s)].running()) add(2, {Act::quit, s});
        }
        const int n = note();
        if (healthy(n)) {
            add(2, {Act::other, 0, n});
            add(1, {Act::other, 0, n, middle});
            add(1, {Act::other, 0, n, rewrite});
            add(2, {Act::sync, 0, n, int(rng() % syncNames.size())});
            add(1, {Act::freeze, 0, n});
        }
        if (frozen_.contains(n)) add(3, {Act::thaw, 0, n});
        if (healthy(n)) add(1, {Act::block, 0, n});
        if (notes_[n].blocked) add(2, {Act::unblock, 0, n});
        // Steps left out by hand, to look at one fault at a time.
        static const QStringList without =
            qEnvironmentVariable("CORVELLA_HISTORIES_WITHOUT").split(u' ', Qt::SkipEmptyParts);
        choices.removeIf([](const Choice& c) {
            return without.contains(QLatin1StringView(actNames[size_t(c.step.act)])) && c.step.act != Act::launch;
        });
        int total = 0;
        for (const Choice& c : choices) total += c.weight;
        int pick = int(rng() % quint64(total));
        for (const Choice& c : choices)
            if ((pick -= c.weight) < 0) return c.step;
        return choices.last().step;
    }

    // ---- steps ----

    // Takes the step; false when it cannot be taken now (a written or shrunk history may ask for one).
    bool apply(const Step& step) {
        const bool taken = take(step);
        if (taken && qEnvironmentVariableIsSet("CORVELLA_HISTORIES_TRACE")) trace();
        // Add to Note's words that reached the disk are saved: from then on they must stay.
        for (Side& side : sides_)
            side.added.removeIf(
                [&](const std::pair<int, QString>& a) { return wordsOnDisk(a.first).contains(a.second); });
        return taken;
    }

    // After each step of a replay: what each note's file and each draft holds.
    void trace() const {
        const auto compact = [](const QString& path) {
            QFile file(path);
            if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return QByteArray("(none)");
            const QByteArray data = file.readAll();
            const QJsonDocument json = QJsonDocument::fromJson(data);
            return json.isNull() ? data.left(80) : json.toJson(QJsonDocument::Compact);
        };
        for (int n = 0; n < notes_.size(); ++n) {
            std::optional<Note> note;
            try {
                if (QFileInfo(noteFile(n)).isFile()) note = onDisk(notes_[n].id);
            } catch (const tessaline::Error&) {
            }
            QStringList beside;
            for (const QFileInfo& f : QDir(folderOf(notes_[n].id)).entryInfoList(QDir::Files))
                if (f.fileName() != u"note.json") beside << f.fileName();
            if (note)
                qInfo("the test:   note %d: title \"%s\" body \"%s\" comment \"%s\"%s", n, qUtf8Printable(note->title),
                      qUtf8Printable(note->body),
                      qUtf8Printable(keptCommentBase(*note, notes_[n].highlight.toString())),
                      qUtf8Printable(beside.isEmpty() ? QString() : u", beside it: "_qs + beside.join(u", "_qs)));
            else
                qInfo("the test:   note %d: unreadable or absent", n);
        }
        for (const QString& folder : draftFolders())
            for (const QFileInfo& f : QDir(folder).entryInfoList({u"*.json"_qs}, QDir::Files))
                qInfo("the test:   draft in %s: %s", qUtf8Printable(QDir(home.path()).relativeFilePath(folder)),
                      compact(f.filePath()).constData());
    }

    bool take(const Step& step) {
        qInfo("the test: %s", qUtf8Printable(step.text()));
        clock.advance(std::chrono::seconds(1));
        if (onNote(step.act) && (step.note < 0 || step.note >= notes_.size())) return false;
        Side& side = sides_[size_t(step.side)];
        const int n = step.note;
        const auto readerOf = [&]() -> NoteReaderModel* {
            const auto it = side.readers.find(n);
            return it == side.readers.end() ? nullptr : it->second.get();
        };
        if (bySide(step.act) && step.act != Act::launch && !side.running()) return false;
        switch (step.act) {
            case Act::launch:
                if (side.running()) return false;
                activate(step.side);
                // Over a synced folder: a sync tool's conflict versions are folded in.
                side.library = std::make_unique<NotesLibrary>(NoteStore{store().directory, true}, NotesLocation::local,
                                                              NotesLibrary::Environment{&clock, &prefs, {}});
                // The watch reports at its own pace: a history reads the folder where it says `watch`.
                if (auto* watch = const_cast<LibraryDirectoryWatcher*>(side.library->watcher())) watch->stop();
                side.ever = true;
                side.restoreStarted = false;
                side.restoreIn = -1;
                return true;
            case Act::restore:
                if (side.restoreStarted) return false;
                activate(step.side);
                startRestore(side, step.how);
                return true;
            case Act::go:
                if (!side.restoring) return false;
                activate(step.side);
                finishRestore(side);
                return true;
            case Act::open: {
                if (readerOf()) return false;
                activate(step.side);
                auto r = std::make_unique<NoteReaderModel>();
                r->setLibrary(side.library.get());
                r->setNoteID(notes_[n].id);
                side.readers[n] = std::move(r);
                side.commentField.erase(n);
                return true;
            }
            case Act::close:
                if (!readerOf()) return false;
                activate(step.side);
                readerOf()->back();
                side.readers.erase(n);
                side.commentField.erase(n);
                return true;
            case Act::type: {
                NoteReaderModel* r = readerOf();
                if (!r || !r->found()) return false;
                activate(step.side);
                Kept& kept = notes_[n];
                switch (Where(step.how)) {
                    case bodyEnd:
                    case bodyStart: {
                        const QString w = token(step.side == 0 ? u'w' : u'y');
                        r->setDraftBody(step.how == bodyEnd ? r->draftBody() + u' ' + w : w + u' ' + r->draftBody());
                        kept.body << w;
                        break;
                    }
                    case title: {
                        const QString w = token(u't');
                        r->setDraftTitle(r->draftTitle() + u' ' + w);
                        kept.title << w;
                        break;
                    }
                    case comment: {
                        const QString w = token(u'c');
                        const QString id = kept.highlight.toString(QUuid::WithoutBraces);
                        // The field shows the comment as stored; it opened with typing kept from before.
                        const QString stored = keptCommentBase(*r->note(), id);
                        auto [field, _] = side.commentField.try_emplace(n, r->keptComment(id, stored));
                        field->second += u' ' + w;
                        r->typeComment(id, stored, field->second);
                        kept.comment << w;
                        break;
                    }
                }
                return true;
            }
            case Act::done:
                if (!readerOf()) return false;
                activate(step.side);
                readerOf()->submitTitle();
                return true;
            case Act::pause:
                activate(step.side);
                NoteDraftKeeper::anyTypingAtRisk();
                return true;
            case Act::drain:
                activate(step.side);
                if (side.restoring) finishRestore(side);
                side.gate.reset();
                testsupport::await(side.library->drain());
                takeQueuedCalls();
                return true;
            case Act::stall:
                if (side.gate) return false;
                activate(step.side);
                quiesce();
                side.gate = std::make_unique<testsupport::QueueGate<LibraryFolder>>(side.library->folder());
                return true;
            case Act::add: {
                const std::optional<Note> note = side.library->lookupNote(notes_[n].id);
                if (!note) return false;
                activate(step.side);
                const QString w = token(u'x');
                side.library->appendDraft({w, std::nullopt, {}, {}}, *note);
                notes_[n].body << w;
                side.added << std::pair{n, w};
                return true;
            }
            case Act::watch:
                if (side.gate) return false;
                activate(step.side);
                quiesce();
                testsupport::await(side.library->reload(FolderChange::of({noteFile(n)})));
                takeQueuedCalls();
                return true;
            case Act::kill:
            case Act::quit:
                if (step.act == Act::quit && sides_[size_t(1 - step.side)].running()) return false;
                activate(step.side);
                end(step.side, step.act == Act::quit, step.how == 1);
                return true;
            case Act::other:
                return writeFromElsewhere(n, Elsewhere(step.how));
            case Act::sync:
                return syncFromElsewhere(n, step.how);
            case Act::freeze:
                return freeze(n);
            case Act::thaw:
                return thaw(n);
            case Act::block:
                if (!healthy(n) || notesFolderAway()) return false;
                quiesce();
                QDir().mkpath(elsewhere());
                if (!QDir().rename(folderOf(notes_[n].id), elsewhere() + u'/' + QString::number(n))) return false;
                QFile::link(elsewhere() + u'/' + QString::number(n), folderOf(notes_[n].id));
                notes_[n].blocked = true;
                return true;
            case Act::unblock:
                if (!notes_[n].blocked || notesFolderAway()) return false;
                quiesce();
                QFile::remove(folderOf(notes_[n].id));
                QDir().rename(elsewhere() + u'/' + QString::number(n), folderOf(notes_[n].id));
                notes_[n].blocked = false;
                return true;
            case Act::damage:
                return damage(n, Damage(step.how));
            case Act::heal:
                return heal(n);
        }
        return false;
    }

    // The steps of one copy run with its drafts folder; before the other copy goes on, this one's queue
    // runs, what it handed this thread runs, and its keepers write what they hold (the folder is the
    // process's environment, shared by the two copies here).
    void activate(int s) {
        if (active_ == s) return;
        Side& was = sides_[size_t(active_)];
        if (was.running()) {
            if (was.restoring) finishRestore(was);
            if (!was.gate) testsupport::await(was.library->drain());
            takeQueuedCalls();
            NoteDraftKeeper::anyTypingAtRisk();
        }
        active_ = s;
        qputenv("XDG_STATE_HOME", stateHomes_[size_t(s)]);
    }

    // Files change from outside while each running copy's queue is idle or stalled, never under a write,
    // and once the app heard how its writes went.
    void quiesce() {
        // What was handed this thread first: it may queue writes (a restore taking its scan in), drained here too.
        takeQueuedCalls();
        for (Side& side : sides_)
            if (side.running() && !side.gate) side.library->folder().drain();
        takeQueuedCalls();
    }

    void startRestore(Side& side, int phase) {
        side.restoreStarted = true;
        if (phase == 0 && !side.gate) {
            testsupport::await(restoreKeptTyping(*side.library));
            takeQueuedCalls();
            return;
        }
        quiesce();
        // The scan waits until the restore awaits it: a scan done before that (a busy machine may keep this
        // thread from the await that long) is taken in at once, ahead of the steps meant to come first.
        std::optional<PoolHold> starting;
        if (phase == 1)
            side.hold = std::make_unique<PoolHold>();
        else
            starting.emplace();
        bool putBack = false;
        const auto told =
            QObject::connect(side.library.get(), &NotesLibrary::notesChanged, [&putBack] { putBack = true; });
        side.restoring = restoreKeptTyping(*side.library);
        if (starting) {
            starting->release();
            untilLongJobsRan();
        }
        if (phase == 3 || phase == 0) {
            // Taken in, its writes held behind the queue.
            if (!side.gate) side.gate = std::make_unique<testsupport::QueueGate<LibraryFolder>>(side.library->folder());
            EXPECT_TRUE(turnUntil([&] { return putBack || side.restoring->isReady(); }));
        }
        QObject::disconnect(told);
    }

    void finishRestore(Side& side) {
        if (side.hold) {
            side.hold->release();
            side.hold.reset();
            untilLongJobsRan();
        }
        side.gate.reset();
        if (side.restoring) testsupport::await(std::move(*side.restoring));
        side.restoring.reset();
        takeQueuedCalls();
    }

    // The copy ends: with its quit, or suddenly (every object dropped without it).
    void end(int s, bool orderly, bool midway = false) {
        Side& side = sides_[size_t(s)];
        if (!side.running()) return;
        if (!orderly && !midway && !side.gate && !side.restoring) {
            testsupport::await(side.library->drain());
            takeQueuedCalls();
        }
        if (side.hold) {
            side.hold->release();
            side.hold.reset();
            untilLongJobsRan();
        }
        std::optional<QCoro::Task<int>> restoring = std::move(side.restoring);
        side.restoring.reset();
        if (orderly) {
            side.gate.reset();
            const testsupport::QuitAsTheApp quit;
            quit();
            side.readers.clear();
            side.library->folder().drain();
            side.library.reset();
            // Dropped, as after the app's loop: nothing runs once it has ended.
            QCoreApplication::sendPostedEvents();
        } else {
            // Writes still queued behind a stalled disk die with the process: the notes folder refuses them.
            const bool writesLost = side.gate != nullptr;
            const QString notes = store().directory, aside = notes + u".killed"_qs;
            if (writesLost) {
                QDir().rename(notes, aside);
                QFile(notes).open(QIODevice::WriteOnly);
                side.gate.reset();
                side.library->folder().drain();
            }
            side.readers.clear();
            // The queue runs out before the folders are put back (a restore cut short may hold the queue's
            // folder past the library).
            side.library->folder().drain();
            side.library.reset();
            if (writesLost) {
                QFile::remove(notes);
                QDir().rename(aside, notes);
            }
            QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        }
        side.commentField.clear();
        forgetAddsLostWith(side);
        // A restore the end cut short finds its library gone.
        if (restoring) {
            EXPECT_TRUE(turnUntil([&] { return restoring->isReady(); }));
        }
    }

    // Add to Note's words that never reached the disk went with the app; those a draft holds too may come
    // back with it (a reader showed them), once.
    void forgetAddsLostWith(Side& side) {
        QStringList held;
        for (const QString& folder : draftFolders())
            for (const QFileInfo& f : QDir(folder).entryInfoList({u"*.json"_qs}, QDir::Files))
                held << tokensInFile(f.filePath());
        for (const auto& [n, w] : std::as_const(side.added)) {
            if (wordsOnDisk(n).contains(w)) continue;
            notes_[n].body.removeOne(w);
            if (held.contains(w)) notes_[n].mayGo << w;
            qInfo("the test: %s, added to note %d, never reached the disk: it went with the app%s", qUtf8Printable(w),
                  n, held.contains(w) ? ", but for a draft" : "");
        }
        side.added.clear();
    }

    // The words of note n on disk: in its file, or in the copy a sync tool renamed that file to.
    QStringList wordsOnDisk(int n) const {
        QStringList words = tokensInFile(noteFile(n));
        for (const QFileInfo& f : QDir(folderOf(notes_[n].id)).entryInfoList({u"note.sync-conflict-*"_qs}, QDir::Files))
            words << tokensInFile(f.filePath());
        return words;
    }

    // Another computer's version grown from `from` (the file as it is now, when none): a word added at its end
    // or after its first word, or one of its words rewritten. The word gone with a rewrite may go.
    struct Version {
        Note note;
        QString word, gone;
    };
    std::optional<Version> versionFromElsewhere(int n, Elsewhere how, const QByteArray& from = {}) {
        std::optional<Note> note;
        try {
            note = from.isEmpty() ? onDisk(notes_[n].id) : Note::fromJson(RecordCoders::decodeObject(from));
        } catch (const tessaline::Error&) {
        }
        if (!note) return std::nullopt;
        QStringList words = note->body.split(u' ');
        if (how != append && words.size() < 2) return std::nullopt;
        Version v{*note, token(u'x'), {}};
        if (how == append) {
            v.note.body += u' ' + v.word;
        } else if (how == middle) {
            words.insert(1, v.word);
            v.note.body = words.join(u' ');
        } else {
            // A word of the note's own (not one of a paragraph's ends) rewritten: the old one may go.
            v.gone = words[words.size() / 2];
            if (v.gone.contains(u'\n') || !notes_[n].body.contains(v.gone)) return std::nullopt;
            words[words.size() / 2] = v.word;
            v.note.body = words.join(u' ');
        }
        v.note.updatedAt = clock.now();
        return v;
    }
    // What a version from elsewhere that reached the notes folder must leave in the note.
    void arrived(int n, const Version& v, bool shown) {
        notes_[n].body << v.word;
        if (shown) notes_[n].shown << v.word;
        if (!v.gone.isEmpty()) {
            notes_[n].body.removeAll(v.gone);
            notes_[n].mayGo << v.gone;
        }
    }

    // Another computer's version of the file as it is now, written over it.
    bool writeFromElsewhere(int n, Elsewhere how) {
        if (!healthy(n)) return false;
        quiesce();
        const std::optional<Version> v = versionFromElsewhere(n, how);
        if (!v) return false;
        const QByteArray data = RecordCoders::encode(toJson(v->note));
        if (tessaline::writeFileAtomically(noteFile(n), data)) return false;
        notes_[n].synced = data;
        arrived(n, *v, false);
        return true;
    }

    // What a sync tool does to a file two computers changed since they last agreed on it: the winner is
    // written to a temporary beside it and renamed over it, the loser renamed beside as the conflict copy, in
    // the same second. Another computer's edit of the version last agreed on meets this one's file.
    bool syncFromElsewhere(int n, int how) {
        if (!healthy(n)) return false;
        quiesce();
        const std::optional<Version> theirs =
            versionFromElsewhere(n, syncMiddle(how) ? middle : append, notes_[n].synced);
        if (!theirs) return false;
        const QByteArray data = RecordCoders::encode(toJson(theirs->note));
        const QString copy = folderOf(notes_[n].id) + u"/note.sync-conflict-"_qs +
                             clock.now().toUTC().toString(u"yyyyMMdd-HHmmss"_qs) + u"-K7QF2LD.json"_qs;
        const auto throughTemporary = [](const QString& path, const QByteArray& bytes) {
            const QString temporary =
                QFileInfo(path).path() + u"/.syncthing."_qs + QFileInfo(path).fileName() + u".tmp"_qs;
            QFile file(temporary);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
            file.close();
            return ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
        };
        QFile file(noteFile(n));
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QByteArray mine = file.readAll();
        file.close();
        // Both computers then hold the winner. Where this one's file is still as they agreed, the other
        // computer's version simply replaces it.
        if (mine == notes_[n].synced) {
            if (!throughTemporary(noteFile(n), data)) return false;
            notes_[n].synced = data;
        } else if (syncBeside(how)) {
            if (!throughTemporary(copy, data)) return false;
            notes_[n].synced = mine;
        } else {
            if (!QFile::rename(noteFile(n), copy)) return false;
            if (!throughTemporary(noteFile(n), data)) {
                QFile::rename(copy, noteFile(n));
                return false;
            }
            notes_[n].synced = data;
        }
        arrived(n, *theirs, true);
        return true;
    }

    // A third copy of the app over the notes folder, frozen inside its write of the note (stopped, its disk
    // hung): it holds the note's folder and has read the file. Thawed, it renames its version (the file as it
    // read it, with its word) over the file and lets the folder go.
    bool freeze(int n) {
        if (!healthy(n) || notesFolderAway()) return false;
        quiesce();
        auto lock = std::make_unique<tessaline::FolderWriteLock>(folderOf(notes_[n].id), false);
        QFile file(noteFile(n));
        if (!lock->held() || !file.open(QIODevice::ReadOnly)) return false;
        frozen_[n] = {std::move(lock), file.readAll()};
        return true;
    }
    bool thaw(int n) {
        const auto it = frozen_.find(n);
        if (it == frozen_.end()) return false;
        quiesce();
        const std::optional<Version> v = versionFromElsewhere(n, append, it->second.read);
        if (v) {
            const QByteArray data = RecordCoders::encode(toJson(v->note));
            EXPECT_FALSE(tessaline::writeFileAtomically(noteFile(n), data));
            arrived(n, *v, true);
        }
        frozen_.erase(it);
        return true;
    }

    bool damage(int n, Damage how) {
        if (anyRunning() || !healthy(n) || notesFolderAway() || !frozen_.empty()) return false;
        // Another library stands in for the whole notes folder: the notes are otherwise whole.
        if (how == otherLibrary &&
            std::any_of(notes_.begin(), notes_.end(), [](const Kept& k) { return k.damage || k.blocked; }))
            return false;
        Kept& kept = notes_[n];
        QFile file(noteFile(n));
        if (!file.open(QIODevice::ReadOnly)) return false;
        kept.undamaged = file.readAll();
        file.close();
        switch (how) {
            case halfWritten:
                if (tessaline::writeFileAtomically(noteFile(n), kept.undamaged.left(kept.undamaged.size() / 2)))
                    return false;
                break;
            case fifo:
                QFile::remove(noteFile(n));
                if (::mkfifo(QFile::encodeName(noteFile(n)).constData(), 0600) != 0) return false;
                break;
            case away:
                if (!QDir().rename(folderOf(kept.id), folderOf(kept.id) + u".away"_qs)) return false;
                break;
            case otherLibrary: {
                if (!QDir().rename(store().directory, store().directory + u".away"_qs)) return false;
                put(written(u"Another library's note"_qs, u"its body"_qs));
                break;
            }
        }
        kept.damage = how;
        return true;
    }

    bool heal(int n) {
        Kept& kept = notes_[n];
        if (anyRunning() || !kept.damage) return false;
        switch (*kept.damage) {
            case halfWritten:
            case fifo:
                QFile::remove(noteFile(n));
                tessaline::writeFileAtomically(noteFile(n), kept.undamaged);
                break;
            case away:
                QDir().rename(folderOf(kept.id) + u".away"_qs, folderOf(kept.id));
                break;
            case otherLibrary:
                QDir(store().directory).removeRecursively();
                QDir().rename(store().directory + u".away"_qs, store().directory);
                break;
        }
        kept.damage.reset();
        return true;
    }

    // The end every history gets: what still runs ends suddenly, the notes are whole again, and each copy
    // of the app launches once more, restores, and opens and leaves every note before it quits.
    void finish() {
        for (int s = 0; s < 2; ++s)
            if (sides_[size_t(s)].running()) {
                activate(s);
                end(s, false);
            }
        for (int n = 0; n < notes_.size(); ++n) apply({Act::thaw, 0, n});
        for (int n = 0; n < notes_.size(); ++n) heal(n);
        for (int n = 0; n < notes_.size(); ++n) apply({Act::unblock, 0, n});
        for (const int s : {1, 0}) {
            if (s == 1 && !sides_[1].ever) continue;
            apply({Act::launch, s});
            apply({Act::restore, s});
            for (int n = 0; n < notes_.size(); ++n) apply({Act::open, s, n});
            for (int n = 0; n < notes_.size(); ++n) apply({Act::close, s, n});
            apply({Act::quit, s});
        }
    }

    // ---- the oracle ----

    QStringList verdict() const {
        QStringList failures;
        // Typing that met a change it could not be merged with stands in a note of its own beside.
        QStringList inNotesBeside;
        for (const QFileInfo& f : QDir(root + u"/Notes"_qs).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const std::optional<QUuid> id = RecordCoders::decodeUuid(f.fileName());
            if (id && std::none_of(notes_.begin(), notes_.end(), [&](const Kept& k) { return k.id == *id; }))
                inNotesBeside << tokensInFile(f.filePath() + u"/note.json"_qs);
        }
        for (int n = 0; n < notes_.size(); ++n) {
            const Kept& kept = notes_[n];
            std::optional<Note> note;
            try {
                note = onDisk(kept.id);
            } catch (const tessaline::Error& e) {
                failures << QStringLiteral("note %1: its file cannot be read: %2").arg(n).arg(e.message());
                continue;
            }
            if (!note) {
                failures << QStringLiteral("note %1: its file is gone").arg(n);
                continue;
            }
            // The copies beside the note: versions kept aside where two met.
            QStringList inCopies = inNotesBeside;
            for (const QFileInfo& f : QDir(folderOf(kept.id)).entryInfoList(QDir::Files))
                if (f.fileName() != u"note.json") inCopies << tokensInFile(f.filePath());
            const QString comment = keptCommentBase(*note, kept.highlight.toString());
            QStringList wrong;
            for (const auto& [part, text, wanted] :
                 {std::tuple{"body", note->body, kept.body}, std::tuple{"title", note->title, kept.title},
                  std::tuple{"comment", comment, kept.comment}}) {
                const QStringList found = tokensIn(text);
                for (const QString& w : wanted) {
                    const qsizetype times = found.count(w);
                    if (times > 1)
                        wrong << QStringLiteral("note %1: %2 is in its %3 %4 times").arg(n).arg(w, part).arg(times);
                    else if (times == 0 && !(kept.shown.contains(w) ? inNotesBeside : inCopies).contains(w))
                        wrong << QStringLiteral("note %1: %2 is lost from its %3%4")
                                     .arg(n)
                                     .arg(w, part,
                                          inCopies.contains(w) ? u" (only in a file beside it that no view lists)"_qs
                                                               : QString());
                }
                for (const QString& w : kept.mayGo)
                    if (part == std::string_view("body") && found.count(w) > 1)
                        wrong
                            << QStringLiteral("note %1: %2 is in its body %3 times").arg(n).arg(w).arg(found.count(w));
                QStringList foreign;
                for (const QString& w : found)
                    if (!wanted.contains(w) && !(part == std::string_view("body") && kept.mayGo.contains(w)) &&
                        !foreign.contains(w))
                        foreign << w;
                if (!foreign.isEmpty())
                    wrong << QStringLiteral("note %1: %2 in its %3, where nothing put them")
                                 .arg(n)
                                 .arg(foreign.join(u' '), part);
            }
            if (wrong.isEmpty()) continue;
            failures << wrong;
            failures << QStringLiteral("note %1 holds: title \"%2\", body \"%3\", comment \"%4\"%5")
                            .arg(n)
                            .arg(note->title, note->body, comment,
                                 inCopies.isEmpty() ? QString() : u"; beside it: "_qs + inCopies.join(u' '));
        }
        // A draft left behind is read at the next launch: it may only be one that launch finds spent.
        for (const QString& folder : draftFolders())
            for (const QFileInfo& f : QDir(folder).entryInfoList({u"*.json"_qs}, QDir::Files)) {
                QFile file(f.filePath());
                file.open(QIODevice::ReadOnly);
                const QByteArray data = file.readAll();
                const std::optional<QUuid> id = RecordCoders::decodeUuid(f.fileName().chopped(5));
                const auto kept = std::find_if(notes_.begin(), notes_.end(), [&](const Kept& k) { return k.id == id; });
                std::optional<Note> note;
                try {
                    // A note of its own beside another holds typing it could not be merged with.
                    if (kept != notes_.end() || id) note = onDisk(kept != notes_.end() ? kept->id : *id);
                } catch (const tessaline::Error&) {
                }
                const std::optional<KeptTyping> draft = decodeKeptTyping(data);
                if (note && draft && !judgeKeptTyping(*note, *draft).needed()) continue;
                failures << QStringLiteral("a draft is left in %1 that %2: %3")
                                .arg(QDir(home.path()).relativeFilePath(folder),
                                     !note    ? u"no note of this library owns"_qs
                                     : !draft ? u"cannot be read"_qs
                                              : u"would bring back what its note lacks"_qs,
                                     QString::fromUtf8(QJsonDocument::fromJson(data).toJson(QJsonDocument::Compact)));
            }
        return failures;
    }

    // The words a file holds, wherever in it (a note kept aside, a draft): in each of its strings when it
    // is JSON, else in its text.
    static QStringList tokensInFile(const QString& path) {
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return {};
        const QByteArray data = file.readAll();
        QJsonParseError error{};
        const QJsonDocument json = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError) return tokensIn(QString::fromUtf8(data));
        QStringList found;
        const std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& v) {
            if (v.isString()) found << tokensIn(v.toString());
            if (v.isArray())
                for (const QJsonValue& item : v.toArray()) walk(item);
            if (v.isObject())
                for (const QJsonValue& item : v.toObject()) walk(item);
        };
        walk(json.isObject() ? QJsonValue(json.object()) : QJsonValue(json.array()));
        return found;
    }

    QStringList draftFolders() const {
        QStringList folders;
        for (const QString& corvella :
             {stateFolderOf(0), stateFolderOf(1), tessaline::Paths::runtimeFolder(), tessaline::Paths::dataFolder()})
            folders << corvella + u"/Drafts"_qs;
        return folders;
    }

    // ---- finding and shrinking ----

    // The kind of a failure, which a shrunk history must keep.
    static QString kindOf(const QStringList& failures) {
        for (const char* kind : {"lost", "times", "where nothing", "draft is left", "file cannot be read", "is gone"})
            for (const QString& f : failures)
                if (f.contains(QLatin1StringView(kind))) return QString::fromLatin1(kind);
        return {};
    }

    // The shortest history found (steps taken away while it still fails the same way).
    Outcome shrink(const Config& config, Outcome failing) {
        const QString kind = kindOf(failing.failures);
        for (bool smaller = true; smaller;) {
            smaller = false;
            for (qsizetype chunk = std::max<qsizetype>(1, failing.applied.size() / 2); chunk >= 1; chunk /= 2)
                for (qsizetype at = 0; at + chunk <= failing.applied.size();) {
                    QList<Step> fewer = failing.applied;
                    fewer.remove(at, chunk);
                    Outcome tried = run(config, fewer, false, 0);
                    if (kindOf(tried.failures) == kind) {
                        failing = std::move(tried);
                        smaller = true;
                    } else {
                        at += chunk;
                    }
                }
        }
        return failing;
    }

    static QString report(const Config& config, const Outcome& found, const Outcome& shortest) {
        QString text = config.text() + u'\n';
        text += u"  history: "_qs + historyText(found.applied) + u'\n';
        text += u"  shortest that fails the same way ("_qs + QString::number(shortest.applied.size()) +
                u" steps): "_qs + historyText(shortest.applied) + u'\n';
        for (const QString& f : shortest.failures) text += u"  "_qs + f + u'\n';
        return text;
    }

    Config configOf(quint64 seed) const {
        std::mt19937_64 rng(seed);
        const int notes = std::array{1, 1, 2, 2, 3}[rng() % 5];
        return {seed, notes, rng() % 5 < 2 || qEnvironmentVariableIsSet("CORVELLA_HISTORIES_TWO_APPS")};
    }
    static int lengthOf(quint64 seed) {
        std::mt19937_64 rng(seed ^ 0x9e3779b97f4a7c15ULL);
        return 4 + int(rng() % 19);
    }

    std::array<Side, 2> sides_;
    struct Frozen {
        std::unique_ptr<tessaline::FolderWriteLock> lock;
        QByteArray read;
    };
    std::map<int, Frozen> frozen_;
    const int boundBefore_ = tessaline::FolderWriteLock::bound();
    int active_ = 0;
    std::array<QByteArray, 2> stateHomes_;
    QList<Kept> notes_;
    int word_ = 0;
};

// What sets a failing history apart, for telling each kind of failure once: the steps it takes beyond
// launching, opening, typing, restoring and ending, and whether the second copy takes part.
QString signatureOf(const QList<Step>& steps) {
    QStringList acts;
    for (const Step& s : steps) {
        QString act = QString::fromLatin1(actNames[size_t(s.act)]);
        if (s.act == Act::kill && s.how == 1) act = u"kill midway"_qs;
        if (s.side == 1) acts << u"B"_qs;
        if (s.act != Act::launch && s.act != Act::open && s.act != Act::type && s.act != Act::restore &&
            !(s.act == Act::kill && s.how == 0) && s.act != Act::quit)
            acts << act;
    }
    acts.removeDuplicates();
    acts.sort();
    return acts.join(u',');
}

// The history a crash ended, told before the program goes (a crash is a failure too, and its seed the way
// to replay it).
std::atomic<quint64> historyRunning{0};

void tellCrashedHistory(int signal) {
    char text[96] = "\nthe program ended in the history of seed ";
    std::size_t n = std::strlen(text);
    char digits[24];
    std::size_t d = 0;
    for (quint64 seed = historyRunning.load(); d == 0 || seed > 0; seed /= 10) digits[d++] = char('0' + seed % 10);
    while (d > 0 && n < sizeof text - 8) text[n++] = digits[--d];
    text[n++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, n);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Set for one run of histories: each fatal signal tells the seed it ended.
class CrashTold {
public:
    CrashTold() {
        for (std::size_t i = 0; i < signals_.size(); ++i) before_[i] = std::signal(signals_[i], tellCrashedHistory);
    }
    ~CrashTold() {
        for (std::size_t i = 0; i < signals_.size(); ++i) std::signal(signals_[i], before_[i]);
    }

private:
    static constexpr std::array signals_{SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
    std::array<void (*)(int), signals_.size()> before_{};
};

quint64 envNumber(const char* name, quint64 fallback) {
    bool ok = false;
    const quint64 value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : fallback;
}

// Thousands of histories, each judged by the oracle; a failing one is shrunk, and printed with its seed.
TEST_F(KeptTypingHistories, EveryWordIsInItsNoteOnceWhateverTheHistory) {
    if (const QString written = qEnvironmentVariable("CORVELLA_HISTORY"); !written.isEmpty()) {
        const Config config{0, int(envNumber("CORVELLA_HISTORY_NOTES", 2)), true};
        const Outcome out = run(config, parseHistory(written), false, 0);
        std::cout << historyText(out.applied).toStdString() << '\n' << out.log.join(u'\n').toStdString() << '\n';
        EXPECT_TRUE(out.failures.isEmpty()) << out.failures.join(u'\n').toStdString();
        return;
    }
    const bool one = qEnvironmentVariableIsSet("CORVELLA_HISTORIES_SEED");
    const bool chosen = one || qEnvironmentVariableIsSet("CORVELLA_HISTORIES_FROM");
    const quint64 first = one ? envNumber("CORVELLA_HISTORIES_SEED", 1) : envNumber("CORVELLA_HISTORIES_FROM", 1);
    const quint64 count = one ? 1 : envNumber("CORVELLA_HISTORIES", 300);
    // Beside the fixed seeds, as many again from seeds no run used before: the next edge is found where
    // nobody looked. The first is printed, and each failure's seed.
    const quint64 freshFirst = chosen ? 0 : QRandomGenerator::system()->bounded(quint64(1) << 40) + 10'000'000;
    const quint64 fresh = chosen ? 0 : envNumber("CORVELLA_HISTORIES_FRESH", count);
    if (fresh > 0) std::cout << "fresh histories from seed " << freshFirst << '\n';
    QElapsedTimer took;
    took.start();
    const auto cpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    };
    const qint64 cpuFrom = cpuMs();
    qint64 cpuShrinking = 0;
    QHash<QString, int> seen;  // kinds of failure, each told once
    int failed = 0;
    qint64 shrinking = 0;
    quint64 ran = 0, acrossTwo = 0;
    // The distinct shortest failures told before the run stops.
    const quint64 shown = envNumber("CORVELLA_HISTORIES_SHOWN", 12);
    const CrashTold crashTold;
    for (quint64 i = 0; i < count + fresh; ++i) {
        const quint64 seed = i < count ? first + i : freshFirst + (i - count);
        historyRunning = seed;
        const Config config = configOf(seed);
        const Outcome out = run(config, {}, true, lengthOf(seed));
        ++ran;
        acrossTwo += out.twoCopies;
        if (one)
            std::cout << historyText(out.applied).toStdString() << '\n' << out.log.join(u'\n').toStdString() << '\n';
        if (out.failures.isEmpty()) continue;
        ++failed;
        const qint64 shrinkingFrom = took.elapsed(), cpuShrinkingFrom = cpuMs();
        const Outcome shortest = shrink(config, out);
        shrinking += took.elapsed() - shrinkingFrom;
        cpuShrinking += cpuMs() - cpuShrinkingFrom;
        const QString shape = signatureOf(shortest.applied) + u'|' + kindOf(shortest.failures);
        if (seen[shape]++ > 0) continue;
        ADD_FAILURE()
            << report(config, out, shortest).toStdString() << "  the shortest's log, last lines:\n    "
            << shortest.log.mid(std::max<qsizetype>(0, shortest.log.size() - 30)).join(u"\n    "_qs).toStdString()
            << "\n  replay: CORVELLA_HISTORIES_SEED=" << seed;
        if (seen.size() >= qsizetype(shown)) break;
    }
    std::cout << "histories: " << ran << " from seed " << first << (fresh > 0 ? " and fresh ones" : "") << " ("
              << acrossTwo << " across two copies), " << failed << " failed, in " << took.elapsed() - shrinking
              << " ms, " << cpuMs() - cpuFrom - cpuShrinking << " ms of CPU (and " << shrinking
              << " ms shrinking the failures)\n";
}

// The shortest histories the generator found for each way typing was lost or doubled, kept as they were
// printed.
TEST_F(KeptTypingHistories, TheShortestHistoriesFoundKeepTheirPromise) {
    struct Case {
        const char* name;
        int notes;
        const char* history;
    };
    const Case cases[] = {
        {"Add to Note while typing is unsaved, then a sudden end", 1, "A launch; A open 0; A type 0 end; A add 0"},
        {"another computer's version read by the watch while typing is unsaved, then a sudden end", 1,
         "A launch; A open 0; A type 0 end; other 0; A watch 0"},
        {"a note half-written at one launch", 2,
         "A launch; A open 1; A type 1 end; A kill; damage 1 json; A launch; A restore"},
        {"a note a FIFO at one launch", 2,
         "A launch; A open 1; A type 1 title; A kill; damage 1 fifo; A launch; A restore"},
        {"a note's folder renamed away for one launch", 2,
         "A launch; A open 1; A type 1 comment; A kill; damage 1 away; A launch; A restore"},
        {"the notes folder holding another library for one launch", 1,
         "A launch; A open 0; A type 0 end; A kill; damage 0 library; A launch; A restore"},
        {"a note's folder a link out of the library at a launch", 2,
         "A launch; block 1; A open 1; A type 1 end; A quit; A launch; A restore"},
        {"a reader opened once the restore scanned, then more typing", 1,
         "A launch; A open 0; A type 0 end; A kill; A launch; A restore scanned; A open 0; A type 0 end; A go; "
         "A done 0"},
        {"a reader opened before the restore, then more typing", 1,
         "A launch; A open 0; A type 0 end; A kill; A launch; A open 0; A type 0 start; A restore; A done 0"},
        {"two copies: one puts its typing back, the other takes it for what it typed over", 1,
         "A launch; B launch; A open 0; B open 0; B type 0 end; A drain; B restore scanning; A type 0 end; "
         "A watch 0"},
        {"two copies: one saves its typing, the other reads it and takes it for what it typed over", 1,
         "A launch; A open 0; B launch; A type 0 end; B open 0; B type 0 end; A done 0; B watch 0"},
        {"a reader opened again on a note whose save is still being written leaves a draft behind", 1,
         "A launch; B launch; A open 0; B open 0; B type 0 end; A type 0 end; A close 0; A open 0; A close 0"},
        {"a reader closed before its note's Add to Note was written leaves a draft behind", 1,
         "A launch; A open 0; B launch; A add 0; A close 0; B open 0; B type 0 end"},
        {"a save that failed takes the file it could not replace for its own", 1,
         "A launch; other 0; block 0; A open 0; A type 0 end; A done 0; unblock 0; A type 0 end; A done 0"},
        {"an Add to Note that could not be written, shown by an untouched reader, then a sudden end", 1,
         "A launch; block 0; A add 0; A open 0"},
        {"another computer's version while a save waits behind a stalled disk, then a sudden end", 1,
         "A launch; A stall; A open 0; A type 0 end; A close 0; other 0"},
        {"the same with the typing at the start of the note", 1,
         "A launch; A open 0; A stall; A type 0 start; A done 0; other 0"},
        {"a sudden end between an Add to Note's write and the app hearing of it", 1,
         "A launch; A add 0; A open 0; A type 0 end; A kill midway"},
        // Each typed over what reached the file under it once a write of the note waited or failed.
        {"Add to Note under unsaved typing, then another while the disk stalls", 1,
         "A launch; A open 0; A type 0 end; A add 0; A stall; A add 0"},
        {"the same with the typing at the start and the note's folder unwritable", 1,
         "A launch; A open 0; A type 0 start; A add 0; block 0; A add 0"},
        {"another computer's version read under the typing, then Add to Note while the disk stalls", 1,
         "B launch; B open 0; other 0; B type 0 end; B watch 0; B stall; B add 0"},
        // Each doubled the note: the put-back not on disk yet, or a change it could not place.
        {"Add to Note before the put-back reached the disk", 1,
         "A launch; A open 0; A type 0 start; A kill; A launch; block 0; A restore; A add 0; A open 0"},
        {"Add to Note once the put-back was handed over, killed midway before", 1,
         "A launch; A open 0; A type 0 start; A kill midway; A launch; A restore applied; A add 0; A open 0"},
        {"a second copy's kept typing over a version the first never read", 1,
         "B launch; B open 0; other 0; B type 0 end; A launch; A restore scanned; A open 0; A add 0"},
        // Each left the other version only in a file beside the note that no view lists, or lost the typing.
        {"a sync tool's version the library has not read yet, then Add to Note", 1, "A launch; sync 0; A add 0"},
        {"a conflict version beside the note, then a save of typing over the file", 1,
         "B launch; B open 0; sync 0 mid beside; B type 0 end; B done 0"},
        {"a copy frozen inside its write goes on, then Add to Note", 1, "freeze 0; A launch; thaw 0; A add 0"},
        {"a copy frozen inside its write goes on under typing, then Back", 1,
         "freeze 0; A launch; A open 0; A type 0 start; thaw 0; A close 0"},
        {"Done refused by a frozen copy, whose version the watch then reads", 1,
         "A launch; A open 0; A type 0 end; freeze 0; A done 0; thaw 0; A watch 0"},
        {"Done failed on an unwritable folder, then another computer's version read by the watch", 1,
         "A launch; A open 0; A type 0 end; block 0; A done 0; unblock 0; other 0; A watch 0"},
        {"a comment typed here meets a sync tool's version of the note without it", 1,
         "A launch; A open 0; A type 0 comment; A quit; sync 0"},
        {"a sync tool's conflict folded in while another copy is inside its write", 1,
         "freeze 0; A launch; thaw 0; sync 0 mid; freeze 0; A watch 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = run({0, c.notes, false}, parseHistory(QString::fromLatin1(c.history)), false, 0);
        EXPECT_EQ(historyText(out.applied), QString::fromLatin1(c.history)) << "a step could not be taken";
        EXPECT_TRUE(out.failures.isEmpty()) << out.failures.join(u'\n').toStdString();
    }
}

}  // namespace
}  // namespace corvella::testing
