#include "Corvella/capture/AudioDeviceClient.h"
#include "Corvella/capture/DictationSpool.h"
#include "Corvella/capture/RankedInputDevice.h"
#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/DictationControllerLog.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace corvella {

using namespace std::chrono_literals;

namespace {
constexpr float kLiveLevel = 0.05f;

float largestMagnitude(const std::vector<float>& samples) {
    float m = 0;
    for (float v : samples) m = std::max(m, std::fabs(v));
    return m;
}
}  // namespace

void DictationController::startMicrophoneWatch(std::uint64_t s) {
    deafMicrophoneWatch_.cancel();
    QPointer<DictationController> self(this);
    deafMicrophoneWatch_ = MainTask::start([self, s](tessaline::CancellationToken token) -> QCoro::Task<> {
        if (!self) co_return;
        auto watching = self->watchForSilentMicrophone(s, token);
        co_await std::move(watching);
    });
}

void DictationController::startCapWatch(std::uint64_t s) {
    capWatch_.cancel();
    QPointer<DictationController> self(this);
    capWatch_ = MainTask::start([self, s](tessaline::CancellationToken token) -> QCoro::Task<> {
        if (!self) co_return;
        auto capping = self->finishAtCap(s, token);
        co_await std::move(capping);
    });
}

void DictationController::stopMicrophoneWatches() {
    sessionHoldsMicrophone_ = false;
    deafMicrophoneWatch_.cancel();
    deafMicrophoneWatch_ = MainTask();
    capWatch_.cancel();
    capWatch_ = MainTask();
}

void DictationController::noteMicrophoneFailure(const QString& message) {
    state_.setLastError(message);
    if (!services_.deviceClient) return;
    if (!microphoneFailure_) {
        // The device list is reported on the sound server's thread.
        QPointer<DictationController> self(this);
        services_.deviceClient->observeDeviceList([self] {
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (self) self->microphonesChanged();
                },
                Qt::QueuedConnection);
        });
    }
    microphoneFailure_ = message;
}

void DictationController::clearMicrophoneFailure() {
    if (!microphoneFailure_) return;
    if (state_.lastError() == microphoneFailure_) state_.setLastError(std::nullopt);
    microphoneFailure_.reset();
    if (services_.deviceClient) services_.deviceClient->stopObservingDeviceList();
}

void DictationController::microphonesChanged() {
    if (!microphoneFailure_ || inputDeviceIDs().empty()) return;
    qCInfo(lcDictationController) << "a microphone is connected again";
    clearMicrophoneFailure();
}

std::vector<QString> DictationController::inputDeviceIDs() const {
    std::vector<QString> ids;
    if (!services_.deviceClient) return ids;
    for (const auto& input : MicrophoneInput::connected(*services_.deviceClient)) ids.push_back(input.uid);
    return ids;
}

bool DictationController::lidClosed() const {
    return services_.hardware && isClamshellMode(*services_.hardware);
}

QCoro::Task<> DictationController::watchForSilentMicrophone(std::uint64_t s, tessaline::CancellationToken token) {
    QPointer<DictationController> self(this);
    auto ids = inputDeviceIDs();
    std::set<QString> known(ids.begin(), ids.end());
    std::vector<QString> appeared;
    auto watchStart = clock_.monotonic();
    std::optional<tessaline::Duration> liveSince;
    while (!token.isCancelled() && self && sessionHoldsMicrophone_ && sessionNumber_ == s) {
        try {
            auto pause = clock_.sleep(500ms, token);
            co_await std::move(pause);
        } catch (const tessaline::CancellationError&) {
        }
        if (token.isCancelled() || !self || !sessionHoldsMicrophone_ || sessionNumber_ != s) co_return;
        if (recorder_->audioLevelStore.level() > kLiveLevel) co_return;
        const auto currentIDs = inputDeviceIDs();
        const std::set<QString> current(currentIDs.begin(), currentIDs.end());
        for (const auto& id : currentIDs)
            if (!known.count(id) && std::find(appeared.begin(), appeared.end(), id) == appeared.end())
                appeared.push_back(id);
        const auto now = clock_.monotonic();
        if (indicator_->isCapturing() && !liveSince) liveSince = now;
        const auto deadline = liveSince ? *liveSince + 3s : watchStart + 8s;
        if (!appeared.empty() || now >= deadline) {
            if (recorder_->isRecording()) {
                const auto samples = recorder_->sampleBuffer.snapshot();
                if (!samples.empty() && largestMagnitude(samples) >= DictationSpool::heardMagnitude) co_return;
            }
            auto moving = moveToAnotherMicrophone(s, appeared);
            co_await std::move(moving);
            if (!self) co_return;
            appeared.clear();
            watchStart = clock_.monotonic();
            liveSince.reset();
        }
        known = current;
    }
}

