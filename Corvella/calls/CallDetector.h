#pragma once

#include "Corvella/calls/ProcessApplications.h"
#include "Corvella/shell/ShellSeams.h"
#include "TessalineUtils/Clock.h"
#include "platform/audio/CaptureClients.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace corvella::calls {

// A call in some application: its desktop-file id and its name as the user sees it.
struct Call {
    QString bundleIdentifier;
    QString name;
    bool operator==(const Call&) const = default;
};

// Notices that the user is on a call: a call application or a browser that records from the microphone
// for `confirmation` is a call that began; once no such application has recorded for `release`, it ended.
// Main thread.
class CallDetector final : public QObject, public corvella::CallDetector {
    Q_OBJECT
    Q_PROPERTY(bool inCall READ inCall NOTIFY callChanged)
public:
    struct Dependencies {
        std::shared_ptr<platform::audio::CaptureClientList> clients;
        std::shared_ptr<ApplicationResolver> applications;
        tessaline::Clock* clock = nullptr;  // none: the system clock
        std::int64_t ownPid = 0;            // 0: this process
    };

    CallDetector(Dependencies deps, tessaline::Duration confirmation, tessaline::Duration release,
                 QObject* parent = nullptr);
    ~CallDetector() override;

    static CallDetector* shared();
    static void setShared(CallDetector* detector);

    const tessaline::Duration confirmation;
    const tessaline::Duration release;

    const std::optional<Call>& call() const { return call_; }
    const std::optional<Call>& candidate() const { return candidate_; }
    bool inCall() const { return call_.has_value(); }
    bool isWatching() const { return watchToken_.has_value(); }
    bool isPolling() const { return polling_.has_value(); }
    std::optional<QString> currentCallName() const override;

    // Told after `call` changed.
    std::function<void(const Call&)> onCallBegan;
    std::function<void(const Call&)> onCallEnded;

    void startWatching();
    // Forgets the current call without telling `onCallEnded`.
    void stopWatching();
    // One look at who holds the microphone.
    void evaluate();

    // The application a desktop-file id stands for in the two tables (Linux ids go through an alias
    // table); none when it is neither a call application nor a browser.
    static std::optional<QString> tableIdentifier(const QString& applicationId);
    static const QSet<QString>& callApplications();
    static const QSet<QString>& browsers();

signals:
    void callChanged();
    void candidateChanged();

private:
    std::optional<Call> microphoneHolder();
    void settle(const std::optional<Call>& holder);
    void setCall(std::optional<Call> call);
    void setCandidate(std::optional<Call> candidate);
    void updatePolling();
    void schedulePoll();
    tessaline::Clock& clock() const;

    Dependencies deps_;
    std::optional<Call> call_;
    std::optional<Call> candidate_;
    std::optional<int> watchToken_;
    std::optional<tessaline::TimerHandle> polling_;
    std::optional<tessaline::TimerHandle> confirming_;
    std::optional<tessaline::TimerHandle> releasing_;
};

}  // namespace corvella::calls
