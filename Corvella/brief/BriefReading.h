#pragma once

#include "Corvella/brief/CallKind.h"
#include "Corvella/brief/LiveLine.h"
#include "Corvella/brief/MeetingBrief.h"
#include "Corvella/notes/Note.h"
#include "Corvella/server/Profile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// One parsed reading of a call, and the texts of the reading and debrief requests.
struct BriefReading {
    enum class Confidence { low, medium, high };

    static constexpr qsizetype materialLimit = 36000;
    static constexpr qsizetype windowLimit = 4000;
    static constexpr qsizetype lastCallLimit = 1500;
    static constexpr qsizetype questionLimit = 8;
    static constexpr qsizetype businessLimit = 600;

    CallKind kind;
    Confidence confidence = Confidence::low;
    QString aim;
    QList<BriefTick> covered;
    QStringList questions;
    std::optional<LiveLine> live;
    bool operator==(const BriefReading&) const = default;

    struct MaterialInput {
        Profile profile;
        MeetingBrief brief;
        QString noteTitle;
        int peopleOnCall = 1;
        QString transcript;
        qsizetype readLength = 0;
        double elapsed = 0;
        bool kindSettled = false;
        QString lastCall;
        QString coachContext;
    };
    static QString readingMaterial(const MaterialInput& input);
    static QString transcriptWindow(const QString& transcript, qsizetype readLength, qsizetype window);
    static QString readingInstructions(const LiveLine::Slots& offered);
    static BriefReading parse(const QString& answer, const LiveLine::Slots& offered);
    // What is kept of a finished call for the next call with the same people; empty when nothing is.
    static QString lastCallSummary(const Note& note);

    // Line readers shared with the debrief parser.
    static std::optional<QString> headingKey(const QString& line);
    static QString cleanItem(const QString& line);
    static std::optional<BriefTick> parseTick(const QString& line);
    static std::optional<LiveLine> parseLiveLine(const QStringList& lines, const LiveLine::Slots& offered);

    // The debrief request.
    static QString debriefMaterial(const Profile& profile, const MeetingBrief& brief, const QString& transcript);
    static QString clipMiddle(const QString& text, qsizetype limit);
    static QString debriefInstructions(CallWho who, CallPurpose purpose);
    static Debrief parseDebrief(const QString& answer, const QDateTime& now);
};

// The integer the text starts with; none for no digits, 0, or a number too large.
std::optional<qint64> leadingPositiveInteger(const QString& text);

}  // namespace corvella
