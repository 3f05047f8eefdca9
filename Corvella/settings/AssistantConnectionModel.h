#pragma once

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace tessaline {
class Preferences;
}
namespace corvella::gateway {
class RemoteGateway;
}

namespace corvella {

class AccountService;

// What the connection group reaches of the running application.
struct AssistantConnectionServices {
    std::function<gateway::RemoteGateway*()> gateway;
    // The user's account: whether they are signed in now.
    std::function<AccountService*()> account;
    std::function<QDateTime()> now;
};

// The settings group that lets outside assistants reach the library through the remote gateway:
// the switch, this computer's row with its status, and the gateway's last problem.
class AssistantConnectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(bool asking READ isAsking NOTIFY changed)
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(bool paired READ isPaired NOTIFY changed)
    Q_PROPERTY(QString computerName READ computerName NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    // Empty when connecting can work; otherwise why not (no account server in this copy).
    Q_PROPERTY(QString unavailable READ unavailable NOTIFY changed)
public:
    explicit AssistantConnectionModel(QObject* parent = nullptr);
    AssistantConnectionModel(AssistantConnectionServices services, tessaline::Preferences& defaults,
                             QObject* parent = nullptr);

    bool isEnabled() const;
    void setEnabled(bool on);
    // Asking for a sign-in: the user switched on while signed out, or a stored sign-in was refused.
    bool isAsking() const;
    QString unavailable() const;
    bool isSignedIn() const;
    bool isPaired() const;
    QString computerName() const;
    QString status() const;
    QString problem() const;

    Q_INVOKABLE void disconnect();
    // The sign-in section signed the user in: stop asking and switch on.
    Q_INVOKABLE void signedInBySection();

signals:
    void changed();

private:
    gateway::RemoteGateway* gateway() const;
    void follow(gateway::RemoteGateway* gateway);
    void followAccount();
    static void turnOn(gateway::RemoteGateway* gateway);

    AssistantConnectionServices services_;
    tessaline::Preferences& defaults_;
    QPointer<gateway::RemoteGateway> followed_;
    QPointer<AccountService> followedAccount_;
    bool asking_ = false;
    // "Last checked 5 seconds ago" goes stale without a poll to redraw it.
    QTimer tick_;
};

}  // namespace corvella
