#pragma once

#include "Corvella/intents/AppIntents.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// The actions as command-line options, so that a desktop's keyboard-shortcut settings can bind them:
// "--start-dictation", "--capture-note TEXT [--title TITLE]", ...
struct IntentCommand {
    std::optional<AppIntent> intent;
    // Names the request: the same action asked again under it is answered with the first one's outcome, not
    // done twice; another action under it is refused.
    std::optional<QString> requestId;
    // The arguments that are none of the action options or their values.
    QStringList rest;
    // Why the line is refused; empty when it is not.
    QString error;
};

namespace IntentCommandLine {
inline constexpr qsizetype maxRequestId = 128;
// Reads the action options of `arguments` (without the program path). No action option: no intent and no
// error, whatever else the line holds.
IntentCommand parse(const QStringList& arguments);
// The options that ask for `intent`, each value given in full: `parse` reads them back as `intent`.
QStringList arguments(const AppIntent& intent);
// What decides an action asked by a launch: the action with its arguments. No action option names a file, so
// the folder the launch ran in decides nothing. Two requests are the same when their keys are. A digest: it
// stays small however long the text.
QByteArray requestKey(const AppIntent& intent);
// The help lines of the options.
QString usage();
}  // namespace IntentCommandLine

// An action's outcome as the running instance hands it to the launch that asked: one line of JSON.
struct IntentAnswer {
    std::optional<IntentResult> result;
    QString errorName;
    QString errorMessage;

    static IntentAnswer of(const IntentResult& result) { return {result, {}, {}}; }
    static IntentAnswer of(const std::exception& error);

    QByteArray encode() const;
    // None for anything that is not such a line.
    static std::optional<IntentAnswer> decode(const QByteArray& line);
    // What the launch prints: the dialog and the notes found (standard output), or the error (standard error).
    QString printed() const;
    int exitCode() const { return result ? 0 : 1; }

    bool operator==(const IntentAnswer&) const = default;
};

}  // namespace corvella
