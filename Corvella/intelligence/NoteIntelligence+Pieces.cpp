#include "Corvella/intelligence/NoteIntelligence.h"
#include "Corvella/intelligence/RepurposeTexts.h"
#include "Corvella/intelligence/SummaryTexts.h"
#include "Corvella/notes/NoteSource.h"

namespace corvella {

namespace {

bool piecesFitBudget(const QString& text, TextBudget budget) {
    return text.size() <= budget.units && graphemeCount(text) <= budget.characters;
}

}  // namespace

QCoro::Task<NoteIntelligence::Result<QString>> NoteIntelligence::repurpose(Note note, RepurposeTarget target) {
    using Kind = Failure::Kind;
    const TextBudget budget;
    const QString full = note.fullText().trimmed();
    if (full.isEmpty()) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    QString source = noteContext(note);
    // A long note with a summary falls back to the summary once even its context is too long.
    if (!piecesFitBudget(full, budget) && note.summary && !piecesFitBudget(source, budget))
        source = QStringLiteral("# ") + note.title + QStringLiteral("\n\n") + note.summary->plainText();
    auto reading = readProfile();
    const Profile profile = co_await std::move(reading);
    const QString instruction = appendingProfileBackground(repurposeInstruction(target), profile, 4000);
    const QString message = leadingWithin(source, budget).trimmed();
    if (message.isEmpty()) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    auto sending =
        request(instruction, message, Purpose::summaries, repurposeIsDeep(target), repurposeMaxTokens(target));
    co_return co_await std::move(sending);
}

}  // namespace corvella
