#include "Corvella/calls/CallDetector.h"

#include "TessalineUtils/Logging.h"

#include <QHash>
#include <QPointer>

#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcCallDetector)
CORVELLA_LOG(lcCallDetector, "CallDetector")

namespace corvella::calls {

using namespace std::chrono_literals;

namespace {

CallDetector* sharedDetector = nullptr;

// The desktop's names for the programs of the two tables.
const QHash<QString, QString>& linuxAliases() {
    static const QHash<QString, QString> aliases{
        {QStringLiteral("zoom"), QStringLiteral("us.zoom.xos")},
        {QStringLiteral("us.zoom.zoom"), QStringLiteral("us.zoom.xos")},
        {QStringLiteral("teams"), QStringLiteral("com.microsoft.teams")},
        {QStringLiteral("teams-for-linux"), QStringLiteral("com.microsoft.teams")},
        {QStringLiteral("com.github.ismaelmartinez.teams_for_linux"), QStringLiteral("com.microsoft.teams")},
        {QStringLiteral("webex"), QStringLiteral("com.cisco.webexmeetingsapp")},
        {QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slackmacgap")},
        {QStringLiteral("com.slack.slack"), QStringLiteral("com.tinyspeck.slackmacgap")},
        {QStringLiteral("discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("com.discordapp.discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("skypeforlinux"), QStringLiteral("com.skype.skype")},
        {QStringLiteral("com.skype.client"), QStringLiteral("com.skype.skype")},
        {QStringLiteral("signal-desktop"), QStringLiteral("org.whispersystems.signal-desktop")},
        {QStringLiteral("org.signal.signal"), QStringLiteral("org.whispersystems.signal-desktop")},
        {QStringLiteral("telegramdesktop"), QStringLiteral("com.tdesktop.Telegram")},
        {QStringLiteral("telegram-desktop"), QStringLiteral("com.tdesktop.Telegram")},
        {QStringLiteral("org.telegram.desktop"), QStringLiteral("com.tdesktop.Telegram")},
        {QStringLiteral("whatsapp-for-linux"), QStringLiteral("net.whatsapp.WhatsApp")},
        {QStringLiteral("com.github.eneshecan.whatsappforlinux"), QStringLiteral("net.whatsapp.WhatsApp")},
        {QStringLiteral("jitsi-meet"), QStringLiteral("org.jitsi.jitsi-meet")},
        {QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("google-chrome-beta"), QStringLiteral("com.google.Chrome.beta")},
        {QStringLiteral("google-chrome-unstable"), QStringLiteral("com.google.Chrome.canary")},
        {QStringLiteral("chromium"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("org.chromium.chromium"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("org.gnome.epiphany"), QStringLiteral("com.apple.Safari")},
        {QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("com.microsoft.edge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("brave-browser"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("vivaldi-stable"), QStringLiteral("com.vivaldi.Vivaldi")},
        {QStringLiteral("opera"), QStringLiteral("com.operasoftware.Opera")},
        {QStringLiteral("com.opera.opera"), QStringLiteral("com.operasoftware.Opera")},
        {QStringLiteral("zen"), QStringLiteral("app.zen-browser.zen")},
        {QStringLiteral("app.zen_browser.zen"), QStringLiteral("app.zen-browser.zen")},
    };
    return aliases;
}

// Exact, or ignoring case, or the table's id followed by a dot and more (a helper's id).
std::optional<QString> findInTable(const QSet<QString>& table, const QString& id) {
    if (table.contains(id)) return id;
    const QString lower = id.toLower();
    for (const QString& entry : table) {
        const QString e = entry.toLower();
        if (lower == e || (lower.startsWith(e) && lower.size() > e.size() && lower[e.size()] == u'.')) return entry;
    }
    return std::nullopt;
}

}  // namespace

const QSet<QString>& CallDetector::callApplications() {
    static const QSet<QString> ids{QStringLiteral("us.zoom.xos"),
                                   QStringLiteral("com.microsoft.teams"),
                                   QStringLiteral("com.microsoft.teams2"),
                                   QStringLiteral("com.cisco.webexmeetingsapp"),
                                   QStringLiteral("com.cisco.webexteams"),
                                   QStringLiteral("Cisco-Systems.Spark"),
                                   QStringLiteral("com.logmein.GoToMeeting"),
                                   QStringLiteral("com.amazon.Chime"),
                                   QStringLiteral("com.bluejeans.BlueJeans"),
                                   QStringLiteral("com.ringcentral.glip"),
                                   QStringLiteral("com.zoom.Workplace"),
                                   QStringLiteral("com.google.meetings"),
                                   QStringLiteral("com.whereby.desktop"),
                                   QStringLiteral("com.around.Around"),
                                   QStringLiteral("town.gather.desktop"),
                                   QStringLiteral("org.jitsi.jitsi-meet"),
                                   QStringLiteral("com.apple.FaceTime"),
                                   QStringLiteral("com.tinyspeck.slackmacgap"),
                                   QStringLiteral("com.hnc.Discord"),
                                   QStringLiteral("com.skype.skype"),
                                   QStringLiteral("net.whatsapp.WhatsApp"),
                                   QStringLiteral("desktop.WhatsApp"),
                                   QStringLiteral("org.whispersystems.signal-desktop"),
                                   QStringLiteral("ru.keepcoder.Telegram"),
                                   QStringLiteral("com.tdesktop.Telegram")};
    return ids;
}

const QSet<QString>& CallDetector::browsers() {
    static const QSet<QString> ids{
        QStringLiteral("com.google.Chrome"),        QStringLiteral("com.google.Chrome.beta"),
        QStringLiteral("com.google.Chrome.canary"), QStringLiteral("com.apple.Safari"),
        QStringLiteral("com.microsoft.edgemac"),    QStringLiteral("org.mozilla.firefox"),
        QStringLiteral("com.brave.Browser"),        QStringLiteral("company.thebrowser.Browser"),
        QStringLiteral("company.thebrowser.dia"),   QStringLiteral("com.vivaldi.Vivaldi"),
        QStringLiteral("com.operasoftware.Opera"),  QStringLiteral("com.kagi.kagimacOS"),
        QStringLiteral("ai.perplexity.comet"),      QStringLiteral("com.openai.atlas"),
        QStringLiteral("app.zen-browser.zen")};
    return ids;
}

std::optional<QString> CallDetector::tableIdentifier(const QString& applicationId) {
    if (applicationId.isEmpty()) return std::nullopt;
    const QString id = linuxAliases().value(applicationId.toLower(), applicationId);
    if (auto found = findInTable(callApplications(), id)) return found;
    return findInTable(browsers(), id);
}

CallDetector::CallDetector(Dependencies deps, tessaline::Duration confirmation, tessaline::Duration release,
                           QObject* parent)
    : QObject(parent), confirmation(confirmation), release(release), deps_(std::move(deps)) {
    if (deps_.ownPid == 0) deps_.ownPid = ::getpid();
}

CallDetector::~CallDetector() {
    stopWatching();
    if (sharedDetector == this) sharedDetector = nullptr;
}

CallDetector* CallDetector::shared() {
    return sharedDetector;
}

void CallDetector::setShared(CallDetector* detector) {
    sharedDetector = detector;
}

tessaline::Clock& CallDetector::clock() const {
    return deps_.clock ? *deps_.clock : tessaline::Clock::system();
}

std::optional<QString> CallDetector::currentCallName() const {
    if (!call_) return std::nullopt;
    return call_->name;
}

void CallDetector::startWatching() {
    if (watchToken_) return;
    QPointer<CallDetector> self(this);
    watchToken_ = deps_.clients->watchCaptureClients([self] {
        if (self) self->evaluate();
    });
    if (!watchToken_) {
        qCCritical(lcCallDetector, "could not watch the process list, %d", -1);
        return;
    }
    evaluate();
}

void CallDetector::stopWatching() {
    if (polling_) polling_->cancel();
    polling_.reset();
    if (confirming_) confirming_->cancel();
    confirming_.reset();
    if (releasing_) releasing_->cancel();
    releasing_.reset();
    setCandidate(std::nullopt);
    if (watchToken_) deps_.clients->unwatchCaptureClients(*watchToken_);
    watchToken_.reset();
    setCall(std::nullopt);
}

void CallDetector::evaluate() {
    settle(microphoneHolder());
    updatePolling();
}

std::optional<Call> CallDetector::microphoneHolder() {
    for (const platform::audio::CaptureClient& client : deps_.clients->captureClients()) {
        if (!client.pid || *client.pid == deps_.ownPid || !client.running) continue;
        const std::optional<DesktopApplication> app = deps_.applications->applicationFor(*client.pid);
        if (!app || !tableIdentifier(app->id)) continue;
        return Call{app->id, app->name};
    }
    return std::nullopt;
}

void CallDetector::setCall(std::optional<Call> call) {
    if (call_ == call) return;
    call_ = std::move(call);
    emit callChanged();
}

void CallDetector::setCandidate(std::optional<Call> candidate) {
    if (candidate_ == candidate) return;
    candidate_ = std::move(candidate);
    emit candidateChanged();
}

void CallDetector::settle(const std::optional<Call>& holder) {
    auto cancel = [](std::optional<tessaline::TimerHandle>& timer) {
        if (timer) timer->cancel();
        timer.reset();
    };
    if (holder && holder == call_) {
        cancel(releasing_);
        cancel(confirming_);
        setCandidate(std::nullopt);
        return;
    }
    if (holder) {
        if (holder == candidate_) return;
        setCandidate(holder);
        cancel(releasing_);
        cancel(confirming_);
        qCInfo(lcCallDetector, "the microphone was taken by %s", qUtf8Printable(holder->bundleIdentifier));
        QPointer<CallDetector> self(this);
        confirming_ = clock().schedule(confirmation, this, [self, held = *holder] {
            if (!self || self->candidate_ != held) return;
            self->setCandidate(std::nullopt);
            self->confirming_.reset();
            self->setCall(held);
            if (self->onCallBegan) self->onCallBegan(held);
            if (self) self->updatePolling();
        });
        return;
    }
    cancel(confirming_);
    setCandidate(std::nullopt);
    if (!call_) {
        cancel(releasing_);
        return;
    }
    if (releasing_) return;
    QPointer<CallDetector> self(this);
    releasing_ = clock().schedule(release, this, [self] {
        if (!self || !self->call_) return;
        const Call ended = *self->call_;
        self->releasing_.reset();
        self->setCall(std::nullopt);
        qCInfo(lcCallDetector, "the call in %s ended", qUtf8Printable(ended.name));
        if (self->onCallEnded) self->onCallEnded(ended);
        if (self) self->updatePolling();
    });
}

void CallDetector::updatePolling() {
    if (call_ || candidate_) {
        if (!polling_) schedulePoll();
        return;
    }
    if (polling_) polling_->cancel();
    polling_.reset();
}

void CallDetector::schedulePoll() {
    QPointer<CallDetector> self(this);
    polling_ = clock().schedule(2s, this, [self] {
        if (!self) return;
        self->polling_.reset();
        self->evaluate();
        if (self && !self->polling_ && (self->call_ || self->candidate_)) self->schedulePoll();
    });
}

}  // namespace corvella::calls

#include "moc_CallDetector.cpp"