QCoro::Task<bool> DictationController::moveToAnotherMicrophone(std::uint64_t s, std::vector<QString> appeared) {
    if (!sessionHoldsMicrophone_ || sessionNumber_ != s || !recorder_->isRecording()) co_return false;
    const bool another =
        services_.deviceClient && recorder_->inputFallback.moveOn(appeared, *services_.deviceClient, lidClosed());
    if (!another) {
        qCInfo(lcDictationController) << "nothing heard, and no other microphone to try";
        co_return false;
    }
    qCInfo(lcDictationController) << "nothing heard; moving to another microphone";
    fallbacksThisSession_ += 1;
    indicator_->setCapturing(false);
    QPointer<DictationController> self(this);
    MainTask restart = MainTask::start([self, s](tessaline::CancellationToken) -> QCoro::Task<> {
        if (!self) co_return;
        auto restarting = self->restartOnNextMicrophone(s);
        co_await std::move(restarting);
    });
    recorderStart_ = restart;
    auto ending = restart.finished();
    co_await std::move(ending);
    if (!self) co_return false;
    if (sessionHoldsMicrophone_ && sessionNumber_ == s) co_return recorder_->isRecording();
    if (sessionNumber_ == s && !(recorderStart_ == restart)) recorder_->stopRecording(true);
    co_return false;
}

QCoro::Task<> DictationController::restartOnNextMicrophone(std::uint64_t s) {
    const auto restartAt = clock_.monotonic();
    recorder_->stopRecording(false);
    if (!sessionHoldsMicrophone_ || sessionNumber_ != s) co_return;
    QPointer<DictationController> self(this);
    auto onLive = [self, restartAt] {
        QMetaObject::invokeMethod(
            self.data(),
            [self, restartAt] {
                if (self) self->noteCaptureLive(self->clock_.monotonic() - restartAt);
            },
            Qt::QueuedConnection);
    };
    try {
        auto starting = recorder_->startRecording(onLive);
        co_await std::move(starting);
    } catch (const std::exception& e) {
        if (!self) co_return;
        qCCritical(lcDictationController).noquote() << "another microphone would not start:" << describe(e);
        // Left recording with no capture, the rest of the speech would vanish unheard: end the
        // dictation now, and say why.
        if (sessionHoldsMicrophone_ && sessionNumber_ == s) {
            microphoneLostSession_ = s;
            MainTask::start([self, s](tessaline::CancellationToken) -> QCoro::Task<> {
                if (!self) co_return;
                auto ending = self->finishOnOwn(s);
                co_await std::move(ending);
            });
        }
    }
}

QCoro::Task<> DictationController::finishAtCap(std::uint64_t s, tessaline::CancellationToken token) {
    QPointer<DictationController> self(this);
    try {
        auto waiting = clock_.sleep(capDuration, token);
        co_await std::move(waiting);
    } catch (const tessaline::CancellationError&) {
        co_return;
    }
    if (token.isCancelled() || !self || !sessionHoldsMicrophone_ || sessionNumber_ != s) co_return;
    qCInfo(lcDictationController) << "dictation reached the 20 minute cap; finishing it";
    cappedSession_ = s;
    capWatch_ = MainTask();
    auto ending = finishOnOwn(s);
    co_await std::move(ending);
}

// The key is still down: take what it armed, forget the hold so its release does nothing, and
// finish as if it had been released.
QCoro::Task<> DictationController::finishOnOwn(std::uint64_t s) {
    if (sessionNumber_ != s) co_return;
    std::optional<LetterBinding> armed;
    if (monitor_) {
        armed = monitor_->armedBinding();
        monitor_->reset();
    }
    auto finishing = finish(armed);
    co_await std::move(finishing);
}

}  // namespace corvella
