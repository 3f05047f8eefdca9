#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/taskviews/TaskViewsServices.h"

#include <optional>

namespace corvella {

// The task views' recorder, faked: records until stopped, then hands out a copy of `note`.
struct FakeTaskRecording {
    Note note;
    bool recording = false;

    explicit FakeTaskRecording(QString body) {
        note.id = QUuid::createUuid();
        note.title = QStringLiteral("Monday");
        note.body = std::move(body);
    }
    // Keep this object alive while the views may record.
    void install() {
        auto& s = TaskViewsServices::current();
        s.isRecording = [this] { return recording; };
        s.startRecording = [this] { recording = true; };
        s.stopRecording = [this]() -> QCoro::Task<std::optional<Note>> {
            recording = false;
            co_return std::optional<Note>(note);
        };
    }
};

}  // namespace corvella
