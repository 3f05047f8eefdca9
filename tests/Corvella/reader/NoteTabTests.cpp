#include "Corvella/reader/NoteTab.h"

#include <gtest/gtest.h>

namespace corvella::testing {
namespace {

NoteTabFacts factsFromBits(int bits) {
    NoteTabFacts f;
    f.hasTranscript = bits & 1;
    f.canRetryTranscript = bits & 2;
    f.hasSummary = bits & 4;
    f.hasTodos = bits & 8;
    f.bodyIsEmpty = bits & 16;
    f.isWrittenOrBookmark = bits & 32;
    f.isWritingNote = bits & 64;
    return f;
}

TEST(NoteTabRules, EveryCombinationOfFactsKeepsTheInvariants) {
    const QList<NoteTab> all = {NoteTab::summary, NoteTab::todo, NoteTab::transcript, NoteTab::note,
                                NoteTab::creations};
    for (int bits = 0; bits < 128; ++bits) {
        SCOPED_TRACE(bits);
        const NoteTabFacts f = factsFromBits(bits);
        const QList<NoteTab> tabs = NoteTabs::tabs(f);
        EXPECT_EQ(tabs.first(), NoteTab::summary);
        EXPECT_EQ(tabs.last(), NoteTab::creations);
        // Strip order follows the declaration order.
        for (qsizetype i = 1; i < tabs.size(); ++i) EXPECT_LT(all.indexOf(tabs[i - 1]), all.indexOf(tabs[i]));
        EXPECT_EQ(tabs.contains(NoteTab::todo), f.hasTodos);
        EXPECT_EQ(tabs.contains(NoteTab::transcript), f.hasTranscript || f.canRetryTranscript);
        EXPECT_EQ(tabs.contains(NoteTab::note), !f.bodyIsEmpty || f.isWrittenOrBookmark || f.isWritingNote);
        EXPECT_TRUE(tabs.contains(NoteTabs::initial(f)));
        for (NoteTab requested : all) {
            const NoteTab shown = NoteTabs::resolved(requested, f);
            EXPECT_TRUE(tabs.contains(shown));
            if (tabs.contains(requested)) {
                EXPECT_EQ(shown, requested);
            }
        }
        if (NoteTabs::opensForWriting(f)) {
            EXPECT_EQ(NoteTabs::initial(f), NoteTab::note);
            EXPECT_TRUE(f.bodyIsEmpty);
        }
    }
}

TEST(NoteTabRules, CasesOfNotes) {
    struct Case {
        const char* name;
        NoteTabFacts facts;
        QList<NoteTab> tabs;
        NoteTab initial;
        bool writes;
    };
    NoteTabFacts none;
    NoteTabFacts emptyWritten;
    emptyWritten.bodyIsEmpty = true;
    emptyWritten.isWrittenOrBookmark = true;
    NoteTabFacts untranscribed;
    untranscribed.bodyIsEmpty = true;
    untranscribed.canRetryTranscript = true;
    NoteTabFacts stillRecording;
    stillRecording.bodyIsEmpty = true;
    NoteTabFacts meeting;
    meeting.hasTranscript = true;
    meeting.bodyIsEmpty = true;
    const QList<Case> cases = {
        {"no note", none, {NoteTab::summary, NoteTab::note, NoteTab::creations}, NoteTab::note, false},
        {"empty written note",
         emptyWritten,
         {NoteTab::summary, NoteTab::note, NoteTab::creations},
         NoteTab::note,
         true},
        {"recording never transcribed",
         untranscribed,
         {NoteTab::summary, NoteTab::transcript, NoteTab::creations},
         NoteTab::transcript,
         false},
        {"recording still being recorded",
         stillRecording,
         {NoteTab::summary, NoteTab::creations},
         NoteTab::summary,
         false},
        {"meeting without summary",
         meeting,
         {NoteTab::summary, NoteTab::transcript, NoteTab::creations},
         NoteTab::summary,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoteTabs::tabs(c.facts), c.tabs);
        EXPECT_EQ(NoteTabs::initial(c.facts), c.initial);
        EXPECT_EQ(NoteTabs::opensForWriting(c.facts), c.writes);
    }
}

TEST(NoteTabRules, AChosenTabThatGoesAwayFallsBackAndComesBack) {
    NoteTabFacts f;
    f.hasTodos = true;
    EXPECT_EQ(NoteTabs::resolved(NoteTab::todo, f), NoteTab::todo);
    f.hasTodos = false;
    EXPECT_EQ(NoteTabs::resolved(NoteTab::todo, f), NoteTab::summary);
    f.canRetryTranscript = true;
    EXPECT_EQ(NoteTabs::resolved(NoteTab::todo, f), NoteTab::transcript);
    f.hasSummary = true;
    EXPECT_EQ(NoteTabs::resolved(NoteTab::todo, f), NoteTab::summary);
    f.hasTodos = true;
    EXPECT_EQ(NoteTabs::resolved(NoteTab::todo, f), NoteTab::todo);
}

TEST(NoteTabRules, AnEmptyRecordingKeepsTheNoteTabOnlyWhileWriting) {
    NoteTabFacts f;
    f.bodyIsEmpty = true;
    EXPECT_FALSE(NoteTabs::tabs(f).contains(NoteTab::note));
    f.isWritingNote = true;
    EXPECT_TRUE(NoteTabs::tabs(f).contains(NoteTab::note));
}

}  // namespace
}  // namespace corvella::testing
