#include "Corvella/reader/NoteBodyDraft.h"

#include <gtest/gtest.h>

namespace corvella::testing {
namespace {

std::optional<QString> saved(const NoteBodyDraft& draft, const QString& stored) {
    const std::optional<MergedText> body = draft.bodyToSave(stored);
    if (!body) return std::nullopt;
    return body->clean ? body->text : u"(conflict)"_qs;
}

TEST(NoteBodyDraft, AnUntouchedDraftFollowsTheStoredBodyAndSavesNothing) {
    NoteBodyDraft draft;
    draft.load(u"first"_qs);
    EXPECT_TRUE(draft.storedChanged(u"first\n\nadded elsewhere"_qs));
    EXPECT_EQ(draft.text(), u"first\n\nadded elsewhere"_qs);
    // Closing now must not write the old text back.
    EXPECT_EQ(saved(draft, u"first\n\nadded elsewhere"_qs), std::nullopt);
    // Even when the reader missed the change, an unedited draft never reverts the stored body.
    NoteBodyDraft stale;
    stale.load(u"first"_qs);
    EXPECT_EQ(saved(stale, u"changed elsewhere"_qs), std::nullopt);
}

TEST(NoteBodyDraft, WhatGetsSavedWhenEitherSideChanged) {
    struct Case {
        const char* name;
        QString base;
        QString typed;
        QString storedNow;
        std::optional<QString> saved;
    };
    const QList<Case> cases = {
        {"only the user typed", u"a"_qs, u"a b"_qs, u"a"_qs, u"a b"_qs},
        {"typed back to the original", u"a"_qs, u"a"_qs, u"a"_qs, std::nullopt},
        {"stored grew at the end meanwhile", u"a"_qs, u"A"_qs, u"a\n\nfrom the capture panel"_qs,
         u"A\n\nfrom the capture panel"_qs},
        {"stored changed mid-body meanwhile", u"one\n\ntwo\n\nthree"_qs, u"one\n\ntwo\n\nthree four"_qs,
         u"one\n\nTWO\n\nthree"_qs, u"one\n\nTWO\n\nthree four"_qs},
        // Neither side's words are dropped, and neither is doubled: the reader shows the user both.
        {"stored rewritten meanwhile", u"a"_qs, u"A"_qs, u"z"_qs, u"(conflict)"_qs},
        {"user cleared, stored rewritten", u"a b"_qs, QString(), u"a c"_qs, u"(conflict)"_qs},
        {"both made the same change", u"a"_qs, u"b"_qs, u"b"_qs, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteBodyDraft draft;
        draft.load(c.base);
        draft.setText(c.typed);
        EXPECT_EQ(saved(draft, c.storedNow), c.saved);
    }
}

TEST(NoteBodyDraft, AnEditedDraftIsMergedWithEachStoredBodyAndGrowsFromIt) {
    NoteBodyDraft draft;
    draft.load(u"a"_qs);
    draft.setText(u"a typed"_qs);
    EXPECT_TRUE(draft.storedChanged(u"a\n\nappended"_qs));
    EXPECT_EQ(draft.text(), u"a typed\n\nappended"_qs);
    EXPECT_EQ(draft.base(), u"a\n\nappended"_qs);
    // A second change merges against the first, never doubling it.
    EXPECT_TRUE(draft.storedChanged(u"a\n\nappended\n\nagain"_qs));
    EXPECT_EQ(saved(draft, u"a\n\nappended\n\nagain"_qs), u"a typed\n\nappended\n\nagain"_qs);
    // One that rewrote the typed words is not merged: the draft stays as it was.
    EXPECT_FALSE(draft.storedChanged(u"b\n\nappended\n\nagain"_qs));
    EXPECT_EQ(draft.text(), u"a typed\n\nappended\n\nagain"_qs);
    draft.saved(u"a typed\n\nappended\n\nagain"_qs);
    EXPECT_FALSE(draft.isEdited());
    EXPECT_TRUE(draft.storedChanged(u"next"_qs));
    EXPECT_EQ(draft.text(), u"next"_qs);
}

}  // namespace
}  // namespace corvella::testing
