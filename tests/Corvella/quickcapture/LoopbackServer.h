#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace corvella::testing {

// A small HTTP/1.1 server on 127.0.0.1: one response per connection, then close.
class LoopbackServer {
public:
    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool announceLength = true;
        // Sends the head and this many body bytes, then goes quiet with the connection open.
        qsizetype stallAfter = -1;
    };
    struct Seen {
        QByteArray method;
        QByteArray path;
        QByteArray host;
        QByteArray userAgent;
        QByteArray acceptLanguage;
        QByteArray body;
    };

    LoopbackServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
    }
    quint16 port() const { return server_.serverPort(); }
    QByteArray base(const QByteArray& host = "127.0.0.1") const {
        return "http://" + host + ':' + QByteArray::number(port());
    }
    void route(const QByteArray& path, Response response) { routes_.insert(path, std::move(response)); }
    const QList<Seen>& seen() const { return seen_; }
    int connections() const { return connections_; }

private:
    void serve(QTcpSocket* socket) {
        ++connections_;
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0) return;
            Seen seen;
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            seen.method = first.value(0);
            seen.path = first.value(1);
            qsizetype length = 0;
            for (const QByteArray& line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                const QByteArray name = line.left(colon).trimmed().toLower(), value = line.mid(colon + 1).trimmed();
                if (name == "host") seen.host = value;
                if (name == "user-agent") seen.userAgent = value;
                if (name == "accept-language") seen.acceptLanguage = value;
                if (name == "content-length") length = value.toLongLong();
            }
            if (buffer->size() < headEnd + 4 + length) return;
            seen.body = buffer->mid(headEnd + 4, length);
            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            seen_ << seen;
            respond(socket, routes_.value(seen.path, Response{404, {}, "missing"}));
        });
    }

    static void respond(QTcpSocket* socket, const Response& r) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nConnection: close\r\n";
        for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
        if (r.announceLength) head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        socket->write(head + "\r\n");
        if (r.stallAfter >= 0) {
            socket->write(r.body.left(r.stallAfter));
            return;
        }
        socket->write(r.body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QByteArray, Response> routes_;
    QList<Seen> seen_;
    int connections_ = 0;
};

}  // namespace corvella::testing
