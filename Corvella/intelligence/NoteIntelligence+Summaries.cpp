#include "Corvella/intelligence/NoteIntelligence.h"
#include "Corvella/intelligence/SummaryTexts.h"
#include "Corvella/notes/NoteWords.h"

namespace corvella {

namespace {

constexpr qsizetype summaryPartLimit = 36000;
constexpr qsizetype summaryWordFloor = 25;
constexpr qsizetype instructionBudget = 4000;

}  // namespace

NoteIntelligence::Result<NoteSummary> NoteIntelligence::finishSummary(const QString& answer,
                                                                      const QList<Space>& offered) const {
    NoteSummary summary = parseSummary(answer, offered, clock_.now());
    if (looksLikeRefusal(summary.overview)) {
        qCCritical(lcNoteIntelligence, "NoteIntelligence summarise refused: the overview addressed the user");
        return std::unexpected(Failure::of(Failure::Kind::summaryRefused));
    }
    return summary;
}

QCoro::Task<NoteIntelligence::Result<NoteSummary>> NoteIntelligence::summarize(Note note, QList<Space> spaces) {
    using Kind = Failure::Kind;
    qCInfo(lcNoteIntelligence, "NoteIntelligence summarise started for note %s",
           qUtf8Printable(note.id.toString(QUuid::WithoutBraces).toUpper()));
    const QString text = note.fullText().trimmed();
    if (!hasWordsBesideLinks(text)) {
        qCCritical(lcNoteIntelligence, "NoteIntelligence summarise refused: note is empty or only a link");
        co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    }
    // Links are not counted, but they stay in what is sent.
    if (countWordsBesideLinks(text) < summaryWordFloor) {
        qCInfo(lcNoteIntelligence, "NoteIntelligence summarise skipped: note under the word floor");
        co_return std::unexpected(Failure::of(Kind::tooShortToSummarise));
    }
    const QStringList parts = splitForSummary(text, summaryPartLimit);
    auto reading = readProfile();
    const Profile profile = co_await std::move(reading);
    const QList<Space> offered =
        !note.spaceID && organisationEnabled_ && organisationEnabled_() ? spaces : QList<Space>{};

    if (parts.size() < 2) {
        const QString message = (parts.isEmpty() ? text : parts.first()).trimmed();
        const QString instruction = appendingProfileBackground(summaryInstruction(note.kind) + spaceSection(offered),
                                                               profile, instructionBudget);
        Result<NoteSummary> result = std::unexpected(Failure::of(Kind::nothingToWorkFrom));
        if (!message.isEmpty()) {
            auto sending = request(instruction, message, Purpose::summaries, true, 2048);
            const Result<QString> answer = co_await std::move(sending);
            if (answer)
                result = finishSummary(*answer, offered);
            else
                result = std::unexpected(answer.error());
        }
        if (result)
            qCInfo(lcNoteIntelligence, "NoteIntelligence summarise succeeded single-part for note %s",
                   qUtf8Printable(note.id.toString(QUuid::WithoutBraces).toUpper()));
        else
            qCCritical(lcNoteIntelligence, "NoteIntelligence summarise failed single-part: %s",
                       qUtf8Printable(result.error().caseName()));
        co_return result;
    }

    qCInfo(lcNoteIntelligence, "NoteIntelligence summarising in %ld parts", static_cast<long>(parts.size()));
    const QString partInstruction =
        appendingProfileBackground(summaryInstruction(note.kind), profile, instructionBudget);
    QStringList partSummaries;
    // One part after another: the service sees one request of this note at a time.
    for (const QString& part : parts) {
        const QString message = part.trimmed();
        if (message.isEmpty()) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
        auto sending = request(partInstruction, message, Purpose::summaries, false, 1024);
        const Result<QString> answer = co_await std::move(sending);
        if (!answer) co_return std::unexpected(answer.error());
        partSummaries.append(*answer);
    }
    const QString instruction =
        appendingProfileBackground(mergeInstruction(note.kind) + spaceSection(offered), profile, instructionBudget);
    const QString merged = partSummaries.join(QStringLiteral("\n\n---\n\n")).trimmed();
    if (merged.isEmpty()) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    auto sending = request(instruction, merged, Purpose::summaries, true, 2048);
    const Result<QString> answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(answer.error());
    co_return finishSummary(*answer, offered);
}

QCoro::Task<NoteIntelligence::Result<QString>> NoteIntelligence::title(Note note) {
    using Kind = Failure::Kind;
    const QString text = note.fullText().trimmed();
    if (!hasWordsBesideLinks(text)) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    const QString message = leadingWithin(text, TextBudget{}).trimmed();
    if (message.isEmpty()) co_return std::unexpected(Failure::of(Kind::nothingToWorkFrom));
    auto sending = request(titleInstruction(note.kind), message, Purpose::summaries, false, 60);
    const Result<QString> answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(answer.error());
    if (looksLikeRefusal(*answer)) co_return std::unexpected(Failure::of(Kind::refused));
    co_return cleanTitle(*answer, 68);
}

}  // namespace corvella
