#include "Corvella/shell/SingleInstance.h"

#include "Corvella/shell/InstanceMessage.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstring>

CORVELLA_LOG(lcSingleInstance, "SingleInstance")

namespace corvella {

namespace {
constexpr qint64 kMaxMessage = 1 << 20;

// The peer must be this user: the folder is private already, this also covers a shared /tmp fallback.
bool peerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::getuid();
}
}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {
    acceptPause_.setSingleShot(true);
    acceptPause_.setInterval(100);
    connect(&acceptPause_, &QTimer::timeout, this, [this] {
        if (!acceptNotifier_ || !accepting_) return;
        acceptNotifier_->setEnabled(true);
        acceptConnections();
    });
}

SingleInstance::~SingleInstance() {
    acceptNotifier_.reset();
    delivered_.clear();
    qDeleteAll(std::exchange(connections_, {}));
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
}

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
    listen();
    return true;
}

bool SingleInstance::listen() {
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path))) {
        qCWarning(lcSingleInstance) << "could not listen for other launches: the socket path is too long";
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // We hold the lock, so a socket left behind belongs to an instance that is gone.
    ::unlink(path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, 64) != 0) {
        qCWarning(lcSingleInstance) << "could not listen for other launches:" << std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    listener_ = fd;
    acceptNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    acceptNotifier_->setEnabled(accepting_);
    connect(acceptNotifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::setAccepting(bool accepting) {
    accepting_ = accepting;
    if (!acceptNotifier_ || acceptPause_.isActive()) return;
    acceptNotifier_->setEnabled(accepting);
    if (accepting) acceptConnections();
}

bool SingleInstance::primaryListening() const {
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path))) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // A socket left by an instance that is gone refuses; a full queue (EAGAIN) still has someone behind it.
    const bool nobody = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
                        (errno == ECONNREFUSED || errno == ENOENT);
    ::close(fd);
    return !nobody;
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
            if (socket->waitForReadyRead(std::max<qint64>(100, timeoutMs - timer.elapsed())))
                return socket->readLine().trimmed() == "ok" ? std::move(socket) : nullptr;
            // Closed unread: it was dropped to make room for others. Anything else is no answer.
            if (socket->state() != QLocalSocket::UnconnectedState) return nullptr;
        }
        QThread::msleep(100);
    }
    return nullptr;
}

bool SingleInstance::sendToPrimary(const QStringList& arguments, const QString& workingDirectory, int timeoutMs) {
    return handOver(arguments, workingDirectory, timeoutMs) != nullptr;
}

std::expected<QByteArray, SingleInstance::Unanswered> SingleInstance::askPrimary(const QStringList& arguments,
                                                                                const QString& workingDirectory,
                                                                                int timeoutMs, int answerTimeoutMs) {
    std::unique_ptr<QLocalSocket> socket = handOver(arguments, workingDirectory, timeoutMs);
    if (!socket) return std::unexpected(Unanswered::noAnswer);
    QElapsedTimer timer;
    timer.start();
    while (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxAnswerBytes) return std::unexpected(Unanswered::answerTooLarge);
        if (timer.elapsed() >= answerTimeoutMs) return std::unexpected(Unanswered::noAnswer);
        if (!socket->waitForReadyRead(static_cast<int>(answerTimeoutMs - timer.elapsed())) && !socket->canReadLine())
            return std::unexpected(Unanswered::noAnswer);
    }
    QByteArray line = socket->readLine();
    if (line.size() > maxAnswerBytes + 1) return std::unexpected(Unanswered::answerTooLarge);
    return line;
}

void SingleInstance::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            acceptFailing_ = false;
            adopt(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // Out of files or memory: the waiting connections stay queued until this passes.
        if (!std::exchange(acceptFailing_, true))
            qCWarning(lcSingleInstance) << "could not take a connection:" << std::strerror(errno);
        acceptNotifier_->setEnabled(false);
        acceptPause_.start();
        return;
    }
}

void SingleInstance::adopt(int fd) {
    if (!peerIsSameUser(fd)) {
        ::close(fd);
        return;
    }
    if (connections_.size() >= maxConnections) {
        auto idle = std::find_if(connections_.cbegin(), connections_.cend(),
                                 [this](QLocalSocket* s) { return !delivered_.contains(s); });
        if (idle == connections_.cend()) {
            ::close(fd);
            return;
        }
        drop(*idle);
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        return;
    }
    connections_.append(socket);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    const QPointer<QLocalSocket> held(socket);
    QTimer::singleShot(idleTimeoutMs, this, [this, held] {
        if (held && !delivered_.contains(held.data())) drop(held.data());
    });
}

void SingleInstance::drop(QLocalSocket* socket) {
    // Out of the lists first: the room counts at once, and a second drop finds nothing to do.
    if (!connections_.removeOne(socket)) return;
    delivered_.removeOne(socket);
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::markDelivered(QLocalSocket* socket) {
    if (!delivered_.contains(socket)) delivered_.append(socket);
}

void SingleInstance::onReadyRead(QLocalSocket* socket) {
    if (delivered_.contains(socket)) return;
    // Every whole line is a launch of its own: messages that arrive in one read are each handed on.
    QList<InstanceMessage> messages;
    bool foreign = false;
    while (socket->canReadLine() && !foreign) {
        const auto message = InstanceMessage::decode(socket->readLine());
        if (message)
            messages << *message;
        else
            foreign = true;
    }
    if (messages.isEmpty()) {
        // Not a launch of ours: no reopen for it, and no answer.
        if (foreign) qCWarning(lcSingleInstance) << "ignored a message that is not a launch's";
        if (foreign || socket->bytesAvailable() > kMaxMessage) drop(socket);
        return;
    }
    markDelivered(socket);
    for (qsizetype i = 0; i < messages.size(); ++i) socket->write("ok\n");
    socket->flush();
    const QPointer<QLocalSocket> asker(socket);
    // One connection carries one answer: the first launch on it that asks for one is answered.
    auto answered = std::make_shared<bool>(false);
    const auto answer = [asker, answered](const QByteArray& line) {
        if (!asker || std::exchange(*answered, true)) return;
        asker->write(line.endsWith('\n') ? line : line + '\n');
        asker->disconnectFromServer();
    };
    bool awaitsAnswer = false;
    for (const InstanceMessage& message : messages) {
        if (responder_ && responder_(message.arguments, message.workingDirectory, answer)) {
            awaitsAnswer = true;
            continue;
        }
        emit messageReceived(message.arguments, message.workingDirectory);
    }
    // Answered in full: closed once "ok" is written.
    if (!awaitsAnswer && asker) asker->disconnectFromServer();
}

}  // namespace corvella

#include "moc_SingleInstance.cpp"
