#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// A plain HTTP/1.1 server on 127.0.0.1 for one test. The handler writes the raw response; when
// `closeAfter` is set the connection is closed right after it, which cuts a body short.
class LoopbackHttpServer : public QTcpServer {
public:
    struct Answer {
        QByteArray raw;
        bool closeAfter = true;
    };
    std::function<Answer(const QByteArray& path)> handler;
    QList<QByteArray> paths;

    LoopbackHttpServer() { listen(QHostAddress::LocalHost); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()); }

    static QByteArray response(int status, const QByteArray& body, bool withLength = true,
                               std::optional<qint64> announced = std::nullopt) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nConnection: close\r\n";
        if (withLength) out += "Content-Length: " + QByteArray::number(announced.value_or(body.size())) + "\r\n";
        return out + "\r\n" + body;
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray path = buffer->left(buffer->indexOf('\n')).split(' ').value(1);
            paths << path;
            const Answer answer = handler ? handler(path) : Answer{response(404, {})};
            socket->write(answer.raw);
            socket->flush();
            if (answer.closeAfter) socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};
