#include "TessalineErrors/ErrorReporter.h"

#include "TessalineUtils/Error.h"
#include "platform/network/TransferDeadline.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <cxxabi.h>
#include <sys/utsname.h>
#include <typeinfo>

Q_LOGGING_CATEGORY(lcErrorReporter, "com.corvella.app.ErrorReporter")

namespace tessaline {

namespace {

constexpr qsizetype kAttachmentLimit = 1'000'000;

QString firstGraphemes(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1) {
        if (++seen == count) return text.left(finder.position());
    }
    return text;
}

QString hex(std::uint64_t value) { return QStringLiteral("0x") + QString::number(value, 16); }

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

void sendThroughQtNetwork(ErrorReporter::EnvelopeRequest request) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [request = std::move(request)] {
            static QNetworkAccessManager* manager = new QNetworkAccessManager(QCoreApplication::instance());
            QNetworkRequest req(request.url);
            req.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
            req.setTransferTimeout(request.timeoutSeconds * 1000);
            QNetworkReply* reply = manager->post(req, request.body);
            // The quiet-spell timeout never ends a server that trickles; the whole delivery has a cap too.
            auto* late = new platform::network::TransferDeadline(
                reply, {.overall = std::chrono::seconds(3 * request.timeoutSeconds)});
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, late] {
                reply->deleteLater();
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (late->expired())
                    ErrorReporter::logDelivery(late->reason(), 0);
                else if (reply->error() != QNetworkReply::NoError && status == 0)
                    ErrorReporter::logDelivery(reply->errorString(), 0);
                else
                    ErrorReporter::logDelivery({}, status);
            });
        },
        Qt::QueuedConnection);
}

} // namespace

ErrorReporter::ErrorReporter(Send send, std::optional<QString> dsn, std::optional<QString> environment,
                             const BundleInfo& bundle)
    : send_(std::move(send)),
      dsn_(dsn.value_or(bundle.string(QStringLiteral("SentryDSN")).value_or(QString())).trimmed()),
      release_(releaseName(bundle)),
      environment_(environment.value_or(bundle.string(QStringLiteral("SentryEnvironment")).value_or(
          QStringLiteral("production")))) {}

ErrorReporter& ErrorReporter::shared() {
    static ErrorReporter reporter(sendThroughQtNetwork, BundleInfo::configuration(QStringLiteral("SentryDSN")),
                                  BundleInfo::configuration(QStringLiteral("SentryEnvironment")), BundleInfo::main());
    return reporter;
}

bool ErrorReporter::shouldReport(const std::exception& error) {
    if (dynamic_cast<const NetworkError*>(&error)) return false;
    if (dynamic_cast<const CancellationError*>(&error)) return false;
    return true;
}

void ErrorReporter::capture(const std::exception& error, const QString& surface, const Data& data) {
    const StackCapture stack = StackCapture::capture(1);
    capture(error, surface, data, stack, std::nullopt);
}

void ErrorReporter::capture(const std::exception& error, const QString& surface, const Data& data,
                            const std::optional<StackCapture>& stack, const std::optional<Attachment>& attachment) {
    try {
        if (!shouldReport(error)) return;
        auto request = makeEnvelopeRequest(dsn_, release_, environment_, error, surface, data, stack, attachment,
                                           makeEventID(), QDateTime::currentDateTimeUtc());
        if (request && send_) send_(std::move(*request));
    } catch (...) {
        // Reporting must never become a failure of its own.
    }
}

QString ErrorReporter::typeName(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    // Drop namespaces and enclosing classes, keep template arguments out of the way.
    const qsizetype angle = name.indexOf(u'<');
    const qsizetype cut = name.lastIndexOf(QStringLiteral("::"), angle < 0 ? -1 : angle);
    if (cut >= 0) name = name.mid(cut + 2);
    return name;
}

QString ErrorReporter::description(const std::exception& error) {
    if (auto* own = dynamic_cast<const Error*>(&error)) return own->message();
    return QString::fromUtf8(error.what());
}

