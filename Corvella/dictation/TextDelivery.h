#pragma once

#include "TessalineDictation/Insertion/TextInsertion.h"

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Preferences;
}

namespace corvella {

// Turns the output settings into one insertion.
namespace TextInserter {
QCoro::Task<tessaline::InsertionResult> insert(QString text, tessaline::Preferences& prefs,
                                               tessaline::InsertionPlatform& platform);
QCoro::Task<tessaline::InsertionResult> insert(QString text);
}  // namespace TextInserter

// Decides whether a finished dictation may be typed, and reports what really happened.
namespace TextDelivery {
enum class Reason { secureInput, noAccessibility, appChanged, insertionFailed, noFocusedWindow };
QString toString(Reason reason);

struct Outcome {
    // `nothing`: the text was blank; nothing was typed or copied. `undelivered`: neither typed nor
    // copied, the clipboard refused it too (its display gone).
    enum class Kind { copied, inserted, nothing, undelivered };
    Kind kind = Kind::inserted;
    // With `copied` and `undelivered`; `secureInput` also with `inserted` (typed into a password field).
    std::optional<Reason> reason;

    static Outcome copied(Reason r) { return {Kind::copied, r}; }
    static Outcome undelivered(Reason r) { return {Kind::undelivered, r}; }
    static Outcome inserted() { return {Kind::inserted, std::nullopt}; }
    static Outcome typedSecret() { return {Kind::inserted, Reason::secureInput}; }
    // Meant for a password field: kept out of the history and not watched for corrections.
    bool secret() const { return reason == Reason::secureInput; }
    static Outcome nothing() { return {Kind::nothing, std::nullopt}; }
    bool operator==(const Outcome&) const = default;
};

QCoro::Task<Outcome> deliver(QString text, tessaline::Preferences& prefs, tessaline::InsertionPlatform& platform);
QCoro::Task<Outcome> deliver(QString text);
}  // namespace TextDelivery

}  // namespace corvella
