#include "Corvella/intelligence/AskContext.h"
#include "Corvella/intelligence/NoteIntelligence.h"
#include "Corvella/intelligence/RepurposeTexts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using Failure = NoteIntelligence::Failure;
using Kind = Failure::Kind;
using testsupport::await;

namespace {

// Keeps what was sent and answers at once.
struct PieceService {
    QString prompt, message;
    bool deep = false;
    int maxTokens = 0;
    int calls = 0;
    NoteIntelligence::Generate generate() {
        return [this](QString p, QString m, bool d, NoteIntelligence::Purpose, int tokens,
                      tessaline::CancellationToken) -> QCoro::Task<QString> {
            prompt = p;
            message = m;
            deep = d;
            maxTokens = tokens;
            ++calls;
            co_return QStringLiteral("  The piece.  ");
        };
    }
};

Note pieceNote(const QString& body) {
    Note n;
    n.title = QStringLiteral("Launch");
    n.body = body;
    n.createdAt = n.updatedAt = QDateTime(QDate(2026, 2, 2), QTime(10, 0), Qt::UTC);
    return n;
}

}  // namespace

TEST(RepurposeKinds, ModelDepthTokensAndStoredNames) {
    struct Case {
        RepurposeTarget target;
        bool deep;
        int tokens;
    };
    const Case cases[] = {{RepurposeTarget::summaryEmail, false, 2048}, {RepurposeTarget::socialPost, false, 1024},
                          {RepurposeTarget::thread, true, 1024},        {RepurposeTarget::linkedInPost, true, 2048},
                          {RepurposeTarget::newsletter, true, 3072},    {RepurposeTarget::articleOutline, true, 3072},
                          {RepurposeTarget::article, true, 8192}};
    for (const Case& c : cases) {
        EXPECT_EQ(repurposeIsDeep(c.target), c.deep) << toString(c.target).toStdString();
        EXPECT_EQ(repurposeMaxTokens(c.target), c.tokens) << toString(c.target).toStdString();
        EXPECT_FALSE(repurposeTitle(c.target).isEmpty());
    }
    EXPECT_EQ(repurposeIdeaTargets().size(), 6);
    EXPECT_EQ(repurposeIdeaTargets().first(), RepurposeTarget::socialPost);
    EXPECT_EQ(repurposeTargetFromString(QStringLiteral("linkedInPost")), RepurposeTarget::linkedInPost);
    EXPECT_FALSE(repurposeTargetFromString(QStringLiteral("LinkedInPost")));
    EXPECT_EQ(repurposeInstruction(RepurposeTarget::summaryEmail),
              QStringLiteral("Write a short follow-up email covering what was decided and what each person agreed to "
                             "do. Start with a one-line subject on its own first line. Keep it under 200 words. Work "
                             "only from what the notes say. Do not invent facts, names, numbers or outcomes that are "
                             "not in them. If the notes do not support a claim, leave it out. Return only what was "
                             "asked for, with no preamble, no sign-off and no quotation marks around the whole "
                             "answer."));
}

TEST(Repurpose, ChoosesTheNoteContextOrItsSummaryWithinTheBudget) {
    tessaline::ManualClock clock;
    PieceService service;
    NoteIntelligence ni(service.generate(), {}, clock, {});

    EXPECT_EQ(await(ni.repurpose(pieceNote(QStringLiteral("  \n ")), RepurposeTarget::article)).error(),
              Failure::of(Kind::nothingToWorkFrom));
    EXPECT_EQ(service.calls, 0);

    // Exactly the budget: the headings push the context past it, and the message is its start.
    const Note exact = pieceNote(QString(36000, u'a'));
    EXPECT_EQ(await(ni.repurpose(exact, RepurposeTarget::socialPost)), QStringLiteral("The piece."));
    EXPECT_EQ(service.message, noteContext(exact).left(36000));
    EXPECT_FALSE(service.deep);
    EXPECT_EQ(service.maxTokens, 1024);
    EXPECT_EQ(service.prompt, repurposeInstruction(RepurposeTarget::socialPost));

    Note longer = pieceNote(QString(36001, u'b'));
    (void)await(ni.repurpose(longer, RepurposeTarget::article));
    EXPECT_EQ(service.message, noteContext(longer).left(36000));
    EXPECT_TRUE(service.deep);
    EXPECT_EQ(service.maxTokens, 8192);

    longer.summary = NoteSummary{std::nullopt, QStringLiteral("Shipped."), {QStringLiteral("On time")}, {}, {}, {}};
    (void)await(ni.repurpose(longer, RepurposeTarget::thread));
    EXPECT_EQ(service.message, QStringLiteral("# Launch\n\nShipped.\n- On time"));
}
