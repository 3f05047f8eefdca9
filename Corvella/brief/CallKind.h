#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace corvella {

// Who a call is with; stored by the case name. The order is the menu's order and the prompts'.
enum class CallWho { prospect, client, team, vendor, candidate, personal, community, provider, other };
inline constexpr CallWho allCallWhos[] = {CallWho::prospect,  CallWho::client,    CallWho::team,
                                          CallWho::vendor,    CallWho::candidate, CallWho::personal,
                                          CallWho::community, CallWho::provider,  CallWho::other};

// What a call is for; stored by the case name.
enum class CallPurpose {
    discover,
    propose,
    decide,
    kickoff,
    work,
    review,
    train,
    checkIn,
    wrapUp,
    oneToOne,
    buy,
    resolve,
    other
};
inline constexpr CallPurpose allCallPurposes[] = {
    CallPurpose::discover, CallPurpose::propose, CallPurpose::decide,  CallPurpose::kickoff, CallPurpose::work,
    CallPurpose::review,   CallPurpose::train,   CallPurpose::checkIn, CallPurpose::wrapUp,  CallPurpose::oneToOne,
    CallPurpose::buy,      CallPurpose::resolve, CallPurpose::other};

namespace CallWhos {
QString rawValue(CallWho who);
std::optional<CallWho> fromRaw(const QString& raw);
QString title(CallWho who);
QString symbol(CallWho who);
// The word prompts use: the raw value in capitals.
QString modelWord(CallWho who);
// Trimmed and capitalised, matched against the model words; anything else is `other`.
CallWho fromModelWord(const QString& text);
// The two sides the user sells to: their profile and a score apply.
bool isCustomer(CallWho who);
// What the reading asks the model to tell apart.
QString description(CallWho who);
}  // namespace CallWhos

namespace CallPurposes {
QString rawValue(CallPurpose purpose);
std::optional<CallPurpose> fromRaw(const QString& raw);
QString title(CallPurpose purpose);
QString symbol(CallPurpose purpose);
QString modelWord(CallPurpose purpose);
// Exact model word first, then without hyphens and spaces ("check in", "wrap up"); else `other`.
CallPurpose fromModelWord(const QString& text);
bool isClosing(CallPurpose purpose);
QString hint(CallPurpose purpose);
QString mustEstablish(CallPurpose purpose);
QString debriefFocus(CallPurpose purpose);
}  // namespace CallPurposes

// Who the call is with, what it is for, and an optional short label.
struct CallKind {
    CallWho who = CallWho::other;
    CallPurpose purpose = CallPurpose::other;
    QString label;
    bool operator==(const CallKind&) const = default;

    // Trimmed of spaces and punctuation at both ends, at most four words.
    static QString cleanLabel(const QString& text);
    // A kind stored before it had two parts; the label is empty.
    static CallKind fromLegacy(const QString& legacy);

    QString title() const;
    QString symbol() const;
    // "Who: CLIENT. Purpose: CHECK-IN." and " Label: …." when there is a label.
    QString promptLine() const;
    QString mustEstablish() const;
    // This kind with the other's known parts taken over.
    CallKind merging(const CallKind& other) const;
    static bool matches(const std::optional<CallKind>& kind, CallWho who, CallPurpose purpose);
    bool isUnsure() const { return who == CallWho::other && purpose == CallPurpose::other; }
    // Coaching cues are asked for only on such calls.
    bool isSelling() const;

    // All three keys are required; an unknown who or purpose reads as `other`. Throws RecordDecodingError.
    static CallKind fromJson(const QJsonObject& object);
};
QJsonObject toJson(const CallKind& kind);

}  // namespace corvella
