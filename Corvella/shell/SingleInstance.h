#pragma once

#include "Corvella/shell/WorkingFileLock.h"

#include <QList>
#include <QLocalSocket>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <expected>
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

    // Connections held at once. A launch hands over and leaves within moments; past this many the oldest
    // one that has said nothing yet is dropped, so idle connections cannot use up the process's files.
    static constexpr int maxConnections = 32;
    // A connection that has not handed a launch over by then is dropped.
    static constexpr int idleTimeoutMs = 5000;

    // Takes the lock and starts listening; false when another instance holds it.
    bool becomePrimary();
    // Whether a running instance listens for launches (it may not be answering yet). Asks nothing of it.
    bool primaryListening() const;
    // While off, launches wait in the socket's queue, untaken: the application's own launch holds them until
    // it can act on them (a launch step that runs the event loop would otherwise answer them half set up).
    void setAccepting(bool accepting);
    // Hands `arguments` (and the working folder they are relative to) to the running instance.
    // A connection the running instance closes unanswered (it was making room) is tried again within `timeoutMs`.
    bool sendToPrimary(const QStringList& arguments, const QString& workingDirectory, int timeoutMs = 5000);
    // The longest answer a launch reads (a search's results can run to megabytes).
    static constexpr qint64 maxAnswerBytes = qint64(64) << 20;
    enum class Unanswered { noAnswer, answerTooLarge };
    // As `sendToPrimary`, then waits up to `answerTimeoutMs` for the one line the running instance answers
    // with (a launch that asked for an action).
    std::expected<QByteArray, Unanswered> askPrimary(const QStringList& arguments, const QString& workingDirectory,
                                                     int timeoutMs = 5000, int answerTimeoutMs = 60000);

    // Takes the launches that wait for an answer: returns false for arguments that are not such a launch
    // (they are announced as `messageReceived`), else calls `answer` once with the line to send back.
    using Responder = std::function<bool(const QStringList& arguments, const QString& workingDirectory,
                                         std::function<void(const QByteArray& line)> answer)>;
    void setResponder(Responder responder) { responder_ = std::move(responder); }

signals:
    void messageReceived(const QStringList& arguments, const QString& workingDirectory);

private:
    bool listen();
    // Takes every waiting connection. A failed accept (no file left, say) pauses taking them for a moment;
    // it never closes the listening socket.
    void acceptConnections();
    void adopt(int descriptor);
    // Closes a connection and forgets it.
    void drop(QLocalSocket* socket);
    void onReadyRead(QLocalSocket* socket);
    // Sent "ok": no longer idle, never dropped to make room.
    void markDelivered(QLocalSocket* socket);
    // Connects and hands the message over; the socket once the running instance said "ok", else none.
    std::unique_ptr<QLocalSocket> handOver(const QStringList& arguments, const QString& workingDirectory,
                                           int timeoutMs);
    QString socketPath() const;
    QString lockPath() const;

    QString folder_;
    std::unique_ptr<WorkingFileLock> lock_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> acceptNotifier_;
    QTimer acceptPause_;
    bool acceptFailing_ = false;  // logged once per run of failures
    bool accepting_ = true;
    // Open connections, oldest first, and those among them that delivered a launch.
    QList<QLocalSocket*> connections_;
    QList<QLocalSocket*> delivered_;
    Responder responder_;
};

}  // namespace corvella
