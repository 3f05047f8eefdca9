#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella {

class AccountService;

// The account's sign-in section: asks for a one-time code for an e-mail address, then trades the
// code for a sign-in. Shows one step at a time as under way, and the last step's failure.
class AccountSignInModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(bool codeSent READ isCodeSent NOTIFY changed)
    Q_PROPERTY(QString sentTo READ sentTo NOTIFY changed)
    Q_PROPERTY(QString progress READ progress NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    // Whether there is an account server to sign in to; without one the section says so and asks nothing.
    Q_PROPERTY(bool available READ isAvailable NOTIFY changed)
    Q_PROPERTY(QString unavailableText READ unavailableText CONSTANT)
    // What the user should know before signing in, such as a stored sign-in that was refused.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
public:
    explicit AccountSignInModel(QObject* parent = nullptr);
    AccountSignInModel(std::function<AccountService*()> account, QObject* parent = nullptr);

    bool isBusy() const { return busy_.has_value(); }
    bool isCodeSent() const { return !sentTo_.isEmpty(); }
    QString sentTo() const { return sentTo_; }
    QString failure() const { return failure_; }
    // What is under way, empty when nothing is.
    QString progress() const;
    bool isAvailable() const;
    static QString unavailableText();
    QString notice() const;

    Q_INVOKABLE void sendCode(const QString& email);
    Q_INVOKABLE void signIn(const QString& email, const QString& code);

signals:
    void changed();
    // The account holds a new sign-in.
    void succeeded();

private:
    enum class Step { code, signIn };
    static QCoro::Task<> run(QPointer<AccountSignInModel> self, QCoro::Task<std::optional<QString>> step, Step kind,
                             QString email);
    AccountService* account() const;
    bool begin(Step step);

    std::function<AccountService*()> account_;
    std::optional<Step> busy_;
    QString sentTo_;
    QString failure_;
};

}  // namespace corvella
