#pragma once

#include "Corvella/notes/Note.h"

#include <QObject>
#include <QUuid>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella::quickcapture {

// The shared meeting recorder as the capture panel uses it for a voice memo.
class CaptureVoiceRecorder : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, starting, recording, paused, finishing };
    using QObject::QObject;
    ~CaptureVoiceRecorder() override = default;

    virtual Phase phase() const = 0;
    virtual double elapsed() const = 0;
    virtual void setFollowUpTarget(std::optional<QUuid> target) = 0;
    // The plain start of the status menu's recording item; the phase is idle afterwards when it failed.
    virtual QCoro::Task<> start() = 0;
    // The note the recording was filed into, if any.
    virtual QCoro::Task<std::optional<Note>> stop() = 0;

signals:
    // The phase or the elapsed time moved.
    void changed();
};

}  // namespace corvella::quickcapture
