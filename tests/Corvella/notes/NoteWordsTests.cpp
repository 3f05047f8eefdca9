#include "Corvella/notes/NoteWords.h"
#include "TessalineUtils/Preferences.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvella;

namespace {

class FakeDetector : public LanguageDetecting {
public:
    QString detectLanguage(const QString& text, const QString& language) override {
        asked.append(text);
        return text.contains("Guten") ? QStringLiteral("de-DE") : language;
    }
    QStringList asked;
};

Note note(std::optional<QString> language, QStringList segments) {
    Note n;
    n.languageCode = std::move(language);
    n.createdAt = n.updatedAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    for (const QString& s : segments) n.transcript.append(NoteSegment{QUuid::createUuid(), s, 0, 1, {}});
    return n;
}

}  // namespace

TEST(NoteWords, StripLinks) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"see https://example.com/x now", "see now"},
        {"WWW.Example.com stays gone", "stays gone"},
        {"notwww.example.com kept", "notwww.example.com kept"},
        {"two\nlines\t here ", "two lines here"},
        {"ftp://x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripLinks(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(NoteWords, CountWords) {
    EXPECT_EQ(countWords(QString()), 0);
    EXPECT_EQ(countWords(QStringLiteral("... !!! ,")), 0);
    EXPECT_EQ(countWords(QStringLiteral("Hello, brave new world.")), 4);
    EXPECT_EQ(countWords(QStringLiteral("it's 42 apples")), 3);
}

// Asked without making the text without its links, the answers are those of that text.
TEST(NoteWords, WordsBesideLinksAreThoseOfTheTextWithoutThem) {
    const char* texts[] = {
        "",
        "   \n\t ",
        "see https://example.com/x now",
        "https://example.com/a,https://b www.c.org",
        "WWW.Example.com stays gone",
        "notwww.example.com kept, it's 42",
        "two\nlines\t here https://x ",
        "ftp://x",
        "a\u00a0b https://x c\u3000d",
        "\u6771\u4eac\u306b\u884c\u304d\u307e\u3059 https://x \u5927\u962a",
        "\u00e9t\u00e9 e\u0301t\u0301e https://x",
    };
    for (const char* raw : texts) {
        const QString text = QString::fromUtf8(raw);
        EXPECT_EQ(hasWordsBesideLinks(text), !stripLinks(text).isEmpty()) << raw;
        EXPECT_EQ(countWordsBesideLinks(text), countWords(stripLinks(text))) << raw;
    }
}

TEST(NoteWords, MinimalLanguageIdentifiers) {
    EXPECT_EQ(minimalLanguageIdentifier("de-DE"), QString("de"));
    EXPECT_EQ(minimalLanguageIdentifier("en"), QString("en"));
    EXPECT_EQ(minimalLanguageIdentifier("pt-BR"), QString("pt"));
    EXPECT_EQ(minimalLanguageIdentifier("pt-PT"), QString("pt-PT"));
}

TEST(NoteLanguageBackfill, RelabelsOnlyEnglishNotesWithTranscripts) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + "/prefs.ini");
    FakeDetector detector;
    QList<Note> saved;
    const QList<Note> notes{note("en", {"Guten", "Morgen"}), note("en", {}), note("fr", {"Good morning"}),
                            note("en-US", {"Guten Tag"}), note("en", {"Hello"})};
    const int count = NoteLanguageBackfill::run(
        notes, [&](const Note& n) { saved.append(n); }, detector, prefs);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].id, notes[0].id);
    EXPECT_EQ(saved[0].languageCode, QString("de"));
    EXPECT_EQ(saved[0].updatedAt, notes[0].updatedAt);
    EXPECT_EQ(detector.asked, (QStringList{"Guten Morgen", "Hello"}));
    EXPECT_TRUE(prefs.boolValue(NoteLanguageBackfill::doneKey, false));
    EXPECT_EQ(NoteLanguageBackfill::run(
                  notes, [&](const Note& n) { saved.append(n); }, detector, prefs),
              0);
    EXPECT_EQ(saved.size(), 1);

    tessaline::Preferences empty(dir.path() + "/empty.ini");
    EXPECT_EQ(NoteLanguageBackfill::run(
                  {}, [](const Note&) {}, detector, empty),
              0);
    EXPECT_TRUE(empty.boolValue(NoteLanguageBackfill::doneKey, false));
}
