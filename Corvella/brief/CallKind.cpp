#include "Corvella/brief/CallKind.h"

#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/EnumNames.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace corvella {

namespace {
const char* const callWhoNames[] = {"prospect", "client",    "team",     "vendor", "candidate",
                                    "personal", "community", "provider", "other"};
const char* const callPurposeNames[] = {"discover", "propose", "decide",   "kickoff", "work",    "review", "train",
                                        "checkIn",  "wrapUp",  "oneToOne", "buy",     "resolve", "other"};

QString callKindTr(const char* text) {
    return QCoreApplication::translate("CallKind", text);
}
}  // namespace

QString CallWhos::rawValue(CallWho who) {
    return tessaline::enumName(who, callWhoNames);
}

std::optional<CallWho> CallWhos::fromRaw(const QString& raw) {
    return tessaline::enumFromName<CallWho>(raw, callWhoNames);
}

QString CallWhos::title(CallWho who) {
    switch (who) {
        case CallWho::prospect:
            return callKindTr("Prospect");
        case CallWho::client:
            return callKindTr("Client");
        case CallWho::team:
            return callKindTr("Team");
        case CallWho::vendor:
            return callKindTr("Vendor");
        case CallWho::candidate:
            return callKindTr("Candidate");
        case CallWho::personal:
            return callKindTr("Friends and family");
        case CallWho::community:
            return callKindTr("Community");
        case CallWho::provider:
            return callKindTr("Doctor, lawyer, accountant");
        case CallWho::other:
            return callKindTr("Not sure");
    }
    return {};
}

QString CallWhos::symbol(CallWho who) {
    switch (who) {
        case CallWho::prospect:
            return QStringLiteral("sparkle.magnifyingglass");
        case CallWho::client:
            return QStringLiteral("briefcase");
        case CallWho::team:
            return QStringLiteral("person.3.fill");
        case CallWho::vendor:
            return QStringLiteral("wrench.and.screwdriver");
        case CallWho::candidate:
            return QStringLiteral("person.crop.square.filled.and.at.rectangle");
        case CallWho::personal:
            return QStringLiteral("heart");
        case CallWho::community:
            return QStringLiteral("building.2");
        case CallWho::provider:
            return QStringLiteral("stethoscope");
        case CallWho::other:
            return QStringLiteral("bubble.left.and.bubble.right.fill");
    }
    return {};
}

QString CallWhos::modelWord(CallWho who) {
    return rawValue(who).toUpper();
}

CallWho CallWhos::fromModelWord(const QString& text) {
    const QString word = text.trimmed().toUpper();
    for (CallWho who : allCallWhos)
        if (modelWord(who) == word) return who;
    return CallWho::other;
}

bool CallWhos::isCustomer(CallWho who) {
    return who == CallWho::prospect || who == CallWho::client;
}

QString CallWhos::description(CallWho who) {
    switch (who) {
        case CallWho::prospect:
            return QStringLiteral("might hire or buy from this person, not yet");
        case CallWho::client:
            return QStringLiteral("pays this person, or gets their work or advice");
        case CallWho::team:
            return QStringLiteral("the same organisation: colleagues, a manager or reports");
        case CallWho::vendor:
            return QStringLiteral("this person hires or buys from them");
        case CallWho::candidate:
            return QStringLiteral("being interviewed for a job");
        case CallWho::personal:
            return QStringLiteral("friends or family");
        case CallWho::community:
            return QStringLiteral("a board, school, club or neighbourhood group");
        case CallWho::provider:
            return QStringLiteral("this person's own doctor, lawyer or accountant");
        case CallWho::other:
            return QStringLiteral("none of these, or too early");
    }
    return {};
}

QString CallPurposes::rawValue(CallPurpose purpose) {
    return tessaline::enumName(purpose, callPurposeNames);
}

std::optional<CallPurpose> CallPurposes::fromRaw(const QString& raw) {
    return tessaline::enumFromName<CallPurpose>(raw, callPurposeNames);
}

