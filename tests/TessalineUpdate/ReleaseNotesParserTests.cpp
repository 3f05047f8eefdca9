#include "TessalineUpdate/ReleaseNotesParser.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {
using Items = QList<ReleaseNoteItem>;
ReleaseNoteItem item(const char* text, std::optional<QString> tag = std::nullopt) {
    return {text, tag};
}
}  // namespace

TEST(ReleaseNotes, ExamplesFromTheNotesFormat) {
    struct Case {
        const char* name;
        QString text;
        ParsedReleaseNotes expected;
    };
    const Case cases[] = {
        {"sections",
         "## Features\n- Faster start-up [new]\n* Quieter fans",
         {.features = Items{item("Faster start-up", "new"), item("Quieter fans")}}},
        {"highlights",
         "Thanks for updating!\n\n- Fixed a crash on wake [fix]",
         {.highlights = Items{item("Thanks for updating!"), item("Fixed a crash on wake", "fix")}}},
        {"important is free text",
         "Intro\n## important\n\n  Back up your notes first.\n\n- Then restart.\n",
         {.important = QString("Back up your notes first.\n\n- Then restart.")}},
        {"only the last bracket is the tag",
         "## Fixes\n- Sync [a] fix [beta]\n- [beta]",
         {.fixes = Items{item("Sync [a] fix", "beta"), item("[beta]")}}},
        {"empty tag is present", "Update [ ]", {.highlights = Items{item("Update", "")}}},
        {"tags take the first bracket after any earlier close",
         "## Fixes\n- a [b [c]\n- [a] [b]\n- x[y]  \n- [] z\n- a [b] c",
         {.fixes = Items{item("a", "b [c"), item("[a]", "b"), item("x", "y"), item("[] z"), item("a [b] c")}}},
        {"heading with blanks and any case", "   ## FIXES  \r\n- one", {.fixes = Items{item("one")}}},
        {"fixes only blank falls back to highlights", "Hello\n## Fixes\n\n  \n", {.highlights = Items{item("Hello")}}},
        {"fixes only hash lines falls back",
         "Hello\n## Fixes\n# note\n### Fixes",
         {.highlights = Items{item("Hello")}}},
        {"not headings", "## Fixes\n##Fixes\n### Fixes\n## Fixes:\n- real", {.fixes = Items{item("real")}}},
        {"later heading wins", "## Fixes\n- a\n## Fixes\n- b", {.fixes = Items{item("b")}}},
        {"later blank heading changes nothing", "## Fixes\n- a\n## Fixes\n\n", {.fixes = Items{item("a")}}},
        {"bare dash", "## Features\n-", {.features = Items{item("-")}}},
        {"second space kept without tag", "## Features\n-  text", {.features = Items{item(" text")}}},
        {"second space trimmed with tag", "## Features\n-  text [t]", {.features = Items{item("text", "t")}}},
        {"unicode line separators",
         QString("## Fixes") + QChar(0x2028) + "- a" + QChar(0x85) + "- b",
         {.fixes = Items{item("a"), item("b")}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReleaseNotesParser::parse(c.text), c.expected) << c.name;
}

TEST(ReleaseNotes, EmptyInputsAndKeptInnerBlankLines) {
    EXPECT_TRUE(ReleaseNotesParser::parse("").isEmpty());
    EXPECT_TRUE(ReleaseNotesParser::parse("\n \n\t\n").isEmpty());
    EXPECT_FALSE(ParsedReleaseNotes{.fixes = Items{}}.isEmpty());
    const auto notes = ReleaseNotesParser::parse("## Important\n\na\n\n##Fixes\nb\n\n\n## Features\n- x");
    EXPECT_EQ(notes.important, QString("a\n\n##Fixes\nb"));
    EXPECT_EQ(notes.features, (Items{item("x")}));
}
