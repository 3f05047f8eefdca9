#pragma once

#include "Corvella/intents/AppIntents.h"
#include "Corvella/intents/IntentErrors.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "tests/support/TestSupport.h"
#include "TessalineUtils/TimerWaits.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace corvella::testing {

inline const QDateTime intentsStart(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);

class FakeIntentDictation final : public DictationControlling {
public:
    void applyDictationSettings() override {}
    void handleSleep() override {}
    void handleAccessibilityRevoked() override {}
    void undoLearnedCorrection() override {}
    bool hasMonitor() const override { return true; }
    void setMonitorRunning(bool) override {}
    bool isRecorderRecording() const override { return false; }
    void stopEngineSession() override {}
    int toggleFromIntent() override {
        ++toggles;
        return code;
    }
    int code = 0;
    int toggles = 0;
};

class FakeIntentRecorder final : public MeetingRecorder {
public:
    Phase phase() const override { return current; }
    double elapsed() const override { return 0; }
    std::optional<QUuid> noteID() const override { return std::nullopt; }
    std::optional<QUuid> followUpTarget() const override { return std::nullopt; }
    void startByHand() override {}
    void stop(std::function<void(std::optional<QUuid>)> done) override { done(std::nullopt); }
    void finishLeftoverRecordings() override {}
    Phase current = Phase::idle;
};

// The running application as the actions reach it: fakes for the controllers, real libraries in a
// private folder, the manual clock.
class IntentsTest : public ::testing::Test, public IntentHost {
protected:
    testsupport::IsolatedHome home;
    tessaline::ManualClock manualClock{intentsStart};
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.ini")};
    std::unique_ptr<NotesLibrary> notes;
    std::unique_ptr<TasksLibrary> tasks;

    bool delegate = true;
    FakeIntentDictation fakeDictation;
    bool withDictation = true;
    FakeIntentRecorder recorder;
    bool withRecorder = true;
    // What the recorder's phase is once a start is done; idle stands for a start that failed.
    MeetingRecorder::Phase afterStart = MeetingRecorder::Phase::recording;
    int starts = 0;
    bool libraryAction = true;
    QList<std::optional<QUuid>> presented;
    bool locked = false;

    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation),
                       QStringLiteral("local"));
    }
    void TearDown() override {
        if (notes) testsupport::await(notes->drain());
        if (tasks) testsupport::await(tasks->drain());
        notes.reset();
        tasks.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }

    QString root() const { return NotesLocations::folder(NotesLocation::local); }

    // IntentHost
    bool hasDelegate() const override { return delegate; }
    DictationControlling* dictation() const override {
        return withDictation ? const_cast<FakeIntentDictation*>(&fakeDictation) : nullptr;
    }
    MeetingRecorder* meetingRecorder() const override {
        return withRecorder ? const_cast<FakeIntentRecorder*>(&recorder) : nullptr;
    }
    QCoro::Task<> startRecording() override {
        ++starts;
        recorder.current = MeetingRecorder::Phase::starting;
        auto turn = tessaline::sleepFor(std::chrono::milliseconds(1));
        co_await std::move(turn);
        recorder.current = afterStart;
    }
    std::function<void(std::optional<QUuid>)> presentLibrary() const override {
        if (!libraryAction) return {};
        auto* self = const_cast<IntentsTest*>(this);
        return [self](std::optional<QUuid> id) { self->presented << id; };
    }
    NotesLibrary& notesLibrary() override {
        if (!notes)
            notes = std::make_unique<NotesLibrary>(std::nullopt, NotesLocation::local,
                                                   NotesLibrary::Environment{&manualClock, &prefs, {}});
        return *notes;
    }
    TasksLibrary& tasksLibrary() override {
        if (!tasks)
            tasks = std::make_unique<TasksLibrary>(NotesLocation::local, std::nullopt,
                                                   TasksLibrary::Environment{&manualClock, &prefs});
        return *tasks;
    }
    bool isSessionLocked() const override { return locked; }
    tessaline::Clock& clock() const override { return const_cast<tessaline::ManualClock&>(manualClock); }

    IntentResult run(AppIntent intent) { return testsupport::await(AppIntents::perform(std::move(intent), *this)); }
    // The message of the error the action fails with; empty when it succeeds.
    QString failure(AppIntent intent) {
        try {
            run(std::move(intent));
        } catch (const Error& e) {
            return e.message();
        }
        return {};
    }

    // A note written into the library folder as another writer would.
    Note putNote(const QString& title, const QDateTime& created, const QString& body = {}) {
        Note note;
        note.id = QUuid::createUuid();
        note.title = title;
        note.body = body;
        note.createdAt = note.updatedAt = created;
        const QString folder = root() + QStringLiteral("/Notes/") + RecordCoders::encodeUuid(note.id);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/note.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RecordCoders::encode(toJson(note)));
        return note;
    }
    // How many notes on disk hold `text`.
    int notesHolding(const QString& text) const {
        int found = 0;
        for (QDirIterator it(root() + QStringLiteral("/Notes"), {QStringLiteral("note.json")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8())) ++found;
        }
        return found;
    }
    // Puts a plain file where a library folder belongs, so that every write into it fails.
    void blockFolder(const QString& name) {
        QDir(root() + u'/' + name).removeRecursively();
        QFile blocker(root() + u'/' + name);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
};

}  // namespace corvella::testing