QString CallPurposes::title(CallPurpose purpose) {
    switch (purpose) {
        case CallPurpose::discover:
            return callKindTr("Discovery");
        case CallPurpose::propose:
            return callKindTr("Proposal");
        case CallPurpose::decide:
            return callKindTr("Decision");
        case CallPurpose::kickoff:
            return callKindTr("Kickoff");
        case CallPurpose::work:
            return callKindTr("Working session");
        case CallPurpose::review:
            return callKindTr("Review");
        case CallPurpose::train:
            return callKindTr("Training");
        case CallPurpose::checkIn:
            return callKindTr("Check-in");
        case CallPurpose::wrapUp:
            return callKindTr("Wrap-up");
        case CallPurpose::oneToOne:
            return callKindTr("One to one");
        case CallPurpose::buy:
            return callKindTr("Buying");
        case CallPurpose::resolve:
            return callKindTr("Sorting something out");
        case CallPurpose::other:
            return callKindTr("Not sure");
    }
    return {};
}

QString CallPurposes::symbol(CallPurpose purpose) {
    switch (purpose) {
        case CallPurpose::discover:
            return QStringLiteral("sparkle.magnifyingglass");
        case CallPurpose::propose:
            return QStringLiteral("doc.text");
        case CallPurpose::decide:
            return QStringLiteral("signature");
        case CallPurpose::kickoff:
            return QStringLiteral("flag");
        case CallPurpose::work:
            return QStringLiteral("hammer");
        case CallPurpose::review:
            return QStringLiteral("play.rectangle");
        case CallPurpose::train:
            return QStringLiteral("graduationcap");
        case CallPurpose::checkIn:
            return QStringLiteral("arrow.triangle.2.circlepath");
        case CallPurpose::wrapUp:
            return QStringLiteral("checkmark.rectangle.stack");
        case CallPurpose::oneToOne:
            return QStringLiteral("person.2.fill");
        case CallPurpose::buy:
            return QStringLiteral("cart");
        case CallPurpose::resolve:
            return QStringLiteral("exclamationmark.bubble");
        case CallPurpose::other:
            return QStringLiteral("bubble.left.and.bubble.right.fill");
    }
    return {};
}

QString CallPurposes::modelWord(CallPurpose purpose) {
    switch (purpose) {
        case CallPurpose::checkIn:
            return QStringLiteral("CHECK-IN");
        case CallPurpose::wrapUp:
            return QStringLiteral("WRAP-UP");
        case CallPurpose::oneToOne:
            return QStringLiteral("ONE-TO-ONE");
        default:
            return rawValue(purpose).toUpper();
    }
}

CallPurpose CallPurposes::fromModelWord(const QString& text) {
    const QString word = text.trimmed().toUpper();
    for (CallPurpose purpose : allCallPurposes)
        if (modelWord(purpose) == word) return purpose;
    QString loose = word;
    loose.remove(u'-').remove(u' ');
    for (CallPurpose purpose : allCallPurposes)
        if (modelWord(purpose).remove(u'-') == loose) return purpose;
    return CallPurpose::other;
}

bool CallPurposes::isClosing(CallPurpose purpose) {
    return purpose == CallPurpose::propose || purpose == CallPurpose::decide;
}

QString CallPurposes::hint(CallPurpose purpose) {
    switch (purpose) {
        case CallPurpose::discover:
            return QStringLiteral("a first talk: is there a fit");
        case CallPurpose::propose:
            return QStringLiteral("putting a proposal or price");
        case CallPurpose::decide:
            return QStringLiteral("negotiating or signing a sent proposal");
        case CallPurpose::kickoff:
            return QStringLiteral("the first meeting once work is agreed");
        case CallPurpose::work:
            return QStringLiteral("working through or scoping something together");
        case CallPurpose::review:
            return QStringLiteral("a demo or review of work in progress");
        case CallPurpose::train:
            return QStringLiteral("teaching somebody a tool or skill");
        case CallPurpose::checkIn:
            return QStringLiteral("a regular meeting on work under way");
        case CallPurpose::wrapUp:
            return QStringLiteral("closing a project or handing it over");
        case CallPurpose::oneToOne:
            return QStringLiteral("a manager and report, or two partners");
        case CallPurpose::buy:
            return QStringLiteral("this person is hiring or buying");
        case CallPurpose::resolve:
            return QStringLiteral("settling a problem, dispute or complaint");
        case CallPurpose::other:
            return QStringLiteral("none of these, or too early");
    }
    return {};
}

