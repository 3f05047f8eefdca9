#pragma once

#include "Corvella/quickcapture/CaptureController.h"
#include "Corvella/quickcapture/CaptureVoiceRecorder.h"

#include <QTimer>

namespace corvella::quickcapture::testing {

// The shared meeting recorder, as far as the panel sees it: starts and stops when told.
class FakeVoiceRecorder final : public CaptureVoiceRecorder {
public:
    Phase currentPhase = Phase::idle;
    double seconds = 0;
    std::optional<QUuid> followUp;
    bool startFails = false;
    std::optional<Note> answer;  // what a stop files the recording into
    int starts = 0, stops = 0;

    Phase phase() const override { return currentPhase; }
    double elapsed() const override { return seconds; }
    void setFollowUpTarget(std::optional<QUuid> target) override { followUp = target; }
    void setPhase(Phase phase) {
        currentPhase = phase;
        emit changed();
    }
    QCoro::Task<> start() override {
        ++starts;
        setPhase(Phase::starting);
        setPhase(startFails ? Phase::idle : Phase::recording);
        co_return;
    }
    QCoro::Task<std::optional<Note>> stop() override {
        ++stops;
        setPhase(Phase::finishing);
        setPhase(Phase::idle);
        co_return answer;
    }
};

// The floating window, as far as the controller sees it.
class FakePanel final : public CapturePanelHost {
public:
    void present() override {
        visible = true;
        ++presentations;
    }
    void close() override { visible = false; }
    bool isVisible() const override { return visible; }
    bool visible = false;
    int presentations = 0;
};

}  // namespace corvella::quickcapture::testing
