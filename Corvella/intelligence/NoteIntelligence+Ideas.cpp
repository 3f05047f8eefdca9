#include "Corvella/intelligence/NoteIntelligence.h"
#include "Corvella/intelligence/RepurposeTexts.h"

namespace corvella {

namespace {
constexpr int ideaTokens = 1536;
constexpr qsizetype ideaCandidateLimit = 12;
}  // namespace

QCoro::Task<NoteIntelligence::Result<QList<IdeaProposal>>> NoteIntelligence::proposeIdeas(Note note, QList<Idea> kept) {
    using Kind = Failure::Kind;
    const QString reading = IdeaText::readingText(note);
    if (reading.trimmed().isEmpty()) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    const QList<Idea> candidates = IdeaText::candidateIdeas(kept, note, ideaCandidateLimit);
    auto profiling = readProfile();
    const Profile profile = co_await std::move(profiling);
    const QString instruction = appendingProfileBackground(ideaProposalInstruction(), profile, 4000);
    auto sending = request(instruction, ideaProposalInput(note, candidates), Purpose::summaries, false, ideaTokens);
    const Result<QString> answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(answer.error());
    QList<QUuid> ids;
    for (const Idea& idea : candidates) ids.append(idea.id);
    const auto proposals = parseIdeaProposals(*answer, reading, ids);
    if (!proposals) co_return std::unexpected(Failure::of(Kind::refused));
    co_return *proposals;
}

QCoro::Task<NoteIntelligence::Result<QHash<QUuid, QString>>> NoteIntelligence::nameIdeas(QList<Idea> ideas) {
    using Kind = Failure::Kind;
    if (ideas.isEmpty()) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    auto sending = request(ideaNamingInstruction(), ideaNamingInput(ideas), Purpose::summaries, false, ideaTokens);
    const Result<QString> answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(answer.error());
    QList<QUuid> sent;
    for (const Idea& idea : ideas) sent.append(idea.id);
    const auto titles = parseIdeaTitles(*answer, sent);
    if (!titles) co_return std::unexpected(Failure::of(Kind::refused));
    co_return *titles;
}

QCoro::Task<NoteIntelligence::Result<QList<QList<QUuid>>>> NoteIntelligence::groupIdeas(QList<Idea> ideas) {
    using Kind = Failure::Kind;
    const IdeaGroupingInput input = ideaGroupingInput(ideas);
    if (input.listed.size() < 2) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    auto sending = request(ideaGroupingInstruction(), input.text, Purpose::summaries, false, ideaTokens);
    const Result<QString> answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(answer.error());
    const auto groups = parseIdeaGroups(*answer, input.listed);
    if (!groups) co_return std::unexpected(Failure::of(Kind::refused));
    co_return *groups;
}

QCoro::Task<NoteIntelligence::Result<QString>> NoteIntelligence::writeFromIdea(Idea idea, RepurposeTarget target) {
    if (idea.sentence.trimmed().isEmpty()) co_return std::unexpected(Failure::of(Failure::Kind::nothingToWorkFrom));
    auto profiling = readProfile();
    const Profile profile = co_await std::move(profiling);
    const QString instruction =
        appendingProfileBackground(ideaEvidenceLead + repurposeInstruction(target), profile, 4000);
    auto sending = request(instruction, ideaEvidenceInput(idea), Purpose::summaries, repurposeIsDeep(target),
                           repurposeMaxTokens(target));
    co_return co_await std::move(sending);
}

}  // namespace corvella