QString CallPurposes::mustEstablish(CallPurpose purpose) {
    switch (purpose) {
        case CallPurpose::discover:
            return QStringLiteral(
                "what triggered the call now, the numbers behind the problem, who decides and signs, when they "
                "decide, a price range, and a dated next step");
        case CallPurpose::propose:
            return QStringLiteral(
                "whether the person who signs is on the call, the value in their own numbers, what would stop them, "
                "and a booked date to decide");
        case CallPurpose::decide:
            return QStringLiteral("what is still stopping a yes, who else has to agree, and the date it gets signed");
        case CallPurpose::kickoff:
            return QStringLiteral(
                "goals and how success is measured, who owns what on each side, access and tools, and the first "
                "dates");
        case CallPurpose::work:
            return QStringLiteral(
                "the decisions made, who owns each part, what is still undecided, and what has to be true before the "
                "next session");
        case CallPurpose::review:
            return QStringLiteral(
                "what they think of what they saw, what has to change, and whether it is approved to move on");
        case CallPurpose::train:
            return QStringLiteral("whether people can do the job alone, what confused them, and who to ask afterwards");
        case CallPurpose::checkIn:
            return QStringLiteral(
                "what moved since last time, what is blocked, decisions needed, and next steps with "
                "owners");
        case CallPurpose::wrapUp:
            return QStringLiteral(
                "whether the goals were met, what is left open, who owns it from here, and what comes next");
        case CallPurpose::oneToOne:
            return QStringLiteral(
                "what is blocking them, what was promised since last time, what support they need, and decisions to "
                "make");
        case CallPurpose::buy:
            return QStringLiteral(
                "what exactly they will do, the price and what it covers, timing, and proof they can "
                "do it");
        case CallPurpose::resolve:
            return QStringLiteral("what went wrong, what each side wants, what is offered, and who does what by when");
        case CallPurpose::other:
            return QStringLiteral("what this conversation is for and what has to be decided");
    }
    return {};
}

QString CallPurposes::debriefFocus(CallPurpose purpose) {
    switch (purpose) {
        case CallPurpose::discover:
            return QStringLiteral("whether the real problem, the numbers, who decides and a dated next step came out");
        case CallPurpose::propose:
            return QStringLiteral(
                "whether the value was put in their numbers, the objections surfaced, and a decision date was booked");
        case CallPurpose::decide:
            return QStringLiteral("what was still blocking a yes and whether a signing date was fixed");
        case CallPurpose::kickoff:
            return QStringLiteral("whether goals, owners, access and first dates were agreed");
        case CallPurpose::work:
            return QStringLiteral("what was decided, who owns each part, and what stayed open");
        case CallPurpose::review:
            return QStringLiteral("whether the feedback was specific and the approval was clear");
        case CallPurpose::train:
            return QStringLiteral("whether the person ended able to do it alone");
        case CallPurpose::checkIn:
            return QStringLiteral("what moved, what is blocked, and whether every next step has an owner");
        case CallPurpose::wrapUp:
            return QStringLiteral("whether the goals were met and the open items have owners");
        case CallPurpose::oneToOne:
            return QStringLiteral("whether the blockers and the support needed were named and promises followed up");
        case CallPurpose::buy:
            return QStringLiteral("whether scope, price and proof were pinned down before agreeing");
        case CallPurpose::resolve:
            return QStringLiteral("whether the fix was agreed and who does what by when");
        case CallPurpose::other:
            return QStringLiteral("what the call was for and whether it got there");
    }
    return {};
}

QString CallKind::cleanLabel(const QString& text) {
    qsizetype begin = 0, end = text.size();
    const auto trimmable = [](QChar c) { return c.isSpace() || c.isPunct(); };
    while (begin < end && trimmable(text[begin])) ++begin;
    while (end > begin && trimmable(text[end - 1])) --end;
    const QStringList words =
        text.mid(begin, end - begin).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return words.mid(0, 4).join(u' ');
}

