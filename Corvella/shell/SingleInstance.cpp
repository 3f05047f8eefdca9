#include "Corvella/shell/SingleInstance.h"

#include "Corvella/shell/InstanceMessage.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

CORVELLA_LOG(lcSingleInstance, "SingleInstance")

namespace corvella {

namespace {
constexpr qint64 kMaxMessage = 1 << 20;

// The peer must be this user: the folder is private already, this also covers a shared /tmp fallback.
bool peerIsSameUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}
}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? tessaline::Paths::cacheFolder() : runtime;
}

QString SingleInstance::socketPath() const {
    return folder_ + u'/' + name();
}
QString SingleInstance::lockPath() const {
    return folder_ + u'/' + name() + QStringLiteral(".lock");
}

bool SingleInstance::becomePrimary() {
    tessaline::Paths::makePrivateFolder(folder_);
    // The lock file must exist before it can be locked; it is never removed, so every launch locks the same file.
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    lock_ = WorkingFileLock::make(lockPath());
    if (!lock_) return false;
    // We hold the lock, so a socket left behind belongs to an instance that is gone.
    QLocalServer::removeServer(socketPath());
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath())) {
        qCWarning(lcSingleInstance) << "could not listen for other launches:" << server_.errorString();
    }
    return true;
}

std::unique_ptr<QLocalSocket> SingleInstance::handOver(const QStringList& arguments, const QString& workingDirectory,
                                                       int timeoutMs) {
    const QByteArray payload = InstanceMessage{arguments, workingDirectory}.encode();
    QElapsedTimer timer;
    timer.start();
    // The running instance may still be starting up: retry until it listens.
    while (timer.elapsed() < timeoutMs) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(socketPath());
        if (socket->waitForConnected(500)) {
            socket->write(payload);
            socket->waitForBytesWritten(1000);
            if (socket->waitForReadyRead(std::max<qint64>(100, timeoutMs - timer.elapsed())) &&
                socket->readLine().trimmed() == "ok")
                return socket;
            return nullptr;
        }
        QThread::msleep(100);
    }
    return nullptr;
}

bool SingleInstance::sendToPrimary(const QStringList& arguments, const QString& workingDirectory, int timeoutMs) {
    return handOver(arguments, workingDirectory, timeoutMs) != nullptr;
}

std::optional<QByteArray> SingleInstance::askPrimary(const QStringList& arguments, const QString& workingDirectory,
                                                     int timeoutMs, int answerTimeoutMs) {
    std::unique_ptr<QLocalSocket> socket = handOver(arguments, workingDirectory, timeoutMs);
    if (!socket) return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    while (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxMessage || timer.elapsed() >= answerTimeoutMs) return std::nullopt;
        if (!socket->waitForReadyRead(static_cast<int>(answerTimeoutMs - timer.elapsed())) && !socket->canReadLine())
            return std::nullopt;
    }
    return socket->readLine();
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > kMaxMessage) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) return;
            const auto message = InstanceMessage::decode(socket->readLine());
            if (!message) {
                // Not a launch of ours: no reopen for it, and no answer.
                qCWarning(lcSingleInstance) << "ignored a message that is not a launch's";
                socket->abort();
                return;
            }
            socket->write("ok\n");
            socket->flush();
            const QPointer<QLocalSocket> asker(socket);
            const auto answer = [asker](const QByteArray& line) {
                if (!asker) return;
                asker->write(line.endsWith('\n') ? line : line + '\n');
                asker->flush();
            };
            if (responder_ && responder_(message->arguments, message->workingDirectory, answer)) return;
            emit messageReceived(message->arguments, message->workingDirectory);
        });
    }
}

}  // namespace corvella

#include "moc_SingleInstance.cpp"
