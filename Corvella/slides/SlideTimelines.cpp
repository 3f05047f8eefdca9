#include "Corvella/slides/SlideTimelines.h"

#include "Corvella/capture/VoiceRecorder.h"
#include "Corvella/indicator/VoiceWaveformView.h"
#include "Corvella/onboarding/OnboardingFlow.h"
#include "TessalineOnboarding/Permissions.h"

#include <chrono>

namespace corvella {

namespace {
tessaline::Clock* slideClockOverride = nullptr;

tessaline::Duration slideSeconds(double seconds) {
    return std::chrono::duration_cast<tessaline::Duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

tessaline::Clock& SlideClock::current() {
    return slideClockOverride ? *slideClockOverride : tessaline::Clock::system();
}

void SlideClock::setForTesting(tessaline::Clock* clock) {
    slideClockOverride = clock;
}

PromiseEntrance::PromiseEntrance(QObject* parent) : QObject(parent) {}

PromiseEntrance::~PromiseEntrance() {
    for (const auto& timer : timers_) timer.cancel();
}

void PromiseEntrance::start() {
    if (started_) return;
    started_ = true;
    headingShown_ = true;
    emit changed();
    tessaline::Clock& clock = SlideClock::current();
    timers_.push_back(clock.schedule(slideSeconds(0.7), this, [this] { step(0); }));
    timers_.push_back(clock.schedule(slideSeconds(0.9), this, [this] { step(1); }));
    timers_.push_back(clock.schedule(slideSeconds(2.3), this, [this] { step(2); }));
}

void PromiseEntrance::step(int index) {
    switch (index) {
        case 0:
            if (!soundPlayed_) emit introDue();
            soundPlayed_ = true;
            break;
        case 1:
            demoShown_ = true;
            break;
        case 2:
            buttonShown_ = true;
            break;
    }
    emit changed();
}

void PromiseEntrance::cancel() {
    for (const auto& timer : timers_) timer.cancel();
    timers_.clear();
    soundPlayed_ = true;  // a sound after the slide has gone would outlive its window
    if (!started_) return;
    demoShown_ = buttonShown_ = true;
    emit changed();
}

DictationDemoTimeline::DictationDemoTimeline(QObject* parent) : QObject(parent) {}

DictationDemoTimeline::~DictationDemoTimeline() {
    timer_.cancel();
}

void DictationDemoTimeline::setWordCount(int count) {
    if (wordCount_ == count) return;
    wordCount_ = count;
    emit wordCountChanged();
}

QStringList DictationDemoTimeline::words(const QString& sentence) {
    return sentence.split(u' ', Qt::SkipEmptyParts);
}

void DictationDemoTimeline::after(double seconds, std::function<void()> then) {
    timer_ = SlideClock::current().schedule(slideSeconds(seconds), this, std::move(then));
}

void DictationDemoTimeline::start() {
    if (running_) return;
    running_ = true;
    cycle();
}

void DictationDemoTimeline::stop() {
    running_ = false;
    timer_.cancel();
}

void DictationDemoTimeline::cycle() {
    if (!running_) return;
    isListening_ = true;
    emit changed();
    auto showWord = std::make_shared<std::function<void(int)>>();
    *showWord = [this, showWord](int k) {
        if (k <= wordCount_) {
            visibleWords_ = k;
            emit changed();
            after(0.26, [showWord, k] { (*showWord)(k + 1); });
            return;
        }
        isListening_ = false;
        emit changed();
        after(2.2, [this] {
            visibleWords_ = 0;
            emit changed();
            after(0.9, [this] { cycle(); });
        });
    };
    after(0.42, [showWord] { (*showWord)(1); });
}

ToggleDemoTimeline::ToggleDemoTimeline(QObject* parent) : QObject(parent) {}

ToggleDemoTimeline::~ToggleDemoTimeline() {
    timer_.cancel();
}

void ToggleDemoTimeline::start() {
    if (running_) return;
    running_ = true;
    timer_ = SlideClock::current().schedule(slideSeconds(offSeconds), this, [this] { flip(); });
}

void ToggleDemoTimeline::stop() {
    running_ = false;
    timer_.cancel();
}

void ToggleDemoTimeline::flip() {
    if (!running_) return;
    isOn_ = !isOn_;
    emit isOnChanged();
    timer_ = SlideClock::current().schedule(slideSeconds(isOn_ ? onSeconds : offSeconds), this, [this] { flip(); });
}

AccessibilityWatch::AccessibilityWatch(QObject* parent) : QObject(parent) {}

AccessibilityWatch::~AccessibilityWatch() {
    cancel();
}

QObject* AccessibilityWatch::flowObject() const {
    return flow_;
}

void AccessibilityWatch::setFlowObject(QObject* flow) {
    flow_ = qobject_cast<OnboardingFlow*>(flow);
    emit flowChanged();
}

void AccessibilityWatch::start() {
    if (!flow_ || flow_->accessibility() == tessaline::PermissionCardState::granted) return;
    cancelled_ = false;
    poll();
}

void AccessibilityWatch::cancel() {
    cancelled_ = true;
    timer_.cancel();
}

void AccessibilityWatch::poll() {
    if (cancelled_ || !flow_) return;
    if (!tessaline::AccessibilityTrust::isTrusted()) {
        timer_ = SlideClock::current().schedule(slideSeconds(pollSeconds), this, [this] { poll(); });
        return;
    }
    flow_->setAccessibility(tessaline::PermissionCardState::granted);
    timer_ = SlideClock::current().schedule(slideSeconds(advanceSeconds), this, [this] {
        if (!cancelled_ && flow_ && flow_->step() == OnboardingFlow::Step::accessibility) flow_->advance();
    });
}

namespace {
MicrophoneMeter::Capture recorderCapture() {
    // The meter's own recorder, independent of dictation's; it spools nothing.
    auto recorder = std::make_shared<VoiceRecorder>();
    return {[recorder]() -> QCoro::Task<> {
                auto starting = recorder->startRecording();
                co_await std::move(starting);
            },
            [recorder] { recorder->stopRecording(true); }, [recorder] { recorder->engineSession().stop(); },
            [recorder] { return double(recorder->level()); }, &recorder->audioBandsStore};
}
}  // namespace

MicrophoneMeter::MicrophoneMeter(QObject* parent) : MicrophoneMeter(recorderCapture(), parent) {}

void MicrophoneMeter::feed(QObject* waveform) const {
    if (auto* view = qobject_cast<VoiceWaveformView*>(waveform)) view->setBandsStore(capture_.bands);
}

MicrophoneMeter::MicrophoneMeter(Capture capture, QObject* parent) : QObject(parent), capture_(std::move(capture)) {
    levelTick_.setInterval(33);
    connect(&levelTick_, &QTimer::timeout, this, &MicrophoneMeter::levelChanged);
}

MicrophoneMeter::~MicrophoneMeter() {
    gone_ = true;
    stopMetering();
}

double MicrophoneMeter::level() const {
    return isMetering_ && capture_.level ? capture_.level() : 0.0;
}

void MicrophoneMeter::setMetering(bool on) {
    if (isMetering_ == on) return;
    isMetering_ = on;
    emit isMeteringChanged();
    emit levelChanged();
}

void MicrophoneMeter::startMetering() {
    auto starting = startMeteringTask();
    Q_UNUSED(starting);
}

QCoro::Task<> MicrophoneMeter::startMeteringTask() {
    if (isMetering_ || starting_ || gone_) co_return;
    QPointer<MicrophoneMeter> self(this);
    starting_ = true;
    Capture capture = capture_;
    try {
        auto starting = capture.start();
        co_await std::move(starting);
    } catch (...) {
        if (self) self->starting_ = false;
        co_return;
    }
    if (!self || self->gone_) {
        // The slide went while the capture was starting: nothing on screen may keep it open.
        if (capture.stop) capture.stop();
        if (self) self->starting_ = false;
        co_return;
    }
    starting_ = false;
    setMetering(true);
    timeout_ = SlideClock::current().schedule(slideSeconds(timeoutSeconds), this, [this] { stopMetering(); });
    levelTick_.start();
}

void MicrophoneMeter::stopMetering() {
    timeout_.cancel();
    levelTick_.stop();
    if (!isMetering_) return;
    capture_.stop();
    setMetering(false);
}

void MicrophoneMeter::microphoneChanged() {
    if (!isMetering_) return;
    stopMetering();
    if (capture_.release) capture_.release();
    startMetering();
}

void MicrophoneMeter::slideGone() {
    gone_ = true;
    stopMetering();
}

}  // namespace corvella

#include "moc_SlideTimelines.cpp"
