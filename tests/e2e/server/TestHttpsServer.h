#pragma once

#include <QHash>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <functional>
#include <optional>

// A loopback HTTPS/1.1 server for one test: answers each request with the handler's raw response,
// or holds it open when the handler returns none. Keeps connections alive between requests.
class TestHttpsServer : public QTcpServer {
public:
    struct Request {
        QByteArray method, path;
        QHash<QByteArray, QByteArray> headers;  // lower-case names
        QByteArray body;
    };
    std::function<std::optional<QByteArray>(const Request&)> handler;
    QList<Request> received;
    int handshakes = 0;
    int disconnects = 0;

    explicit TestHttpsServer(QSslConfiguration configuration) : configuration_(std::move(configuration)) {}

    static QByteArray response(int status, const QByteArray& body = {}, const QList<QByteArray>& headers = {}) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) +
                         " X\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\nContent-Type: application/json\r\n";
        for (const QByteArray& h : headers) out += h + "\r\n";
        return out + "\r\n" + body;
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(configuration_);
        connect(socket, &QSslSocket::encrypted, this, [this] { ++handshakes; });
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            ++disconnects;
            buffers_.remove(socket);
            socket->deleteLater();
        });
        socket->startServerEncryption();
    }

private:
    void read(QSslSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            Request request;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length").toLongLong();
            if (buffer.size() < end + 4 + length) return;
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            received.append(request);
            if (const auto answer = handler ? handler(request) : std::optional<QByteArray>(response(200)))
                socket->write(*answer);
        }
    }

    QSslConfiguration configuration_;
    QHash<QSslSocket*, QByteArray> buffers_;
};
