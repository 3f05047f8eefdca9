#include "Corvella/brief/BriefDirector.h"

#include "Corvella/brief/CallSignals.h"
#include "Corvella/library/NotesLibrary.h"

#include <algorithm>

namespace corvella::brief {

QList<Note> BriefDirector::earlierCalls(const QStringList& externalDomains, const QList<Note>& notes,
                                        const std::optional<QUuid>& meetingNote) {
    if (externalDomains.isEmpty()) return {};
    QList<Note> candidates;
    for (const Note& note : notes)
        if (note.id != meetingNote && note.brief) candidates << note;
    QSet<QUuid> spaces;
    QSet<QUuid> matched;
    for (const Note& note : candidates) {
        const QStringList domains = note.brief->value(u"domains"_qs).toVariant().toStringList();
        if (std::none_of(externalDomains.begin(), externalDomains.end(),
                         [&](const QString& d) { return domains.contains(d); }))
            continue;
        matched.insert(note.id);
        if (note.spaceID) spaces.insert(*note.spaceID);
    }
    QList<Note> out;
    for (const Note& note : candidates)
        if (matched.contains(note.id) || (note.spaceID && spaces.contains(*note.spaceID))) out << note;
    std::stable_sort(out.begin(), out.end(), [](const Note& a, const Note& b) { return a.createdAt < b.createdAt; });
    return out;
}

void BriefDirector::prepareKind() {
    BriefRecorder* r = recorder();
    if (!r) return;
    const std::optional<QUuid> noteID = r->noteID();
    CallSignals facts;
    if (noteID && deps_.library)
        if (const auto note = deps_.library->lookupNote(*noteID)) facts.title = note->title;
    if (deps_.clientDomains) facts.clientDomains = deps_.clientDomains();
    facts.remembered = memory_.load().rememberedKind(r->memoryKeys());
    facts.domains = r->attendeeDomains();
    facts.ownDomain = r->ownDomain();
    facts.participantCount = r->participantCount();
    const QStringList outside = facts.externalDomains();
    const QList<Note> earlier = deps_.library ? earlierCalls(outside, deps_.library->notes(), noteID) : QList<Note>{};
    for (const Note& note : earlier)
        if (const auto brief = MeetingBrief::read(note.brief, clock().now())) facts.history << brief->kind;
    MeetingBrief brief = brief_;
    brief.domains = outside;
    guessedKind_ = facts.guessKind();
    if (guessedKind_) brief.kind = *guessedKind_;
    assign(brief_, brief);
    if (facts.remembered && facts.remembered->who != CallWho::other &&
        facts.remembered->purpose != CallPurpose::other) {
        assign(kindState_, KindState::chosen);
        settledKind_ = brief_.kind;
    }
    if (!earlier.isEmpty()) previousCall_ = BriefReading::lastCallSummary(earlier.last());
}

void BriefDirector::chooseKind(std::optional<CallWho> who, std::optional<CallPurpose> purpose) {
    const CallKind chosen{who.value_or(brief_.kind.who), purpose.value_or(brief_.kind.purpose), {}};
    if (brief_.kind != chosen) userChangedKind_ = true;
    MeetingBrief brief = brief_;
    brief.kind = chosen;
    brief.updatedAt = clock().now();
    assign(brief_, brief);
    settledKind_ = chosen;
    assign(kindState_, KindState::chosen);
    BriefRecorder* r = recorder();
    if (!r) return;
    const QStringList keys = r->memoryKeys();
    if (keys.isEmpty()) return;
    CallMemory memory = memory_.load();
    memory.remember(chosen.who, chosen.purpose, keys);
    memory_.save(memory);
}

}  // namespace corvella::brief
