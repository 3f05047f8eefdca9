#include "Corvella/settings/AccountSignInModel.h"

#include "Corvella/server/AccountService.h"
#include "Corvella/settings/SettingsEnvironment.h"

#include <QCoreApplication>

namespace corvella {

namespace {
std::function<AccountService*()> accountFromEnvironment() {
    SettingsEnvironment* env = SettingsEnvironment::current();
    return env ? env->actions().account : nullptr;
}
}  // namespace

AccountSignInModel::AccountSignInModel(QObject* parent) : AccountSignInModel(accountFromEnvironment(), parent) {}

AccountSignInModel::AccountSignInModel(std::function<AccountService*()> account, QObject* parent)
    : QObject(parent), account_(std::move(account)) {
    if (AccountService* service = this->account())
        connect(service, &AccountService::signedInChanged, this, &AccountSignInModel::changed);
}

AccountService* AccountSignInModel::account() const {
    return account_ ? account_() : nullptr;
}

bool AccountSignInModel::isAvailable() const {
    const AccountService* service = account();
    return service && service->hasServer();
}

QString AccountSignInModel::unavailableText() {
    return AccountService::notConfiguredMessage();
}

QString AccountSignInModel::notice() const {
    const AccountService* service = account();
    return service ? service->notice() : QString();
}

QString AccountSignInModel::progress() const {
    if (!busy_) return {};
    return *busy_ == Step::code ? QCoreApplication::translate("AccountSignIn", "Sending a code…")
                                : QCoreApplication::translate("AccountSignIn", "Signing in…");
}

bool AccountSignInModel::begin(Step step) {
    if (busy_) return false;
    if (!isAvailable()) {
        failure_ = AccountService::notConfiguredMessage();
        emit changed();
        return false;
    }
    busy_ = step;
    failure_.clear();
    emit changed();
    return true;
}

void AccountSignInModel::sendCode(const QString& email) {
    if (!begin(Step::code)) return;
    auto running = run(QPointer(this), account()->requestCode(email), Step::code, email.trimmed());
    Q_UNUSED(running);
}

void AccountSignInModel::signIn(const QString& email, const QString& code) {
    if (!begin(Step::signIn)) return;
    auto running = run(QPointer(this), account()->signIn(email, code), Step::signIn, email.trimmed());
    Q_UNUSED(running);
}

// The section may close while the server is asked; the answer then goes nowhere.
QCoro::Task<> AccountSignInModel::run(QPointer<AccountSignInModel> self, QCoro::Task<std::optional<QString>> step,
                                      Step kind, QString email) {
    const std::optional<QString> failure = co_await std::move(step);
    if (!self) co_return;
    self->busy_.reset();
    self->failure_ = failure.value_or(QString());
    if (!failure && kind == Step::code) self->sentTo_ = email;
    if (!failure && kind == Step::signIn) self->sentTo_.clear();
    emit self->changed();
    if (!failure && kind == Step::signIn) emit self->succeeded();
}

}  // namespace corvella

#include "moc_AccountSignInModel.cpp"
