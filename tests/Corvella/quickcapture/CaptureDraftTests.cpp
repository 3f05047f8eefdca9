#include "Corvella/quickcapture/CaptureDraft.h"
#include "Corvella/quickcapture/CaptureTitles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace corvella {
namespace {

using Route = CaptureDraft::Route;
const QDateTime now(QDate(2026, 3, 5), QTime(14, 7), Qt::UTC);

NoteSource sourceOf(NoteSourceKind kind, std::optional<QString> url = std::nullopt) {
    NoteSource s;
    s.kind = kind;
    s.url = url;
    s.capturedAt = now;
    return s;
}

TEST(CaptureDraftLinks, FirstLineRule) {
    const struct {
        const char* text;
        std::optional<const char*> link;
        const char* body;
    } cases[] = {
        {"https://example.com/a/b", "https://example.com/a/b", ""},
        {"www.example.com/path", "https://www.example.com/path", ""},
        {"HTTPS://Example.com/x", "https://example.com/x", ""},
        {"  https://example.com  \n\n  some words here  \n", "https://example.com", "some words here"},
        {"https://example.com more", std::nullopt, "https://example.com more"},
        {"see https://example.com", std::nullopt, "see https://example.com"},
        {"mailto:someone@example.com", std::nullopt, "mailto:someone@example.com"},
        {"someone@example.com", std::nullopt, "someone@example.com"},
        {"https://example.com\r\nnext", std::nullopt, "https://example.com\r\nnext"},
        {"ftp://example.com/f", std::nullopt, "ftp://example.com/f"},
        {"/usr/share/doc", std::nullopt, "/usr/share/doc"},
        {"just-a-word", std::nullopt, "just-a-word"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const CaptureDraft draft{.text = QString::fromUtf8(c.text)};
        const auto link = draft.linkURL();
        ASSERT_EQ(link.has_value(), c.link.has_value()) << c.text;
        if (link) {
            EXPECT_EQ(link->toString(), QString::fromUtf8(*c.link)) << c.text;
        }
        EXPECT_EQ(draft.bodyText(), QString::fromUtf8(c.body)) << c.text;
    }
}

TEST(CaptureDraftLinks, EmptinessAndSummary) {
    EXPECT_TRUE(CaptureDraft{}.isEmpty());
    EXPECT_TRUE(CaptureDraft{.text = QStringLiteral("  \n \n")}.isEmpty());
    EXPECT_FALSE(CaptureDraft{.hasRecording = true}.isEmpty());
    const CaptureDraft draft{.text = QStringLiteral("https://www.news.example/a"),
                             .files = {QStringLiteral("/t/a.pdf")},
                             .screenRecordings = {QStringLiteral("/t/r.mov")}};
    EXPECT_EQ(draft.kind(), (CaptureDraft::Kind{QStringLiteral("news.example"), true, 1, 1, false}));
}

TEST(CaptureDraftRoutes, WhatASavedDraftBecomes) {
    const QString pdf = QStringLiteral("/t/b.pdf"), mp3 = QStringLiteral("/t/a.mp3"), png = QStringLiteral("/t/x.png"),
                  jpg = QStringLiteral("/t/y.jpg"), txt = QStringLiteral("/t/z.txt"), rec = QStringLiteral("/t/r.mov");
    const struct {
        const char* what;
        CaptureDraft draft;
        QList<Route> routes;
    } cases[] = {
        {"link only",
         {.text = QStringLiteral("https://www.example.com/a")},
         {{Route::Case::note,
           QStringLiteral("example.com"),
           {},
           sourceOf(NoteSourceKind::browser, QStringLiteral("https://www.example.com/a")),
           {}}}},
        {"media and a document",
         {.files = {mp3, pdf}},
         {{Route::Case::transcribe, {}, {}, std::nullopt, {mp3}},
          {Route::Case::note, QStringLiteral("b"), {}, sourceOf(NoteSourceKind::file), {pdf}}}},
        {"media and text",
         {.text = QStringLiteral(" words "), .files = {QStringLiteral("/t/a.m4a")}},
         {{Route::Case::transcribe, {}, {}, std::nullopt, {QStringLiteral("/t/a.m4a")}},
          {Route::Case::note, {}, QStringLiteral("words"), sourceOf(NoteSourceKind::memo), {}}}},
        {"a movie alone",
         {.files = {QStringLiteral("/t/a.MOV")}},
         {{Route::Case::transcribe, {}, {}, std::nullopt, {QStringLiteral("/t/a.MOV")}}}},
        {"photos",
         {.files = {png, jpg}},
         {{Route::Case::note, QStringLiteral("2 photos"), {}, sourceOf(NoteSourceKind::image), {png, jpg}}}},
        {"photo and text file",
         {.files = {png, txt}},
         {{Route::Case::note, QStringLiteral("2 files"), {}, sourceOf(NoteSourceKind::file), {png, txt}}}},
        {"screen recording",
         {.screenRecordings = {rec}},
         {{Route::Case::note, QStringLiteral("r"), {}, sourceOf(NoteSourceKind::file), {rec}}}},
        {"link, file and recording",
         {.text = QStringLiteral("https://example.com/p"), .files = {pdf}, .screenRecordings = {rec}},
         {{Route::Case::note,
           QStringLiteral("example.com"),
           {},
           sourceOf(NoteSourceKind::browser, QStringLiteral("https://example.com/p")),
           {pdf, rec}}}},
        {"voice memo takes everything",
         {.text = QStringLiteral("https://example.com/p\n"), .files = {mp3, png}, .hasRecording = true},
         {{Route::Case::recording, {}, QStringLiteral("https://example.com/p"), std::nullopt, {mp3, png}}}},
        {"nothing", {.text = QStringLiteral("   ")}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.draft.routes(now, &CaptureDraft::isTranscribable), c.routes) << c.what;
}

TEST(CaptureTitles, NamesPeopleChoseAndNamesDevicesMade) {
    const struct {
        QStringList files;
        const char* body;
        const char* title;
    } cases[] = {
        {{QStringLiteral("/t/Quarterly plan.pdf")}, "body", "Quarterly plan"},
        {{QStringLiteral("/t/  notes .txt")}, "", "notes"},
        {{QStringLiteral("/t/IMG_4711.JPG")}, "", "Photo"},
        {{QStringLiteral("/t/IMG_4711.JPG")}, "text", ""},
        {{QStringLiteral("/t/untitled (3).pdf")}, "", "PDF"},
        {{QStringLiteral("/t/download.zip")}, "", "File"},
        {{QStringLiteral("/t/scan 6f9619ff-8b86-d011-b42d-00c04fc964ff.png")}, "", "Photo"},
        {{QStringLiteral("/t/a1b2c3d4e5f6a7b.png")}, "", "a1b2c3d4e5f6a7b"},
        {{QStringLiteral("/t/Screenshot 2026-03-05 at 14.07.09.png")}, "", "Screenshot"},
        {{QStringLiteral("/t/Screenshot 2026-03-05 at 14.07.09.png")}, "body", ""},
        {{QStringLiteral("/t/Screen Recording 2026-03-05 at 14.07.09.mov")},
         "",
         "Screen Recording 2026-03-05 at 14.07.09"},
        {{QStringLiteral("/t/a.png"), QStringLiteral("/t/b.jpg"), QStringLiteral("/t/c.gif")}, "", "3 photos"},
        {{QStringLiteral("/t/a.png"), QStringLiteral("/t/b.jpg"), QStringLiteral("/t/c.pdf")}, "", "3 files"},
        {{QStringLiteral("/t/untitled")}, "", "File"},
        {{QStringLiteral("/t/report.final.pdf")}, "", "report.final"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captureTitle(c.files, QString::fromUtf8(c.body)), QString::fromUtf8(c.title))
            << c.files.join(u',').toStdString();

    for (const char* name : {"PXL_20240101_123456789", "DSC01234 (2)", "P1010001", "20240101_123456", "IMG_E1234",
                             "Photo 2", "photo (2)", "a1b2c3d4e5f6a7b8", "untitled"})
        EXPECT_TRUE(isGenericFileName(QString::fromLatin1(name))) << name;
    for (const char* name : {"Quarterly plan", "Invoice March", "a1b2c3d4e5f6a7b", "Screen Recording"})
        EXPECT_FALSE(isGenericFileName(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(titleFromFileName(QStringLiteral("/t/My SCREENSHÖT of it.png")));
}

}  // namespace
}  // namespace corvella
