#include "TessalineErrors/ErrorReporter.h"
#include "TessalineUtils/Error.h"

#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tessaline;

namespace {
class LibraryMoveError : public Error {
public:
    explicit LibraryMoveError(QString message) : Error("LibraryMove", 1, std::move(message)) {}
};

const QDateTime kTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC);

std::optional<ErrorReporter::EnvelopeRequest> envelope(const QString& dsn, const std::exception& error,
                                                       const std::optional<StackCapture>& stack = {},
                                                       const std::optional<ErrorReporter::Attachment>& attachment = {}) {
    return ErrorReporter::makeEnvelopeRequest(dsn, "com.corvella.app@1.0+7", "production", error, "library.move",
                                              {{"k", "v"}}, stack, attachment, "abc", kTime);
}

QList<QByteArray> lines(const QByteArray& body) { return body.split('\n'); }
} // namespace

TEST(ErrorReporter, DestinationAddressFromTheDsn) {
    LibraryMoveError error("x");
    struct Case {
        QString dsn;
        QString url;
    } cases[] = {
        {"https://K@h/42", "https://h/api/42/envelope/?sentry_key=K&sentry_version=7"},
        {"https://K@h:9000/prefix/42", "https://h:9000/api/prefix/42/envelope/?sentry_key=K&sentry_version=7"},
        {"http://K@h/42", "https://h/api/42/envelope/?sentry_key=K&sentry_version=7"},
        {"K@h/42", "https://h/api/42/envelope/?sentry_key=K&sentry_version=7"},
    };
    for (const auto& c : cases) {
        auto request = envelope(c.dsn, error);
        ASSERT_TRUE(request) << c.dsn.toStdString();
        EXPECT_EQ(request->url.toString(), c.url);
        EXPECT_EQ(request->contentType, "application/x-sentry-envelope");
    }
    for (const QString bad : {"", "https://H/42", "https://K@H", "https://@H/42", "https://K@/42", "https://K@H/"})
        EXPECT_FALSE(envelope(bad, error)) << bad.toStdString();
}

TEST(ErrorReporter, ReporterTrimsTheDsnAndIsOffWithoutOne) {
    std::vector<ErrorReporter::EnvelopeRequest> sent;
    BundleInfo bundle;
    ErrorReporter on([&](auto r) { sent.push_back(r); }, "  https://K@H/42\n", std::nullopt, bundle);
    EXPECT_TRUE(on.isEnabled());
    EXPECT_EQ(on.dsn(), "https://K@H/42");
    EXPECT_EQ(on.environment(), "production");
    EXPECT_EQ(on.release(), "app@0.0.0+0");
    on.capture(LibraryMoveError("could not move"), "library.move");
    ASSERT_EQ(sent.size(), 1u);
    auto header = QJsonDocument::fromJson(lines(sent[0].body)[0]).object();
    EXPECT_EQ(header["dsn"].toString(), "https://K@H/42");

    // Cancellations and network failures are never filed.
    on.capture(CancellationError(), "library.move");
    on.capture(NetworkError("offline"), "library.move");
    EXPECT_EQ(sent.size(), 1u);

    ErrorReporter off([&](auto r) { sent.push_back(r); }, std::nullopt, std::nullopt, bundle);
    EXPECT_FALSE(off.isEnabled());
    off.capture(LibraryMoveError("x"), "library.move");
    EXPECT_EQ(sent.size(), 1u);
}

TEST(ErrorReporter, EventShapeAndBounds) {
    LibraryMoveError error(QString(2500, QChar('a')));
    auto request = envelope("https://K@H/42", error, StackCapture{}, std::nullopt);
    ASSERT_TRUE(request);
    auto parts = lines(request->body);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(QJsonDocument::fromJson(parts[1]).object(), (QJsonObject{{"type", "event"}}));
    auto event = QJsonDocument::fromJson(parts[2]).object();
    auto exception = event["exception"].toObject()["values"].toArray()[0].toObject();
    EXPECT_EQ(exception["type"].toString(), "LibraryMoveError");
    EXPECT_EQ(exception["value"].toString().size(), 2000);
    EXPECT_FALSE(exception.contains("stacktrace"));  // an empty capture gives no key at all
    EXPECT_FALSE(event.contains("debug_meta"));
    EXPECT_EQ(event["timestamp"].toString(), "2026-05-06T07:08:09Z");
    EXPECT_EQ(event["tags"].toObject()["surface"].toString(), "library.move");
    EXPECT_EQ(event["extra"].toObject()["k"].toString(), "v");
    EXPECT_EQ(event["fingerprint"].toArray().size(), 3);
    EXPECT_EQ(event["contexts"].toObject()["os"].toObject()["name"].toString(), "Linux");
    EXPECT_FALSE(request->body.endsWith('\n'));
}

TEST(ErrorReporter, AttachmentLimitIsOneMillionBytes) {
    LibraryMoveError error("x");
    auto exact = envelope("https://K@H/42", error, std::nullopt,
                          ErrorReporter::Attachment{"a.json", "application/json", QByteArray(1'000'000, 'x')});
    auto over = envelope("https://K@H/42", error, std::nullopt,
                         ErrorReporter::Attachment{"a.json", "application/json", QByteArray(1'000'001, 'x')});
    ASSERT_TRUE(exact && over);
    auto header = QJsonDocument::fromJson(lines(exact->body)[3]).object();
    EXPECT_EQ(header["length"].toInteger(), 1'000'000);
    EXPECT_TRUE(exact->body.endsWith(QByteArray(1'000'000, 'x')));
    EXPECT_EQ(lines(over->body).size(), 3);
}

TEST(ErrorReporter, Redaction) {
    struct Case {
        QString before, after;
    } cases[] = {
        {"could not open /tmp/notes/a.json", "could not open <path>"},
        {"failed: file:///tmp/x.m4a", "failed: <path>"},
        {"~/Documents/x is busy", "<path> is busy"},
        {"cannot read \u201Cnotes.txt\u201D at /tmp/a.txt", "cannot read \u201C\u2026\u201D at <path>"},
        {"the \u201C/tmp/a b\u201D folder", "the \u201C\u2026\u201D folder"},
        {"a \"secret\" word", "a \"\u2026\" word"},
        {"a/b and c", "a/b and c"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorReporter::redact(c.before), c.after) << c.before.toStdString();
}

TEST(ErrorReporter, EventIdentifiersDifferAndFingerprintsMatch) {
    const QString a = ErrorReporter::makeEventID(), b = ErrorReporter::makeEventID();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.size(), 32);
    EXPECT_EQ(a, a.toLower());
    std::runtime_error error("same failure");
    auto first = envelope("https://K@H/42", error), second = envelope("https://K@H/42", error);
    auto fp = [](const auto& r) {
        return QJsonDocument::fromJson(r->body.split('\n')[2]).object()["fingerprint"].toArray();
    };
    EXPECT_EQ(fp(first), fp(second));
}
