#pragma once

#include "TessalineUtils/Clock.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace corvella {

class OnboardingFlow;
class ThreadSafeAudioBands;

// Timed work of the slides runs on a clock, so tests move time by hand. Each timeline is owned by
// its view and cancelled with it.
class SlideClock {
public:
    static tessaline::Clock& current();
    static void setForTesting(tessaline::Clock* clock);
};

// The promise slide's entrance: the heading at once, the intro sound at 0.7 s, the demonstration
// at 0.9 s, the button at 2.3 s. Cancelled early, the rest shows at once but the sound stays silent:
// the window it belonged to is gone.
class PromiseEntrance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool headingShown READ headingShown NOTIFY changed)
    Q_PROPERTY(bool demoShown READ demoShown NOTIFY changed)
    Q_PROPERTY(bool buttonShown READ buttonShown NOTIFY changed)
public:
    explicit PromiseEntrance(QObject* parent = nullptr);
    ~PromiseEntrance() override;
    bool headingShown() const { return headingShown_; }
    bool demoShown() const { return demoShown_; }
    bool buttonShown() const { return buttonShown_; }
    Q_INVOKABLE void start();
    Q_INVOKABLE void cancel();
Q_SIGNALS:
    void changed();
    // The moment for the intro sound; never once the entrance was cancelled.
    void introDue();

private:
    void step(int index);
    std::vector<tessaline::TimerHandle> timers_;
    bool headingShown_ = false;
    bool demoShown_ = false;
    bool buttonShown_ = false;
    bool started_ = false;
    bool soundPlayed_ = false;
};

// The dictation demonstration's loop: listening, words one by one, a pause, clearing.
class DictationDemoTimeline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int wordCount READ wordCount WRITE setWordCount NOTIFY wordCountChanged)
    Q_PROPERTY(int visibleWords READ visibleWords NOTIFY changed)
    Q_PROPERTY(bool isListening READ isListening NOTIFY changed)
public:
    explicit DictationDemoTimeline(QObject* parent = nullptr);
    ~DictationDemoTimeline() override;
    int wordCount() const { return wordCount_; }
    void setWordCount(int count);
    int visibleWords() const { return visibleWords_; }
    bool isListening() const { return isListening_; }
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    // The words of a sentence as the demonstration types them.
    static QStringList words(const QString& sentence);

Q_SIGNALS:
    void changed();
    void wordCountChanged();

private:
    void cycle();
    void after(double seconds, std::function<void()> then);
    tessaline::TimerHandle timer_;
    int wordCount_ = 0;
    int visibleWords_ = 0;
    bool isListening_ = false;
    bool running_ = false;
};

// The accessibility slide's pictured switch: off for 1.6 s, on for 2.2 s, over and over.
class ToggleDemoTimeline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOn READ isOn NOTIFY isOnChanged)
public:
    explicit ToggleDemoTimeline(QObject* parent = nullptr);
    ~ToggleDemoTimeline() override;
    static constexpr double offSeconds = 1.6;
    static constexpr double onSeconds = 2.2;
    bool isOn() const { return isOn_; }
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void isOnChanged();

private:
    void flip();
    tessaline::TimerHandle timer_;
    bool isOn_ = false;
    bool running_ = false;
};

// Watches for accessibility trust while its slide is shown; once granted it moves the flow on
// after 0.9 s, unless the user already has.
class AccessibilityWatch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* flow READ flowObject WRITE setFlowObject NOTIFY flowChanged)
public:
    explicit AccessibilityWatch(QObject* parent = nullptr);
    ~AccessibilityWatch() override;
    QObject* flowObject() const;
    void setFlowObject(QObject* flow);
    Q_INVOKABLE void start();
    Q_INVOKABLE void cancel();
    static constexpr double pollSeconds = 0.3;
    static constexpr double advanceSeconds = 0.9;

Q_SIGNALS:
    void flowChanged();

private:
    void poll();
    QPointer<OnboardingFlow> flow_;
    tessaline::TimerHandle timer_;
    bool cancelled_ = false;
};

// The microphone slide's level meter: its own capture for at most 20 s, restarted on a change of
// microphone while it runs, and never left running once its slide is gone.
class MicrophoneMeter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isMetering READ isMetering NOTIFY isMeteringChanged)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
public:
    struct Capture {
        std::function<QCoro::Task<>()> start;  // throws when the capture cannot start
        std::function<void()> stop;
        std::function<void()> release;  // drops the device, so the next start opens the preferred one
        std::function<double()> level;
        // The capture's live bands, for the waveform; none leaves the bars at rest.
        const ThreadSafeAudioBands* bands = nullptr;
    };
    explicit MicrophoneMeter(QObject* parent = nullptr);
    MicrophoneMeter(Capture capture, QObject* parent = nullptr);
    ~MicrophoneMeter() override;
    static constexpr double timeoutSeconds = 20;

    bool isMetering() const { return isMetering_; }
    double level() const;
    Q_INVOKABLE void startMetering();
    QCoro::Task<> startMeteringTask();
    Q_INVOKABLE void stopMetering();
    // The effective microphone changed: a running meter starts again on it.
    Q_INVOKABLE void microphoneChanged();
    // The slide is gone: whatever is still starting stops as soon as it has.
    Q_INVOKABLE void slideGone();
    // Lets a bar waveform (VoiceWaveformView) draw the capture's bands.
    Q_INVOKABLE void feed(QObject* waveform) const;

Q_SIGNALS:
    void isMeteringChanged();
    void levelChanged();

private:
    void setMetering(bool on);
    Capture capture_;
    bool isMetering_ = false;
    bool starting_ = false;
    bool gone_ = false;
    tessaline::TimerHandle timeout_;
    QTimer levelTick_;
};

}  // namespace corvella
