#pragma once

#include "Corvella/shell/ShellSeams.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace corvella {

// What the brief reads of the meeting recorder.
class BriefRecorder {
public:
    virtual ~BriefRecorder() = default;
    virtual MeetingRecorder::Phase phase() const = 0;
    virtual double elapsed() const = 0;
    virtual QString liveTranscript() const = 0;
    virtual std::optional<QUuid> noteID() const = 0;
    virtual int participantCount() const = 0;
    virtual QStringList attendeeDomains() const = 0;
    virtual std::optional<QString> ownDomain() const = 0;
    virtual QStringList memoryKeys() const = 0;
    virtual bool isCall() const = 0;
};

// The floating window the brief shows itself in.
class BriefPanelHost {
public:
    virtual ~BriefPanelHost() = default;
    virtual void show() = 0;
    virtual void rememberOrigin() = 0;
    virtual void orderOut() = 0;
};

}  // namespace corvella