std::optional<ErrorReporter::EnvelopeRequest> ErrorReporter::makeEnvelopeRequest(
    const QString& dsn, const QString& release, const QString& environment, const std::exception& error,
    const QString& surface, const Data& data, const std::optional<StackCapture>& stack,
    const std::optional<Attachment>& attachment, const QString& eventID, const QDateTime& time) {
    if (dsn.isEmpty()) return std::nullopt;
    QStringList pieces = dsn.split(QStringLiteral("://"), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    const QString rest = pieces.last();
    const qsizetype at = rest.indexOf(u'@');
    if (at < 0) return std::nullopt;
    const QString key = rest.left(at);
    const qsizetype slash = rest.indexOf(u'/', at + 1);
    if (slash < 0) return std::nullopt;
    const QString host = rest.mid(at + 1, slash - at - 1);
    const QString project = rest.mid(slash + 1);
    if (key.isEmpty() || host.isEmpty() || project.isEmpty()) return std::nullopt;
    const QUrl url(QStringLiteral("https://%1/api/%2/envelope/?sentry_key=%3&sentry_version=7").arg(host, project, key),
                   QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;

    const QString type = typeName(error).left(200);
    const QString value = firstGraphemes(redact(description(error)), 2000);
    QJsonObject exception{
        {QStringLiteral("type"), type},
        {QStringLiteral("value"), value},
        {QStringLiteral("mechanism"), QJsonObject{{QStringLiteral("type"), QStringLiteral("generic")},
                                                  {QStringLiteral("handled"), true}}},
    };
    if (stack && !stack->frames.empty()) {
        QJsonArray frames;
        for (const auto& f : stack->frames) {
            QJsonObject frame{{QStringLiteral("instruction_addr"), hex(f.address)},
                              {QStringLiteral("in_app"), f.inApp}};
            if (f.image) frame.insert(QStringLiteral("package"), *f.image);
            if (f.symbol) frame.insert(QStringLiteral("function"), *f.symbol);
            frames.append(frame);
        }
        exception.insert(QStringLiteral("stacktrace"), QJsonObject{{QStringLiteral("frames"), frames}});
    }
    const QString timestamp = time.toUTC().toString(Qt::ISODate);
    QJsonObject extra;
    for (auto it = data.begin(); it != data.end(); ++it) extra.insert(it.key(), it.value());
    QJsonObject os;
    const auto context = osContext();
    for (auto it = context.begin(); it != context.end(); ++it) os.insert(it.key(), it.value());
    QJsonObject event{
        {QStringLiteral("event_id"), eventID},
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("platform"), QStringLiteral("native")},
        {QStringLiteral("level"), QStringLiteral("error")},
        {QStringLiteral("release"), release},
        {QStringLiteral("environment"), environment},
        {QStringLiteral("tags"), QJsonObject{{QStringLiteral("surface"), surface}}},
        {QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}}},
        {QStringLiteral("fingerprint"), QJsonArray{surface, type, value}},
        {QStringLiteral("contexts"), QJsonObject{{QStringLiteral("os"), os}}},
        {QStringLiteral("extra"), extra},
    };
    if (stack && !stack->images.empty()) {
        QJsonArray images;
        for (const auto& image : stack->images) images.append(image.debugImage());
        event.insert(QStringLiteral("debug_meta"), QJsonObject{{QStringLiteral("images"), images}});
    }
    QByteArray body = compact(QJsonObject{{QStringLiteral("event_id"), eventID},
                                          {QStringLiteral("sent_at"), timestamp},
                                          {QStringLiteral("dsn"), dsn}});
    body += '\n';
    body += compact(QJsonObject{{QStringLiteral("type"), QStringLiteral("event")}});
    body += '\n';
    body += compact(event);
    if (attachment && attachment->data.size() <= kAttachmentLimit) {
        body += '\n';
        body += compact(QJsonObject{{QStringLiteral("type"), QStringLiteral("attachment")},
                                    {QStringLiteral("length"), static_cast<qint64>(attachment->data.size())},
                                    {QStringLiteral("filename"), attachment->filename},
                                    {QStringLiteral("content_type"), attachment->contentType}});
        body += '\n';
        body += attachment->data;
    }
    return EnvelopeRequest{url, body};
}

QString ErrorReporter::releaseName(const BundleInfo& bundle) {
    const QString id = bundle.string(QStringLiteral("CFBundleIdentifier"))
                           .value_or(bundle.string(QStringLiteral("CFBundleName")).value_or(QStringLiteral("app")));
    return id + u'@' + bundle.string(QStringLiteral("CFBundleShortVersionString")).value_or(QStringLiteral("0.0.0")) +
           u'+' + bundle.string(QStringLiteral("CFBundleVersion")).value_or(QStringLiteral("0"));
}

QString ErrorReporter::redact(const QString& text) {
    static const QRegularExpression curly(QStringLiteral("\u201C[^\u201D]*\u201D"));
    static const QRegularExpression straight(QStringLiteral("\"[^\"]*\""));
    static const QRegularExpression path(QStringLiteral("(^|\\s)(file:\\/\\/)?~?\\/\\S+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QString result = text;
    result.replace(curly, QStringLiteral("\u201C\u2026\u201D"));
    result.replace(straight, QStringLiteral("\"\u2026\""));
    result.replace(path, QStringLiteral("\\1<path>"));
    return result;
}

QString ErrorReporter::makeEventID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).remove(u'-').toLower();
}

QMap<QString, QString> ErrorReporter::osContext() {
    utsname info{};
    int major = 0, minor = 0, patch = 0;
    if (uname(&info) == 0) std::sscanf(info.release, "%d.%d.%d", &major, &minor, &patch);
    return {{QStringLiteral("name"), QStringLiteral("Linux")},
            {QStringLiteral("version"), QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch)}};
}

void ErrorReporter::logDelivery(const QString& transportError, int httpStatus) {
    if (!transportError.isEmpty()) {
        qCCritical(lcErrorReporter).noquote() << QStringLiteral("error report failed: %1").arg(transportError);
        return;
    }
    if (httpStatus != 0 && (httpStatus < 200 || httpStatus > 299))
        qCCritical(lcErrorReporter).noquote() << QStringLiteral("error report returned %1").arg(httpStatus);
}

} // namespace tessaline
