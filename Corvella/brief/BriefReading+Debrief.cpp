#include "Corvella/brief/BriefReading.h"

#include "Corvella/brief/BriefText.h"

namespace corvella {

namespace {
const QString debriefMarker = u"\n\n[the middle of the conversation is not included]\n\n"_qs;
const QStringList debriefHeadings{u"SCORE"_qs, u"VERDICT"_qs, u"WENT WELL"_qs, u"MISSED"_qs, u"THEIR BUSINESS"_qs};
}  // namespace

QString BriefReading::clipMiddle(const QString& text, qsizetype limit) {
    const BriefText::Graphemes chars(text);
    if (chars.count() <= limit) return text;
    const qsizetype marker = debriefMarker.size();
    if (limit <= marker + 200) return chars.last(std::max<qsizetype>(limit, 0));
    const qsizetype room = limit - marker;
    const qsizetype head = room / 2;
    return chars.first(head) + debriefMarker + chars.last(room - head);
}

QString BriefReading::debriefMaterial(const Profile& profile, const MeetingBrief& brief, const QString& transcript) {
    QStringList sections;
    const QString self = profile.selfDescriptionSection();
    if (!self.isEmpty() && CallWhos::isCustomer(brief.kind.who)) sections << self;
    QStringList kept{brief.kind.promptLine()};
    if (!brief.aim.isEmpty()) kept << u"Aim: "_qs + brief.aim;
    for (const BriefPoint& p : brief.points)
        kept << (p.isOpen() ? u"- [NEVER ASKED] "_qs : u"- [COVERED] "_qs) + p.text;
    sections << u"# The brief that was kept\n"_qs + kept.join(u'\n');
    const qsizetype used = BriefText::Graphemes(sections.join(u"\n\n"_qs)).count();
    const qsizetype room = std::max<qsizetype>(0, materialLimit - used - 200);
    sections << u"# What was said\n"_qs + clipMiddle(transcript, room);
    return BriefText::Graphemes(sections.join(u"\n\n"_qs)).first(materialLimit);
}

QString BriefReading::debriefInstructions(CallWho who, CallPurpose purpose) {
    QStringList blocks;
    blocks << u"You are given a conversation that has ended, the brief that was kept during it and what the person "
              u"has written about themselves. Say how it went. Answer under exactly these five headings, each on its "
              u"own line, in this order."_qs;
    if (purpose != CallPurpose::other)
        blocks << u"This was a "_qs + CallPurposes::modelWord(purpose) + u" call. Judge it on "_qs +
                      CallPurposes::debriefFocus(purpose) + u'.';
    blocks << u"SCORE\n"_qs +
                  (CallWhos::isCustomer(who)
                       ? u"A single number from 1 to 5 for how well this person ran the conversation against what it "
                         u"was for, or - instead of a number when this is not the kind of conversation that can be "
                         u"scored or you are unsure. A wrong score is worse than no score."_qs
                       : u"Write -. This call is not scored."_qs);
    blocks << u"VERDICT\nOne or two sentences on what actually happened, tied to what the call was for. Name the thing "
              u"that decided it. A decision one side handed the other (\"your call\") is settled, not deferred. No "
              u"encouragement and no summary of the agenda."_qs;
    blocks << u"WENT WELL\nUp to three lines, each naming something specific this person did that worked, or - if "
              u"there is nothing honest to put there."_qs;
    blocks << u"MISSED\nUp to three lines, each naming a question that went unasked or an answer accepted without "
              u"being tested, and what it costs them. Use the open questions in the brief where they are the real "
              u"misses. A miss is only what this person needed from the others, never their own work or plans nor a "
              u"question the others put to them. - if there are none."_qs;
    blocks << u"THEIR BUSINESS\nWhat this person's own business is, in under 80 words of plain prose: what they "
              u"sell, to whom, and how they win and deliver the work. What they wrote themselves wins wherever it "
              u"disagrees. Only facts about their business, never about the others on the call. - if the "
              u"conversation shows nothing about it."_qs;
    blocks << u"Judge the conversation, never the person. Write in the same language the conversation is in. Return "
              u"only what was asked for, with no preamble, no sign-off and no quotation marks around the whole "
              u"answer."_qs;
    return blocks.join(u"\n\n"_qs);
}

Debrief BriefReading::parseDebrief(const QString& answer, const QDateTime& now) {
    QMap<QString, QStringList> sections;
    QString current;
    for (const QString& raw : answer.split(u'\n')) {
        const QString line = raw.trimmed();
        const auto key = headingKey(line);
        if (key && debriefHeadings.contains(*key)) {
            current = *key;
            continue;
        }
        if (current.isEmpty() || line.isEmpty() || line == u"-"_qs) continue;
        const bool listed = current == u"WENT WELL"_qs || current == u"MISSED"_qs;
        sections[current] << (listed ? cleanItem(line) : line);
    }
    Debrief debrief;
    if (const auto score = leadingPositiveInteger(sections.value(u"SCORE"_qs).value(0)); score && *score <= 5)
        debrief.score = score;
    debrief.verdict = sections.value(u"VERDICT"_qs).join(u' ');
    for (const QString& item : sections.value(u"WENT WELL"_qs))
        if (!item.isEmpty()) debrief.wentWell << item;
    for (const QString& item : sections.value(u"MISSED"_qs))
        if (!item.isEmpty()) debrief.missed << item;
    debrief.business =
        BriefText::Graphemes(sections.value(u"THEIR BUSINESS"_qs).join(u' ')).first(BriefReading::businessLimit);
    debrief.writtenAt = now;
    return debrief;
}

}  // namespace corvella
