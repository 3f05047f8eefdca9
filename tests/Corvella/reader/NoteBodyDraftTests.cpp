#include "Corvella/reader/NoteBodyDraft.h"

#include <gtest/gtest.h>

namespace corvella::testing {
namespace {

TEST(NoteBodyDraft, AnUntouchedDraftFollowsTheStoredBodyAndSavesNothing) {
    NoteBodyDraft draft;
    draft.load(u"first"_qs);
    draft.storedChanged(u"first\n\nadded elsewhere"_qs);
    EXPECT_EQ(draft.text(), u"first\n\nadded elsewhere"_qs);
    // Closing now must not write the old text back.
    EXPECT_EQ(draft.bodyToSave(u"first\n\nadded elsewhere"_qs), std::nullopt);
    // Even when the reader missed the change, an unedited draft never reverts the stored body.
    NoteBodyDraft stale;
    stale.load(u"first"_qs);
    EXPECT_EQ(stale.bodyToSave(u"changed elsewhere"_qs), std::nullopt);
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
        {"stored rewritten meanwhile", u"a"_qs, u"A"_qs, u"z"_qs, u"A\n\nz"_qs},
        {"user cleared, stored rewritten", u"a"_qs, QString(), u"z"_qs, u"z"_qs},
        {"both made the same change", u"a"_qs, u"b"_qs, u"b"_qs, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteBodyDraft draft;
        draft.load(c.base);
        draft.setText(c.typed);
        EXPECT_EQ(draft.bodyToSave(c.storedNow), c.saved);
    }
}

TEST(NoteBodyDraft, AnEditedDraftKeepsItsTextWhenTheStoredBodyChanges) {
    NoteBodyDraft draft;
    draft.load(u"a"_qs);
    draft.setText(u"a typed"_qs);
    draft.storedChanged(u"a\n\nappended"_qs);
    EXPECT_EQ(draft.text(), u"a typed"_qs);
    EXPECT_EQ(draft.bodyToSave(u"a\n\nappended"_qs), u"a typed\n\nappended"_qs);
    draft.saved(u"a typed\n\nappended"_qs);
    EXPECT_FALSE(draft.isEdited());
    draft.storedChanged(u"next"_qs);
    EXPECT_EQ(draft.text(), u"next"_qs);
}

}  // namespace
}  // namespace corvella::testing
