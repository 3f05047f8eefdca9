#include "TessalineDictation/Insertion/TextInsertion.h"

#include "platform/accessibility/Accessibility.h"
#include "platform/keys/KeySynthesizer.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/workspace/Workspace.h"
#include "TessalineUtils/QuitSequence.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <memory>
#include <utility>

namespace tessaline {

using platform::PasteboardItem;
namespace Types = platform::PasteboardTypes;

InsertionPlatform& InsertionPlatform::shared() {
    static InsertionPlatform platform{platform::Pasteboard::general(),
                                      platform::KeySynthesizer::shared(),
                                      platform::Workspace::shared(),
                                      platform::Accessibility::shared(),
                                      Clock::system(),
                                      QCoreApplication::instance()};
    return platform;
}

namespace TextInsertion {

namespace {

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

QString chars(const QString& text) {
    return QString::number(graphemeCount(text));
}

PasteboardItem withMarkers(PasteboardItem item) {
    for (const auto& marker : Types::markers())
        if (!item.hasType(marker)) item.setData(marker, QByteArray(""));
    return item;
}

// A restore waiting for its time, done once: by its timer, or by the quit when that comes first. Left to the
// app's end, the clipboard would keep the dictation (or a password) in place of the user's, and Qt hands
// what it holds to a clipboard manager as the app ends. Not while the display does not answer: the write
// would hold the quit, and nobody can take the clipboard from a display that hangs.
struct PendingRestore {
    std::function<void()> restore;
    QPointer<QObject> context;
    TimerHandle timer;
    QuitSequence::Registration atQuit;
    void run() {
        timer.cancel();
        if (auto now = std::exchange(restore, nullptr); now && context) now();
    }
};

// Puts the earlier clipboard back after `delay`, unless someone wrote to it since `count`; an earlier
// clipboard that was empty is emptied again.
void scheduleRestore(Duration delay, std::vector<PasteboardItem> snapshot, qint64 count, Log log,
                     InsertionPlatform& p, QString restored) {
    auto pending = std::make_shared<PendingRestore>();
    pending->context = p.context;
    pending->restore = [snapshot = std::move(snapshot), count, log = std::move(log), &p,
                        restored = std::move(restored)] {
        if (p.pasteboard.changeCount() != count) {
            log(QStringLiteral("Clipboard changed since the dictation; left alone"));
            return;
        }
        // Fresh copies with the markers, prepared before the clipboard is emptied.
        std::vector<PasteboardItem> items;
        for (const auto& item : snapshot) items.push_back(withMarkers(item));
        for (int attempt = 0; attempt < 2; ++attempt) {
            p.pasteboard.clearContents();
            if (p.pasteboard.writeItems(items)) {
                log(restored.arg(items.size()));
                return;
            }
            log(attempt == 0
                    ? QStringLiteral("Clipboard restore failed: the pasteboard write returned false; trying once more")
                    : QStringLiteral("Clipboard restore failed twice; the earlier clipboard content is lost"));
        }
    };
    pending->timer = p.clock.schedule(delay, p.context, [pending] { pending->run(); });
    pending->atQuit = QuitSequence::add(QuitSequence::Stage::settle, QStringLiteral("the earlier clipboard put back"),
                                        [weak = std::weak_ptr(pending), board = &p.pasteboard]() -> QCoro::Task<> {
                                            if (const auto now = weak.lock(); now && board->answers()) now->run();
                                            co_return;
                                        });
}

void scheduleRestore(std::vector<PasteboardItem> snapshot, qint64 count, Log log, InsertionPlatform& p) {
    scheduleRestore(restoreDelay, std::move(snapshot), count, std::move(log), p,
                    QStringLiteral("Clipboard restored (%1 items); dictation left in clipboard history"));
}

// The clipboard as it is before a dictation replaces it; none when its owner does not answer in time,
// and then nothing is put back.
QCoro::Task<std::optional<std::vector<PasteboardItem>>> earlierClipboard(Log log, InsertionPlatform& p) {
    auto reading = p.pasteboard.itemsWithin(ownerAnswerBound);
    auto items = co_await std::move(reading);
    if (!items) log(QStringLiteral("The clipboard's owner did not answer; the earlier clipboard is not put back"));
    co_return items;
}

struct StepResult {
    InsertionResult::Path path;
    bool inserted;
    bool written;
};

InsertionResult result(StepResult s) {
    return {s.path, s.inserted, s.written};
}

StepResult fallback(const QString& text, const Log& log, InsertionPlatform& p) {
    if (!copyToClipboard(text, log, p)) {
        log(QStringLiteral("All insertion paths failed, the clipboard too"));
        return {InsertionResult::Path::nothing, false, false};
    }
    log(QStringLiteral("All insertion paths failed; transcript copied to clipboard"));
    return {InsertionResult::Path::copied, false, true};
}

QCoro::Task<StepResult> paste(QString text, bool alsoCopy, bool restoring, bool terminal, Log log, InsertionPlatform& p,
                              CancellationToken token) {
    std::optional<std::vector<PasteboardItem>> ownSnapshot;
    if (!alsoCopy && !restoring) {
        auto reading = earlierClipboard(log, p);
        ownSnapshot = co_await std::move(reading);
    }
    p.pasteboard.clearContents();
    PasteboardItem item;
    item.setData(Types::string, text.toUtf8());
    const bool wrote = p.pasteboard.writeItems({alsoCopy ? item : withMarkers(item)});
    if (!wrote) {
        log(QStringLiteral("Paste failed: the pasteboard write returned false"));
        co_return fallback(text, log, p);
    }
    try {
        auto pausing = p.clock.sleep(pastePause, token);
        co_await std::move(pausing);
    } catch (const CancellationError&) {
    }
    if (token.isCancelled()) co_return fallback(text, log, p);
    if (!p.keys.pasteChord(terminal)) {
        log(QStringLiteral("Paste failed: the key events for the paste chord could not be sent"));
        co_return fallback(text, log, p);
    }
    log(QStringLiteral("Paste insertion (%1 chars)").arg(chars(text)));
    if (ownSnapshot) scheduleRestore(std::move(*ownSnapshot), p.pasteboard.changeCount(), log, p);
    co_return StepResult{InsertionResult::Path::pasted, true, true};
}

QCoro::Task<StepResult> deliveryStep(QString text, bool alsoCopy, bool restoring, Log log, InsertionPlatform& p,
                                     CancellationToken token) {
    if (!p.accessibility.isTrusted()) {
        if (!copyToClipboard(text, log, p)) co_return StepResult{InsertionResult::Path::nothing, false, false};
        log(QStringLiteral("No Accessibility permission; transcript copied to clipboard"));
        co_return StepResult{InsertionResult::Path::copied, false, true};
    }
    const auto front = p.workspace.frontmostApplication();
    const auto id = front ? front->bundleIdentifier : std::nullopt;
    const bool hostile = id && typingHostileApplications().contains(*id);
    const bool terminal = id && terminalApplications().contains(*id);
    const QString name = front && !front->localizedName.isEmpty() ? front->localizedName : QStringLiteral("?");
    log(QStringLiteral("deliver: chars=%1 utf16=%2 front=%3(%4) hostile=%5")
            .arg(chars(text))
            .arg(text.size())
            .arg(name, front ? QString::number(front->processIdentifier) : QStringLiteral("nil"),
                 hostile ? QStringLiteral("true") : QStringLiteral("false")));
    if (text.size() <= typingLimit && !hostile) {
        auto typing = p.keys.typeText(text);
        if (co_await std::move(typing)) {
            bool written = false;
            if (alsoCopy) {
                p.pasteboard.clearContents();
                p.pasteboard.setString(text);
                log(QStringLiteral("Copy left on the clipboard (%1 chars)").arg(chars(text)));
                written = true;
            }
            log(QStringLiteral("Unicode keystroke insertion (%1 chars)").arg(chars(text)));
            co_return StepResult{InsertionResult::Path::typed, true, written};
        }
        log(QStringLiteral("Unicode keystroke failed: the key events could not be sent"));
    }
    auto pasting = paste(text, alsoCopy, restoring, terminal, log, p, token);
    co_return co_await std::move(pasting);
}

}  // namespace

QCoro::Task<InsertionResult> insert(QString text, TextDestination to, bool restoringClipboard, Log log,
                                    InsertionPlatform& p, CancellationToken token) {
    if (text.trimmed().isEmpty()) {
        log(QStringLiteral("Nothing was decoded; the clipboard is left alone"));
        co_return InsertionResult{};
    }
    std::optional<std::vector<PasteboardItem>> snapshot;
    if (restoringClipboard) {
        auto reading = earlierClipboard(log, p);
        snapshot = co_await std::move(reading);
    }
    if (to == TextDestination::clipboard) {
        if (!copyToClipboard(text, log, p)) co_return InsertionResult{};
        if (snapshot) scheduleRestore(std::move(*snapshot), p.pasteboard.changeCount(), log, p);
        co_return InsertionResult{InsertionResult::Path::copied, false, true};
    }
    auto delivering = deliveryStep(text, to == TextDestination::appAndClipboard, restoringClipboard, log, p, token);
    const auto step = co_await std::move(delivering);
    if (step.inserted && step.written && snapshot)
        scheduleRestore(std::move(*snapshot), p.pasteboard.changeCount(), log, p);
    co_return result(step);
}

bool copyToClipboard(const QString& text, const Log& log, InsertionPlatform& p) {
    p.pasteboard.clearContents();
    if (!p.pasteboard.setString(text)) {
        log(QStringLiteral("Copy failed: the pasteboard write returned false"));
        return false;
    }
    log(QStringLiteral("Text copied to clipboard (%1 chars)").arg(chars(text)));
    return true;
}

QCoro::Task<bool> typeSecret(QString text, Log log, InsertionPlatform& p) {
    if (!p.accessibility.isTrusted() || text.size() > typingLimit) co_return false;
    const auto front = p.workspace.frontmostApplication();
    const auto id = front ? front->bundleIdentifier : std::nullopt;
    if (id && typingHostileApplications().contains(*id)) co_return false;
    auto typing = p.keys.typeText(text);
    if (!co_await std::move(typing)) {
        log(QStringLiteral("Unicode keystroke failed: the key events could not be sent"));
        co_return false;
    }
    log(QStringLiteral("Unicode keystroke insertion into a password field (%1 chars)").arg(chars(text)));
    co_return true;
}

QCoro::Task<> copyConcealed(QString text, Log log, InsertionPlatform& p) {
    auto reading = earlierClipboard(log, p);
    std::optional<std::vector<PasteboardItem>> earlier = co_await std::move(reading);
    p.pasteboard.clearContents();
    PasteboardItem item;
    item.setData(Types::string, text.toUtf8());
    item.setData(Types::concealed, QByteArray(""));
    item.setData(Types::transient, QByteArray(""));
    item.setData(Types::passwordManagerHint, QByteArrayLiteral("secret"));
    p.pasteboard.writeItems({item});
    log(QStringLiteral("Concealed text copied to clipboard (%1 chars)").arg(chars(text)));
    // An earlier clipboard that could not be read is not put back: the secret is still cleared.
    scheduleRestore(concealedLifetime, earlier.value_or(std::vector<PasteboardItem>{}), p.pasteboard.changeCount(),
                    std::move(log), p, QStringLiteral("Concealed clipboard entry cleared; %1 earlier items put back"));
}

bool isAccessibilityTrusted(InsertionPlatform& p) {
    return p.accessibility.isTrusted();
}

const QSet<QString>& typingHostileApplications() {
    // A remote-desktop client forwards keycodes, not characters, so remapped keys arrive wrong.
    static const QSet<QString> set{QStringLiteral("org.remmina.Remmina")};
    return set;
}

const QSet<QString>& terminalApplications() {
    static const QSet<QString> set{QStringLiteral("org.gnome.Terminal"),
                                   QStringLiteral("gnome-terminal-server"),
                                   QStringLiteral("org.kde.konsole"),
                                   QStringLiteral("konsole"),
                                   QStringLiteral("xterm"),
                                   QStringLiteral("XTerm"),
                                   QStringLiteral("URxvt"),
                                   QStringLiteral("Alacritty"),
                                   QStringLiteral("kitty"),
                                   QStringLiteral("xfce4-terminal"),
                                   QStringLiteral("Xfce4-terminal"),
                                   QStringLiteral("Tilix"),
                                   QStringLiteral("com.gexperts.Tilix"),
                                   QStringLiteral("Terminator"),
                                   QStringLiteral("org.wezfurlong.wezterm"),
                                   QStringLiteral("foot"),
                                   QStringLiteral("org.gnome.Console"),
                                   QStringLiteral("st-256color")};
    return set;
}

}  // namespace TextInsertion
}  // namespace tessaline