CallKind CallKind::fromLegacy(const QString& legacy) {
    static const struct {
        const char* name;
        CallWho who;
        CallPurpose purpose;
    } table[] = {
        {"discovery", CallWho::prospect, CallPurpose::discover},
        {"proposal", CallWho::prospect, CallPurpose::propose},
        {"sales", CallWho::prospect, CallPurpose::propose},
        {"decision", CallWho::prospect, CallPurpose::decide},
        {"kickoff", CallWho::client, CallPurpose::kickoff},
        {"workshop", CallWho::client, CallPurpose::work},
        {"review", CallWho::client, CallPurpose::review},
        {"training", CallWho::client, CallPurpose::train},
        {"checkIn", CallWho::client, CallPurpose::checkIn},
        {"delivery", CallWho::client, CallPurpose::checkIn},
        {"wrapUp", CallWho::client, CallPurpose::wrapUp},
        {"oneToOne", CallWho::team, CallPurpose::oneToOne},
        {"team", CallWho::team, CallPurpose::other},
        {"interview", CallWho::candidate, CallPurpose::other},
    };
    for (const auto& row : table)
        if (legacy == QLatin1String(row.name)) return {row.who, row.purpose, {}};
    return {};
}

QString CallKind::title() const {
    if (!label.isEmpty()) return label;
    if (purpose == CallPurpose::other) return who == CallWho::other ? callKindTr("Conversation") : CallWhos::title(who);
    if (who == CallWho::other) return CallPurposes::title(purpose);
    return CallWhos::title(who) + QStringLiteral(" · ") + CallPurposes::title(purpose);
}

QString CallKind::symbol() const {
    return purpose == CallPurpose::other ? CallWhos::symbol(who) : CallPurposes::symbol(purpose);
}

QString CallKind::promptLine() const {
    QString line = QStringLiteral("Who: ") + CallWhos::modelWord(who) + QStringLiteral(". Purpose: ") +
                   CallPurposes::modelWord(purpose) + u'.';
    if (!label.isEmpty()) line += QStringLiteral(" Label: ") + label + u'.';
    return line;
}

QString CallKind::mustEstablish() const {
    if (purpose != CallPurpose::other) return CallPurposes::mustEstablish(purpose);
    switch (who) {
        case CallWho::prospect:
            return QStringLiteral("what they need and why now, who decides, and a dated next step");
        case CallWho::client:
            return QStringLiteral("what moved, what is blocked, and next steps with owners");
        case CallWho::team:
            return QStringLiteral("decisions, owners and dates, and what is blocked");
        case CallWho::vendor:
            return QStringLiteral("scope, price, timing and what they need from this person");
        case CallWho::candidate:
            return QStringLiteral(
                "their motivation, evidence for each skill the role needs, red flags, and the questions they have");
        case CallWho::personal:
            return QStringLiteral("nothing: this is a conversation, not a meeting");
        case CallWho::community:
            return QStringLiteral("what is being decided, who votes or pays, and the next date");
        case CallWho::provider:
            return QStringLiteral("what they advised, the options and costs, and what to do next");
        case CallWho::other:
            return QStringLiteral("what this conversation is for and what has to be decided");
    }
    return {};
}

CallKind CallKind::merging(const CallKind& other) const {
    return {other.who != CallWho::other ? other.who : who,
            other.purpose != CallPurpose::other ? other.purpose : purpose,
            cleanLabel(other.label.isEmpty() ? label : other.label)};
}

bool CallKind::matches(const std::optional<CallKind>& kind, CallWho who, CallPurpose purpose) {
    return kind && kind->who == who && kind->purpose == purpose;
}

bool CallKind::isSelling() const {
    return who == CallWho::prospect || (who == CallWho::client && CallPurposes::isClosing(purpose));
}

CallKind CallKind::fromJson(const QJsonObject& object) {
    CallKind kind;
    kind.who = CallWhos::fromRaw(RecordFields::requiredString(object, QStringLiteral("who"))).value_or(CallWho::other);
    kind.purpose = CallPurposes::fromRaw(RecordFields::requiredString(object, QStringLiteral("purpose")))
                       .value_or(CallPurpose::other);
    kind.label = RecordFields::requiredString(object, QStringLiteral("label"));
    return kind;
}

QJsonObject toJson(const CallKind& kind) {
    return {{QStringLiteral("who"), CallWhos::rawValue(kind.who)},
            {QStringLiteral("purpose"), CallPurposes::rawValue(kind.purpose)},
            {QStringLiteral("label"), kind.label}};
}

}  // namespace corvella
