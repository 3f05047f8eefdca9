#pragma once

#include "Corvella/engines/EngineRouter.h"
#include "Corvella/meetings/MeetingEnvironment.h"
#include "platform/audiofile/AudioFile.h"
#include "platform/media/FakeMediaSystem.h"
#include "tests/Corvella/engines/FakeEngines.h"
#include "tests/Corvella/library/LibraryFixture.h"

#include <QDir>

namespace corvella::testing {

// A library on a temporary folder, in-memory media, and a recogniser that answers "words" for
// every window (one segment spanning the window) unless a test scripts it otherwise.
class MeetingsTest : public LibraryTest {
protected:
    std::shared_ptr<platform::media::FakeMediaSystem> media = std::make_shared<platform::media::FakeMediaSystem>();
    std::shared_ptr<enginetest::FakeEngine> engine =
        std::make_shared<enginetest::FakeEngine>(enginetest::languages({"en", "de"}), u"words"_qs);
    std::shared_ptr<EngineRouter> router = std::make_shared<EngineRouter>(std::vector<EnginePtr>{engine});
    AsrGate gate{clock};

    MeetingEnvironment env() { return MeetingEnvironment{library.get(), media, router, &clock, &prefs, &gate}; }

    QString inProgress(const QUuid& id) const {
        QDir().mkpath(NoteStore::recordingsInProgressFolder());
        return NoteStore::newWorkingRecordingURL(id);
    }
    // A working file of `frames` frames of a quiet tone, as the recorder writes them.
    static void writeWorking(const QString& path, std::int64_t frames, float level = 0.1f) {
        platform::audiofile::PcmFileWriter writer(path, 16000, 1);
        std::vector<float> samples(std::size_t(frames), level);
        writer.write(samples.data(), frames);
        writer.close();
    }
};

inline NoteSegment noteSegment(const QString& text, double start, double end) {
    NoteSegment s;
    s.text = text;
    s.start = start;
    s.end = end;
    return s;
}

}  // namespace corvella::testing
