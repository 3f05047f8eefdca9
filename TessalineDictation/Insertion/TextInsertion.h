#pragma once

#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace platform {
class Accessibility;
class KeySynthesizer;
class Pasteboard;
class Workspace;
}  // namespace platform

namespace tessaline {

enum class TextDestination { app, clipboard, appAndClipboard };

// What `insert` really did.
struct InsertionResult {
    enum class Path { nothing, typed, pasted, copied };
    Path path = Path::nothing;
    bool inserted = false;  // the text reached the focused application
    bool written = false;   // this call wrote the clipboard
    bool operator==(const InsertionResult&) const = default;
};

// The platform pieces the insertion works through; tests substitute fakes.
struct InsertionPlatform {
    platform::Pasteboard& pasteboard;
    platform::KeySynthesizer& keys;
    platform::Workspace& workspace;
    platform::Accessibility& accessibility;
    Clock& clock;
    QObject* context;  // restores are scheduled on its thread and die with it

    static InsertionPlatform& shared();
};

// Puts a finished dictation into the focused application or onto the clipboard.
namespace TextInsertion {
using Log = std::function<void(const QString&)>;
constexpr qsizetype typingLimit = 1000;  // UTF-16 units; longer texts are pasted
constexpr Duration pastePause = std::chrono::milliseconds(10);
constexpr Duration restoreDelay = std::chrono::milliseconds(1500);
constexpr Duration concealedLifetime = std::chrono::seconds(30);
// How long the earlier clipboard's owner may take to answer before it is given up on.
constexpr std::chrono::milliseconds ownerAnswerBound{250};

QCoro::Task<InsertionResult> insert(QString text, TextDestination to, bool restoringClipboard, Log log,
                                    InsertionPlatform& platform = InsertionPlatform::shared(),
                                    CancellationToken token = {});
// An ordinary clipboard entry; false when the clipboard refused it.
bool copyToClipboard(const QString& text, const Log& log, InsertionPlatform& platform = InsertionPlatform::shared());
// Text meant for a password field, typed into it as keystrokes so that it never reaches the clipboard
// and its managers' histories; false when it could not be typed (the keys, or a typing-hostile app).
QCoro::Task<bool> typeSecret(QString text, Log log, InsertionPlatform& platform = InsertionPlatform::shared());
// Where it cannot be typed: marked concealed and transient so clipboard histories that read the
// markers skip it, and after `concealedLifetime` the earlier clipboard is put back (or the
// clipboard emptied) unless the clipboard changed meanwhile.
QCoro::Task<> copyConcealed(QString text, Log log, InsertionPlatform& platform = InsertionPlatform::shared());
bool isAccessibilityTrusted(InsertionPlatform& platform = InsertionPlatform::shared());

// Applications that mistranslate synthesized typing and always get a paste.
const QSet<QString>& typingHostileApplications();
// Applications whose paste chord is Ctrl+Shift+V.
const QSet<QString>& terminalApplications();
}  // namespace TextInsertion

}  // namespace tessaline
