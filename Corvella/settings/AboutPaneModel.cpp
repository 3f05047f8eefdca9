#include "Corvella/settings/AboutPaneModel.h"

#include "Corvella/server/ServerConsent.h"
#include "TessalineUtils/Preferences.h"

namespace corvella {

namespace {
using Purpose = EnhancementClient::Purpose;

bool allows(Purpose purpose) {
    return ServerConsent(tessaline::Preferences::standard()).allows(purpose);
}

void set(Purpose purpose, bool on) {
    ServerConsent consent(tessaline::Preferences::standard());
    if (on)
        consent.grant(purpose);
    else
        consent.revoke(purpose);
}
}  // namespace

AboutPaneModel::AboutPaneModel(QObject* parent) : QObject(parent) {
    connect(&tessaline::Preferences::standard(), &tessaline::Preferences::changed, this, [this](const QString& key) {
        if (key == ServerConsent::storedKey()) emit consentChanged();
    });
}

bool AboutPaneModel::sendsSummaries() const {
    return allows(Purpose::summaries);
}
bool AboutPaneModel::sendsQuestions() const {
    return allows(Purpose::ask);
}
bool AboutPaneModel::sendsTasks() const {
    return allows(Purpose::tasks);
}
void AboutPaneModel::setSendsSummaries(bool on) {
    set(Purpose::summaries, on);
}
void AboutPaneModel::setSendsQuestions(bool on) {
    set(Purpose::ask, on);
}
void AboutPaneModel::setSendsTasks(bool on) {
    set(Purpose::tasks, on);
}

}  // namespace corvella

#include "moc_AboutPaneModel.cpp"
