#include "../../servertrust/TestPKI.h"
#include "../server/TestHttpsServer.h"
#include "Corvella/intelligence/NoteIntelligence.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/search/SharedPassageIndex.h"
#include "TessalineUtils/Preferences.h"
#include "servertrust/PinnedSession.h"
#include "servertrust/ServiceEnvironment.h"
#include "support/NoteFolderWriter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

using namespace corvella;
using namespace std::chrono_literals;

namespace {

void writeNote(const QString& folder, const QString& title, const QString& body, int day) {
    testsupport::writeNoteFile(folder, title, body, QDateTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC).addDays(day));
}

}  // namespace

TEST(AskE2E, AQuestionAcrossTheLibraryIsAnsweredWithItsSources) {
    ASSERT_TRUE(TestPKI::shared().ok());
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Notes"));
    writeNote(folder, QStringLiteral("Garden"), QStringLiteral("The tomatoes go in the south bed in May."), 1);
    writeNote(folder, QStringLiteral("Boat"), QStringLiteral("Varnish the hull before the river trip."), 2);
    for (int i = 0; i < 30; ++i)
        writeNote(folder, QStringLiteral("Day %1").arg(i), QStringLiteral("Quiet day."), 3 + i);
    tessaline::Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    NotesLibrary library(NoteStore{folder, false}, NotesLocation::local,
                         NotesLibrary::Environment{nullptr, &prefs, {}});
    ASSERT_TRUE(testsupport::spinUntil([&] { return library.hasLoaded(); }, 30s));

    // The loopback server stands in for the language service.
    TestPKI::shared().trustLoopbackServers();
    TestHttpsServer server(TestPKI::shared().leafServerConfiguration());
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QJsonObject received;
    server.handler = [&](const TestHttpsServer::Request& r) -> std::optional<QByteArray> {
        received = QJsonDocument::fromJson(r.body).object();
        return TestHttpsServer::response(200, R"({"text":"In May, in the south bed (Garden)."})");
    };
    EnhancementClient client;
    client.session = std::make_shared<tessaline::PinnedSession>(120);
    client.secret = QStringLiteral("e2e-signing-key");
    client.deviceIDProvider = [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); };
    client.consent = [](EnhancementClient::Purpose) { return true; };
    client.baseURL = QUrl(QStringLiteral("https://localhost:%1").arg(server.serverPort()));

    SharedPassageIndex index(dir.filePath(QStringLiteral("Index/passages.sqlite")));
    index.warmUp(library.notes());
    NoteIntelligence intelligence(
        client, {}, tessaline::Clock::system(),
        [&](QList<Note> notes, QString question, qsizetype limit, std::optional<qsizetype> perNote) {
            return index.search(std::move(notes), std::move(question), limit, perNote);
        });
    const auto answer =
        testsupport::await(intelligence.askAcrossNotes(QStringLiteral("When do the tomatoes go in?"), library.notes()));
    ASSERT_TRUE(answer.has_value()) << answer.error().text.toStdString();
    EXPECT_EQ(answer->text, QStringLiteral("In May, in the south bed (Garden)."));
    ASSERT_FALSE(answer->sources.isEmpty());
    EXPECT_EQ(answer->sources.first().title, QStringLiteral("Garden"));
    const QString transcript = received.value(QStringLiteral("transcript")).toString();
    EXPECT_TRUE(transcript.startsWith(QStringLiteral("# Garden\n\nRecorded ")));
    EXPECT_TRUE(transcript.endsWith(QStringLiteral("\n\n---\n\nQuestion: When do the tomatoes go in?")));
    EXPECT_TRUE(received.value(QStringLiteral("prompt"))
                    .toString()
                    .startsWith(QStringLiteral("You are given passages from several of the user's own notes")));
    tessaline::ServiceEnvironment::install({});
}
