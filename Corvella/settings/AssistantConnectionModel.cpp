#include "Corvella/settings/AssistantConnectionModel.h"

#include "Corvella/gateway/RemoteGateway.h"
#include "Corvella/reader/NoteReaderRules.h"
#include "Corvella/server/AccountService.h"
#include "Corvella/settings/SettingsEnvironment.h"
#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>

namespace corvella {

namespace {

AssistantConnectionServices assistantServicesFromEnvironment() {
    AssistantConnectionServices s;
    if (SettingsEnvironment* env = SettingsEnvironment::current()) {
        s.gateway = env->actions().remoteGateway;
        s.account = env->actions().account;
    }
    return s;
}

QString assistantText(const char* text) {
    return QCoreApplication::translate("AssistantConnectionGroup", text);
}

}  // namespace

AssistantConnectionModel::AssistantConnectionModel(QObject* parent)
    : AssistantConnectionModel(assistantServicesFromEnvironment(), tessaline::Preferences::standard(), parent) {}

AssistantConnectionModel::AssistantConnectionModel(AssistantConnectionServices services,
                                                   tessaline::Preferences& defaults, QObject* parent)
    : QObject(parent), services_(std::move(services)), defaults_(defaults) {
    connect(&defaults_, &tessaline::Preferences::changed, this, [this](const QString& key) {
        if (key.startsWith(QStringLiteral("remote_gateway_"))) emit changed();
    });
    tick_.setInterval(30000);
    connect(&tick_, &QTimer::timeout, this, &AssistantConnectionModel::changed);
    tick_.start();
    follow(gateway());
    followAccount();
}

void AssistantConnectionModel::followAccount() {
    AccountService* account = services_.account ? services_.account() : nullptr;
    if (!account || account == followedAccount_) return;
    followedAccount_ = account;
    connect(account, &AccountService::signedInChanged, this, &AssistantConnectionModel::changed);
}

bool AssistantConnectionModel::isAsking() const {
    const AccountService* account = services_.account ? services_.account() : nullptr;
    return asking_ || (isEnabled() && account && !account->notice().isEmpty());
}

QString AssistantConnectionModel::unavailable() const {
    const AccountService* account = services_.account ? services_.account() : nullptr;
    return account && account->hasServer() ? QString() : AccountService::notConfiguredMessage();
}

bool AssistantConnectionModel::isSignedIn() const {
    const AccountService* account = services_.account ? services_.account() : nullptr;
    return account && account->isSignedIn();
}

gateway::RemoteGateway* AssistantConnectionModel::gateway() const {
    return services_.gateway ? services_.gateway() : nullptr;
}

void AssistantConnectionModel::follow(gateway::RemoteGateway* g) {
    if (!g || g == followed_) return;
    followed_ = g;
    for (auto signal : {&gateway::RemoteGateway::phaseChanged, &gateway::RemoteGateway::lastPollChanged,
                        &gateway::RemoteGateway::lastErrorChanged})
        connect(g, signal, this, &AssistantConnectionModel::changed);
}

bool AssistantConnectionModel::isEnabled() const {
    return defaults_.boolValue(gateway::RemoteGatewayStore::enabledKey);
}

void AssistantConnectionModel::setEnabled(bool on) {
    if (on && !unavailable().isEmpty()) return;
    gateway::RemoteGateway* g = gateway();
    follow(g);
    followAccount();
    if (!on) {
        if (g) g->stop();
        asking_ = false;
    } else if (isSignedIn()) {
        turnOn(g);
    } else {
        asking_ = true;
    }
    emit changed();
}

bool AssistantConnectionModel::isPaired() const {
    const gateway::RemoteGateway* g = gateway();
    // The stored pairing, not its secret: the keyring may take long to answer, or never, and this is read
    // on the interface thread as the view draws.
    return g && g->store().pairedID().has_value();
}

QString AssistantConnectionModel::computerName() const {
    const auto name = defaults_.string(gateway::RemoteGatewayStore::nameKey);
    return name && !name->isEmpty() ? *name : assistantText("This computer");
}

QString AssistantConnectionModel::status() const {
    if (!isEnabled()) return assistantText("Off.");
    const gateway::RemoteGateway* g = gateway();
    const QDateTime last = g ? g->lastPoll() : QDateTime();
    if (!last.isValid()) return assistantText("Connecting.");
    const QDateTime now = services_.now ? services_.now() : QDateTime::currentDateTimeUtc();
    return assistantText("Connected. Last checked %1.").arg(NoteReaderRules::relativeTimeText(last, now));
}

QString AssistantConnectionModel::problem() const {
    const gateway::RemoteGateway* g = gateway();
    return g ? g->lastError() : QString();
}

void AssistantConnectionModel::turnOn(gateway::RemoteGateway* g) {
    if (!g) return;
    // The gateway outlives the pane; nothing waits for or cancels the pairing.
    auto turning = g->turnOn();
    Q_UNUSED(turning);
}

void AssistantConnectionModel::signedInBySection() {
    asking_ = false;
    gateway::RemoteGateway* g = gateway();
    follow(g);
    turnOn(g);
    emit changed();
}

void AssistantConnectionModel::disconnect() {
    gateway::RemoteGateway* g = gateway();
    if (!g) return;
    follow(g);
    auto removing = g->disconnect();
    Q_UNUSED(removing);
}

}  // namespace corvella

#include "moc_AssistantConnectionModel.cpp"
