#include "Corvella/brief/BriefReading.h"

#include "Corvella/brief/BriefText.h"

#include <QCoreApplication>
#include <QMap>
#include <QTimeZone>

namespace corvella {

namespace {
const QStringList& readingHeadings() {
    static const QStringList headings{u"WHO"_qs, u"PURPOSE"_qs, u"LABEL"_qs, u"CONFIDENCE"_qs,
                                      u"AIM"_qs, u"COVERED"_qs, u"ASK"_qs,   u"LIVE"_qs};
    return headings;
}

QString trimSpacesAndTabs(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    return text.mid(begin, end - begin);
}

QString firstGraphemes(const QString& text, qsizetype n) {
    return BriefText::Graphemes(text).first(n);
}

QString liveSlotLine(LiveLine::Slot slot) {
    switch (slot) {
        case LiveLine::Slot::answer:
            return u"ANSWER: they just asked this person something still unanswered. Half sure is enough: "
                   u"`ANSWER | ` and a reply under 12 words."_qs;
        case LiveLine::Slot::term:
            return u"TERM: a name, product or term in the last 15 words this person may not know: `TERM | ` then "
                   u"term: meaning, under 90 characters."_qs;
        case LiveLine::Slot::followUps:
            return u"FOLLOWUP: the last lines are a story with no question. Up to 3 lines of `FOLLOWUP | ` and a "
                   u"question under 70 characters."_qs;
    }
    return {};
}
}  // namespace

std::optional<qint64> leadingPositiveInteger(const QString& text) {
    qsizetype n = 0;
    while (n < text.size() && text[n] >= u'0' && text[n] <= u'9') ++n;
    if (n == 0) return std::nullopt;
    bool ok = false;
    const qint64 value = text.left(n).toLongLong(&ok);
    if (!ok || value == 0) return std::nullopt;
    return value;
}

std::optional<QString> BriefReading::headingKey(const QString& line) {
    QString key = line;
    key.remove(u'*').remove(u'#').remove(u':');
    key = trimSpacesAndTabs(key).toUpper();
    if (key.isEmpty()) return std::nullopt;
    return key;
}

QString BriefReading::cleanItem(const QString& line) {
    QString s = line;
    for (const char16_t* bullet : {u"- ", u"* ", u"• ", u"– "})
        if (s.startsWith(QStringView(bullet))) {
            s = s.mid(2);
            break;
        }
    const qsizetype dot = s.indexOf(u'.');
    if (dot == 1 || dot == 2) {
        const QStringView number = QStringView(s).left(dot);
        if (std::all_of(number.begin(), number.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            s = s.mid(dot + 1);
    }
    s = trimSpacesAndTabs(s);
    if (s.toUpper().startsWith(u"[OPEN]"_qs)) s = trimSpacesAndTabs(s.mid(6));
    if (s.toUpper().startsWith(u"[COVERED]"_qs)) s = trimSpacesAndTabs(s.mid(9));
    if (s.size() > 1 && s.startsWith(u'"') && s.endsWith(u'"')) s = s.mid(1, s.size() - 2);
    return trimSpacesAndTabs(s);
}

std::optional<BriefTick> BriefReading::parseTick(const QString& line) {
    const auto number = leadingPositiveInteger(line);
    if (!number) return std::nullopt;
    qsizetype at = 0;
    while (at < line.size() && line[at] >= u'0' && line[at] <= u'9') ++at;
    while (at < line.size() && QStringView(u" .:|)-").contains(line[at])) ++at;
    QString rest = line.mid(at).trimmed();
    const auto opens = [](QChar c) { return c == u'"' || c == u'\u201C' || c == u'\''; };
    const auto closes = [](QChar c) { return c == u'"' || c == u'\u201D' || c == u'\''; };
    if (rest.size() > 1 && opens(rest.front()) && closes(rest.back())) rest = rest.mid(1, rest.size() - 2);
    if (rest.isEmpty()) return std::nullopt;
    return BriefTick{*number, rest};
}

std::optional<LiveLine> BriefReading::parseLiveLine(const QStringList& lines, const LiveLine::Slots& offered) {
    QMap<LiveLine::Slot, QStringList> bySlot;
    for (const QString& line : lines) {
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0) continue;
        QString key;
        for (const QChar c : line.left(bar).toUpper())
            if (c.isLetter()) key += c;
        const auto slot = LiveLine::slotFromRaw(key);
        if (!slot || !offered.contains(*slot)) continue;
        const QString text = BriefPoint::clipped(cleanItem(line.mid(bar + 1)));
        if (!text.isEmpty()) bySlot[*slot] << text;
    }
    for (LiveLine::Slot slot : LiveLine::askedSlots()) {
        const QStringList found = bySlot.value(slot);
        if (found.isEmpty()) continue;
        return LiveLine{slot, found.mid(0, slot == LiveLine::Slot::followUps ? 3 : 1)};
    }
    return std::nullopt;
}

QString BriefReading::transcriptWindow(const QString& transcript, qsizetype readLength, qsizetype window) {
    const BriefText::Graphemes chars(transcript);
    const qsizetype n = chars.count();
    const qsizetype start = std::max<qsizetype>(0, n - window);
    const qsizetype seen = std::min(std::max(readLength, start), n);
    const QString older = chars.slice(start, seen);
    const QString newer = chars.slice(seen, n);
    if (older.trimmed().isEmpty()) return newer;
    return older + u"\n\n[new since you last looked]\n"_qs + newer;
}

QString BriefReading::readingMaterial(const MaterialInput& in) {
    QStringList sections;
    const QString self = in.profile.selfDescriptionSection();
    if (!self.isEmpty() && CallWhos::isCustomer(in.brief.kind.who)) sections << self;
    if (!in.coachContext.isEmpty()) sections << in.coachContext;

    QStringList conversation{u"Running for: %1 minutes"_qs.arg(qint64(in.elapsed / 60))};
    const QString title = in.noteTitle.trimmed();
    if (!title.isEmpty() && title != QCoreApplication::translate("NoteKind", "Meeting"))
        conversation << u"What it is called: "_qs + title;
    if (in.peopleOnCall > 1) conversation << u"People on the call: %1"_qs.arg(in.peopleOnCall);
    sections << u"# This conversation\n"_qs + conversation.join(u'\n');

    const QString lastCall = in.lastCall.trimmed();
    if (!lastCall.isEmpty()) sections << u"# The last call with them\n"_qs + firstGraphemes(lastCall, lastCallLimit);

    const QString kindLine = in.brief.kind.promptLine();
    const QString settled = u" (settled, do not change it)"_qs;
    if (in.brief.hasContent()) {
        QStringList lines{kindLine + (in.kindSettled ? settled : QString())};
        if (!in.brief.aim.isEmpty()) lines << u"Aim: "_qs + in.brief.aim;
        for (qsizetype i = 0; i < in.brief.points.size(); ++i) {
            const BriefPoint& p = in.brief.points[i];
            lines << u"%1. [%2] %3"_qs.arg(i + 1).arg(p.isOpen() ? u"OPEN"_qs : u"COVERED"_qs, p.text);
        }
        sections << u"# The brief so far\n"_qs + lines.join(u'\n');
    } else if (in.kindSettled) {
        sections << u"# The brief so far\nNothing yet. "_qs + kindLine + settled;
    } else if (in.brief.kind.isUnsure()) {
        sections << u"# The brief so far\nNothing yet. This is the first reading."_qs;
    } else {
        sections << u"# The brief so far\nNothing yet. The calendar suggests: "_qs + kindLine +
                        u" Confirm it or correct it."_qs;
    }
    if (!in.brief.kind.isUnsure())
        sections << u"# What this call has to establish\n"_qs + in.brief.kind.mustEstablish();
    sections << (in.readLength == 0 ? u"# What has been said so far"_qs : u"# The last few minutes"_qs) + u'\n' +
                    transcriptWindow(in.transcript, in.readLength, windowLimit);
    return firstGraphemes(sections.join(u"\n\n"_qs), materialLimit);
}

QString BriefReading::readingInstructions(const LiveLine::Slots& offered) {
    QStringList blocks;
    blocks << u"You follow a call for one person and keep their brief: you get the brief so far, what the call "
              u"must establish and the last minutes, the unseen part marked [new since you last looked]. Answer "
              u"under these eight headings in order. Write each heading word on its own line, its full answer below "
              u"it. - means none, never unchanged."_qs;

    QStringList who{u"WHO"_qs, u"The other side, one word:"_qs};
    for (CallWho w : allCallWhos) who << CallWhos::modelWord(w) + u": "_qs + CallWhos::description(w);
    who << u"Write OTHER until the call shows its reason and whether this person works with them or for them. If "
           u"this person advises, trains or builds for them, it is CLIENT, or PROSPECT before work is agreed, never "
           u"TEAM. Keep the calendar's unless the call says otherwise."_qs;
    blocks << who.join(u'\n');

    QStringList purpose{u"PURPOSE"_qs, u"What the call is for, one word:"_qs};
    for (CallPurpose p : allCallPurposes) purpose << CallPurposes::modelWord(p) + u": "_qs + CallPurposes::hint(p);
    purpose << u"Same rules as WHO. A friend or candidate is OTHER."_qs;
    blocks << purpose.join(u'\n');

    blocks << u"LABEL\nUp to four plain words naming the call, like Condo board vote, or - when WHO and PURPOSE say "
              u"it."_qs;
    blocks << u"CONFIDENCE\nHIGH when who and what for are said, MEDIUM when one is a guess, else LOW."_qs;
    blocks << u"AIM\nThe whole call's aim in their terms, under 90 characters, no full stop: never the topic of the "
              u"moment, never two topics. Keep the brief's aim word for word unless the call shows it wrong."_qs;
    blocks << u"COVERED\nBrief questions answered out loud, one per line: the number, |, then the exact words that "
              u"answered it. Dodged or implied is not covered. - if none."_qs;
    blocks << u"ASK\nThe open list now, at most 8 questions, most useful first. It replaces the OPEN ones: copy one "
              u"word for word to keep it, never list a COVERED one.\n"
              u"Drop any already answered anywhere shown, by anyone, even before it went up, or handed over "
              u"(\"your call\").\n"
              u"Never echo a statement or plan back as a question.\n"
              u"Lines carry no names, so say who asks whom.\n"
              u"Ask only what the other side knows and this person cannot, never a question put to this person.\n"
              u"Ask what a topic on the table still lacks (a cause, number, owner, date, decision or priority), "
              u"using this call's names, tools and numbers.\n"
              u"Two sharp questions beat six padded, none alike.\n"
              u"What the call must establish fills gaps only.\n"
              u"Budget, price, signing or decision maker only on a PROSPECT, PROPOSE or DECIDE call or once they "
              u"raise it.\n"
              u"None once the call closes (thanks, goodbyes, booking the next call).\n"
              u"Each under 70 characters, said out loud, no numbering or full stop."_qs;

    QStringList live{u"LIVE"_qs,
                     u"What the card says now, usually -. Write only the first that applies, as the "
                     u"slot, `|`, then the text:"_qs};
    for (LiveLine::Slot slot : LiveLine::askedSlots())
        if (offered.contains(slot)) live << liveSlotLine(slot);
    live << u"- when none applies. Never fill the space or repeat what was answered."_qs;
    blocks << live.join(u'\n');

    blocks << u"Outside LIVE, no lines to say and no advice on behaviour. Write in the call's main language. Return "
              u"only what was asked for, with no preamble, no sign-off and no quotation marks around the whole "
              u"answer."_qs;
    return blocks.join(u"\n\n"_qs);
}

BriefReading BriefReading::parse(const QString& answer, const LiveLine::Slots& offered) {
    QMap<QString, QStringList> sections;
    QString current;
    bool anyHeading = false;
    for (const QString& raw : answer.split(u'\n')) {
        const QString line = trimSpacesAndTabs(raw);
        const auto key = headingKey(line);
        if (key && readingHeadings().contains(*key)) {
            current = *key;
            anyHeading = true;
            continue;
        }
        if (current.isEmpty() || line.isEmpty() || line == u"-"_qs) continue;
        sections[current] << line;
    }
    BriefReading reading;
    if (!anyHeading) return reading;
    const auto first = [&](const QString& section) { return sections.value(section).value(0); };
    reading.kind.who = CallWhos::fromModelWord(first(u"WHO"_qs));
    reading.kind.purpose = CallPurposes::fromModelWord(first(u"PURPOSE"_qs));
    reading.kind.label = CallKind::cleanLabel(cleanItem(first(u"LABEL"_qs)));
    const QString confidence = first(u"CONFIDENCE"_qs).toLower();
    reading.confidence = confidence == u"high"_qs     ? Confidence::high
                         : confidence == u"medium"_qs ? Confidence::medium
                                                      : Confidence::low;
    const QStringList aims = sections.value(u"AIM"_qs);
    if (!aims.isEmpty()) reading.aim = BriefPoint::clipped(cleanItem(aims.first()));
    for (const QString& line : sections.value(u"COVERED"_qs))
        if (auto tick = parseTick(line)) reading.covered << *tick;
    for (const QString& line : sections.value(u"ASK"_qs)) {
        const QString item = cleanItem(line);
        if (!item.isEmpty() && reading.questions.size() < questionLimit) reading.questions << item;
    }
    QStringList live;
    for (const QString& line : sections.value(u"LIVE"_qs)) live << cleanItem(line);
    reading.live = parseLiveLine(live, offered);
    return reading;
}

QString BriefReading::lastCallSummary(const Note& note) {
    QStringList lines{u"Date: "_qs + note.createdAt.toUTC().date().toString(Qt::ISODate)};
    const auto brief = MeetingBrief::read(note.brief, note.createdAt);
    if (brief) {
        lines << brief->kind.promptLine();
        if (!brief->aim.isEmpty()) lines << u"Aim: "_qs + brief->aim;
    }
    if (note.summary && !note.summary->overview.isEmpty()) lines << u"Summary: "_qs + note.summary->overview;
    if (brief && !brief->openPoints().isEmpty()) {
        lines << u"Never asked:"_qs;
        for (const BriefPoint& p : brief->openPoints()) lines << u"- "_qs + p.text;
    }
    if (note.summary && !note.summary->actions.isEmpty()) {
        lines << u"Action items:"_qs;
        for (const QString& action : note.summary->actions) lines << u"- "_qs + action;
    }
    if (lines.size() == 1) return {};
    return firstGraphemes(lines.join(u'\n'), lastCallLimit);
}

}  // namespace corvella
