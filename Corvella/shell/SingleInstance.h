#pragma once

#include "Corvella/shell/WorkingFileLock.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace corvella {

// One running application per user: the first launch holds a lock and listens on a local socket
// in the user's private runtime folder; a later launch hands its arguments over and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder`: where the lock and the socket live (the user's runtime folder by default).
    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultFolder();
    static QString name() { return QStringLiteral("com.corvella.app"); }

    // Takes the lock and starts listening; false when another instance holds it.
    bool becomePrimary();
    // Hands `arguments` (and the working folder they are relative to) to the running instance.
    bool sendToPrimary(const QStringList& arguments, const QString& workingDirectory, int timeoutMs = 5000);
    // As `sendToPrimary`, then waits up to `answerTimeoutMs` for the one line the running instance answers
    // with (a launch that asked for an action); none when it did not answer.
    std::optional<QByteArray> askPrimary(const QStringList& arguments, const QString& workingDirectory,
                                         int timeoutMs = 5000, int answerTimeoutMs = 60000);

    // Takes the launches that wait for an answer: returns false for arguments that are not such a launch
    // (they are announced as `messageReceived`), else calls `answer` once with the line to send back.
    using Responder = std::function<bool(const QStringList& arguments, const QString& workingDirectory,
                                         std::function<void(const QByteArray& line)> answer)>;
    void setResponder(Responder responder) { responder_ = std::move(responder); }

signals:
    void messageReceived(const QStringList& arguments, const QString& workingDirectory);

private:
    void onNewConnection();
    // Connects and hands the message over; the socket once the running instance said "ok", else none.
    std::unique_ptr<QLocalSocket> handOver(const QStringList& arguments, const QString& workingDirectory,
                                           int timeoutMs);
    QString socketPath() const;
    QString lockPath() const;

    QString folder_;
    std::unique_ptr<WorkingFileLock> lock_;
    QLocalServer server_;
    Responder responder_;
};

}  // namespace corvella
