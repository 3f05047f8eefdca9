#pragma once

#include "Corvella/shell/ShellSeams.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace corvella {

// Strict: every dotted piece must be a non-negative integer; one leading "v" or "V" is allowed.
std::optional<QList<qint64>> parseVersion(const QString& text);
// -1, 0 or 1; a missing piece counts as 0.
int compareVersions(const QList<qint64>& a, const QList<qint64>& b);
// The feed's record; throws tessaline::ReleaseDecodingError when a required member is missing or wrong.
ReleaseInfo decodeReleaseInfo(const QByteArray& body);

// Asks the release service whether a newer version exists. One request at a time: a check made
// while another waits for its answer is answered `unknown` at once.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    struct Response {
        std::optional<QString> transportError;
        bool isHttp = true;
        int status = 0;
        QByteArray body;
    };
    using Transport = std::function<void(const QNetworkRequest&, std::function<void(Response)>)>;

    // A release record is well under a kilobyte plus its notes; a feed past this is no answer.
    static constexpr qint64 maxFeedBytes = 4 * 1024 * 1024;

    UpdateChecker(std::optional<QUrl> manifestURL, QString installedVersion, Transport transport,
                  QObject* parent = nullptr);

    // A feed still arriving after this is no answer, however steadily its bytes come.
    static constexpr std::chrono::milliseconds feedDeadline{30'000};

    // GET, 10 s, never from a cache; the body is read as it arrives and given up past `maxFeedBytes`,
    // and the whole answer past `deadline`.
    static Transport networkTransport(QNetworkAccessManager* network,
                                      std::chrono::milliseconds deadline = feedDeadline);

    void check(std::function<void(UpdateCheck)> done);
    bool isChecking() const { return isChecking_; }

private:
    UpdateCheck answer(const Response& response) const;

    std::optional<QUrl> manifestURL_;
    QString installedVersion_;
    Transport transport_;
    bool isChecking_ = false;
};

}  // namespace corvella
