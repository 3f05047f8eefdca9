#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/meetings/MeetingsQml.h"
#include "Corvella/meetings/PendingTranscriptionsModel.h"
#include "Corvella/meetings/TranscriptRetryCard.h"
#include "Corvella/meetings/TranscriptionQueue.h"
#include "Corvella/meetings/WaveformStrip.h"
#include "MeetingsFixture.h"
#include "platform/desktop/DesktopSettings.h"

#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <qcoro/qcorofuture.h>

using namespace corvella;
using namespace corvella::testing;
using Bar = WaveformStrip::Bar;

TEST(WaveformStripTest, BarsAreCentredFourPointsApart) {
    const QList<double> silent(64, 0.0);
    ASSERT_EQ(WaveformStrip::layout(1, 20, silent, 0).size(), 1);
    const QList<Bar> five = WaveformStrip::layout(18, 20, silent, 0);
    ASSERT_EQ(five.size(), 5);
    EXPECT_EQ(five.first().rect, QRectF(0, 9, 2, 2));
    EXPECT_EQ(five.last().rect.right(), 18);
    for (const Bar& bar : five) EXPECT_FALSE(bar.heard);

    // Loud and fully heard: every bar is heard and spans the height.
    for (const Bar& bar : WaveformStrip::layout(40, 20, QList<double>(64, 1.0), 64)) {
        EXPECT_TRUE(bar.heard);
        EXPECT_EQ(bar.rect.height(), 20);
    }
    // Half heard: the bars whose centre lies before the middle.
    const QList<Bar> half = WaveformStrip::layout(14, 20, silent, 32);
    ASSERT_EQ(half.size(), 4);
    EXPECT_EQ((QList<bool>{half[0].heard, half[1].heard, half[2].heard, half[3].heard}),
              (QList<bool>{true, true, false, false}));
    EXPECT_TRUE(WaveformStrip::layout(18, 20, {}, 64).isEmpty());
}

TEST(WaveformStripTest, FewerBarsTakeTheLoudestOfTheirLevelsMoreBarsInterpolate) {
    QList<double> spike(64, 0.0);
    spike[10] = 1;
    const QList<double> twenty = WaveformStrip::resample(spike, 20);
    ASSERT_EQ(twenty.size(), 20);
    for (int b = 0; b < 20; ++b) EXPECT_EQ(twenty[b], b == 3 ? 1.0 : 0.0) << b;  // bar 3 holds levels 9 to 11

    QList<double> ramp;
    for (int i = 0; i < 64; ++i) ramp.append(i / 63.0);
    const QList<double> hundred = WaveformStrip::resample(ramp, 100);
    ASSERT_EQ(hundred.size(), 100);
    EXPECT_EQ(hundred.first(), 0);
    EXPECT_DOUBLE_EQ(hundred[50], (50.5 * 0.64 - 0.5) / 63);
    EXPECT_EQ(hundred.last(), 1);
    EXPECT_TRUE(WaveformStrip::resample(ramp, 0).isEmpty());
}

TEST(PendingTranscriptionsModelTest, TextsOfARow) {
    struct Case {
        TranscriptionJob::Status status;
        QString name;
        QString text;
    };
    const std::vector<Case> cases{
        {TranscriptionJob::Queued{}, u"queued"_qs, u"Waiting"_qs},
        {TranscriptionJob::Transcribing{0.42}, u"transcribing"_qs, u"42%"_qs},
        {TranscriptionJob::Transcribing{0.999}, u"transcribing"_qs, u"99%"_qs},
        {TranscriptionJob::Transcribing{1}, u"transcribing"_qs, u"100%"_qs},
        {TranscriptionJob::Finished{}, u"finished"_qs, u"Complete"_qs},
        {TranscriptionJob::Failed{u"No speech found in a.wav."_qs}, u"failed"_qs, QString()},
        {TranscriptionJob::Cancelled{}, u"cancelled"_qs, u"Cancelled"_qs},
    };
    for (const Case& c : cases) {
        TranscriptionJob job;
        job.status = c.status;
        EXPECT_EQ(PendingTranscriptionsModel::statusName(job), c.name);
        EXPECT_EQ(PendingTranscriptionsModel::statusText(job), c.text);
    }
    EXPECT_EQ(PendingTranscriptionsModel::durationText(75.4), u"1:15"_qs);
    for (const std::optional<double> unknown :
         {std::optional<double>(), std::optional(-1.0), std::optional(std::numeric_limits<double>::infinity()),
          std::optional(std::numeric_limits<double>::quiet_NaN())})
        EXPECT_EQ(PendingTranscriptionsModel::durationText(unknown), QString());
    EXPECT_EQ(PendingTranscriptionsModel::symbolFor(u"/a/Screen.MOV"_qs), u"film"_qs);
    EXPECT_EQ(PendingTranscriptionsModel::symbolFor(u"/a/talk.m4a"_qs), u"waveform"_qs);
    EXPECT_EQ(PendingTranscriptionsModel::symbolFor(u"/a/notes.xyz"_qs), u"waveform"_qs);
}

// The views over the real queue and recorder, with in-memory media and a scripted recogniser.
class MeetingViewsTest : public MeetingsTest {
protected:
    platform::FakeDesktopSettings desktop;
    QQmlEngine qml;

    void SetUp() override {
        open();
        platform::DesktopSettings::setSharedForTesting(&desktop);
        registerMeetingsQml(qml);
    }
    void TearDown() override { platform::DesktopSettings::setSharedForTesting(nullptr); }

    std::unique_ptr<QQuickItem> make(const char* source, const QVariantMap& properties) {
        QQmlComponent component(&qml);
        component.setData(QByteArray("import QtQuick\nimport Corvella.Meetings\n") + source, QUrl(u"qrc:/view.qml"_qs));
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
        EXPECT_TRUE(made) << component.errorString().toStdString();
        auto item = std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(made.release()));
        // In a window, as in the application: a list view lays its rows out there.
        if (item) {
            item->setParentItem(window.contentItem());
            window.resize(520, 900);
            window.show();
            QCoreApplication::processEvents();
        }
        return item;
    }
    QQuickWindow window;
    // Items by name in the visual tree (rows made by a repeater are not the card's object children).
    static QList<QQuickItem*> named(QQuickItem* root, const QString& name) {
        QList<QQuickItem*> out;
        for (QQuickItem* child : root->childItems()) {
            if (child->objectName() == name) out.append(child);
            out.append(named(child, name));
        }
        return out;
    }
    static QQuickItem* find(QQuickItem* root, const QString& name) { return named(root, name).value(0); }
    static QList<QQuickItem*> visibleNamed(QQuickItem* root, const QString& name) {
        QList<QQuickItem*> out;
        for (QQuickItem* item : named(root, name))
            if (item->isVisible()) out.append(item);
        return out;
    }
    static QQuickItem* rowOf(QQuickItem* card, const QString& fileName) {
        for (QQuickItem* row : named(card, u"jobRow"_qs))
            if (row->property("fileName").toString() == fileName) return row;
        return nullptr;
    }
    // The list lays a change out at its next polish.
    static bool rowsShown(QQuickItem* card, qsizetype count) {
        return testsupport::spinUntil([&] { return visibleNamed(card, u"jobRow"_qs).size() == count; },
                                      std::chrono::seconds(2));
    }
    static QStringList visibleButtons(QQuickItem* row) {
        QStringList out;
        for (const QString& name : {u"stopButton"_qs, u"retryButton"_qs, u"removeButton"_qs})
            if (QQuickItem* button = find(row, name); button && button->isVisible()) out << name;
        return out;
    }
    static void click(QQuickItem* button) { QMetaObject::invokeMethod(button, "clicked"); }
    // With CORVELLA_MEETINGS_SHOTS set, a picture of the view on the window background (docs/).
    static void shot(QQuickItem* view, const QString& name) {
        const QString folder = qEnvironmentVariable("CORVELLA_MEETINGS_SHOTS");
        if (folder.isEmpty()) return;
        QQuickWindow window;
        window.setColor(QColor(0xF6F4EF));
        QQuickItem* before = view->parentItem();
        view->setParentItem(window.contentItem());
        view->setPosition({24, 24});
        window.show();
        testsupport::spinUntil([] { return false; }, std::chrono::milliseconds(200));
        window.resize(int(view->width()) + 48, int(view->height()) + 48);
        testsupport::spinUntil([] { return false; }, std::chrono::milliseconds(400));
        window.grabWindow().save(folder + u'/' + name);
        view->setParentItem(before);
    }
};

TEST_F(MeetingViewsTest, ThePendingCardFollowsTheQueue) {
    meetings::TranscriptionQueue queue(env(), QueueStore(home.path() + u"/file-queue.json"_qs));
    PendingTranscriptionsModel model(&queue);
    std::unique_ptr<QQuickItem> card =
        make("PendingTranscriptions { width: 460 }", {{u"queue"_qs, QVariant::fromValue(&model)}});
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->implicitHeight(), 0);

    // The third file's recognition waits until the test lets it go.
    int transcriptions = 0;
    QPromise<void> release;
    release.start();
    QFuture<void> released = release.future();
    engine->transcribeHook = [&](tessaline::SharedSamples samples, LocaleLanguage language) -> QCoro::Task<Transcript> {
        if (++transcriptions == 2) co_await released;
        co_return Transcript{{{u"words"_qs, 0, double(samples.size()) / 16000}}, language};
    };
    for (const char* name : {"/in/a.m4a", "/in/c.mov", "/in/d.mp3", "/in/e.flac"})
        media->addTone(QString::fromLatin1(name), 2);
    model.setCombining(true);
    queue.enqueuePaths({u"/in/a.m4a"_qs, u"/in/b.wav"_qs, u"/in/c.mov"_qs, u"/in/d.mp3"_qs, u"/in/e.flac"_qs});
    ASSERT_TRUE(testsupport::spinUntil([&] { return transcriptions == 2; }));
    model.stop(queue.jobs()[4].id.toString(QUuid::WithoutBraces));

    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(visibleNamed(card.get(), u"jobRow"_qs).size(), 5);
    EXPECT_EQ(visibleNamed(card.get(), u"rowSeparator"_qs).size(), 4);
    ASSERT_EQ(visibleNamed(card.get(), u"combineRow"_qs).size(), 1);
    EXPECT_EQ(find(card.get(), u"combineCount"_qs)->property("text"), u"5 files"_qs);
    EXPECT_EQ(find(card.get(), u"combineSwitch"_qs)->property("name"), u"checkmark.circle.fill"_qs);

    struct Row {
        QString file;
        QString badge;  // empty: the warning symbol
        QStringList buttons;
        QString symbol;
    };
    const std::vector<Row> rows{
        {u"a.m4a"_qs, u"Complete"_qs, {u"removeButton"_qs}, u"waveform"_qs},
        {u"b.wav"_qs, QString(), {u"retryButton"_qs, u"removeButton"_qs}, u"waveform"_qs},
        {u"c.mov"_qs, u"100%"_qs, {u"stopButton"_qs, u"removeButton"_qs}, u"film"_qs},
        {u"d.mp3"_qs, u"Waiting"_qs, {u"removeButton"_qs}, u"waveform"_qs},
        {u"e.flac"_qs, u"Cancelled"_qs, {u"retryButton"_qs, u"removeButton"_qs}, u"waveform"_qs},
    };
    for (const Row& expected : rows) {
        SCOPED_TRACE(expected.file.toStdString());
        QQuickItem* row = rowOf(card.get(), expected.file);
        ASSERT_TRUE(row);
        EXPECT_EQ(visibleButtons(row), expected.buttons);
        EXPECT_EQ(find(row, u"fileSymbol"_qs)->property("name"), expected.symbol);
        const bool failed = expected.badge.isEmpty();
        EXPECT_EQ(find(row, u"warningBadge"_qs)->isVisible(), failed);
        EXPECT_EQ(find(row, u"failureReason"_qs)->isVisible(), failed);
        EXPECT_EQ(find(row, u"waveformStrip"_qs)->isVisible(), !failed);
        if (!failed) {
            EXPECT_EQ(find(row, u"statusBadge"_qs)->property("text"), expected.badge);
        }
        EXPECT_EQ(find(row, u"lengthText"_qs)->isVisible(), expected.file != u"b.wav"_qs);
    }
    EXPECT_TRUE(find(rowOf(card.get(), u"b.wav"_qs), u"failureReason"_qs)
                    ->property("text")
                    .toString()
                    .startsWith(u"Could not read b.wav"_qs));

    shot(card.get(), u"pending-transcriptions.png"_qs);

    // The row's buttons act on the queue.
    click(find(rowOf(card.get(), u"d.mp3"_qs), u"removeButton"_qs));
    EXPECT_EQ(queue.jobs().size(), 4);
    EXPECT_TRUE(rowsShown(card.get(), 4));
    click(find(card.get(), u"combineRow"_qs));
    click(find(card.get(), u"combineRow"_qs));
    EXPECT_TRUE(queue.combining());

    // The held files become one note; the failed and the cancelled one stay.
    release.finish();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !queue.isRunning(); }));
    EXPECT_EQ(library->notes().size(), 1);
    EXPECT_TRUE(rowsShown(card.get(), 2));
    EXPECT_EQ(find(card.get(), u"combineCount"_qs)->property("text"), u"2 files"_qs);
    EXPECT_EQ(find(card.get(), u"combineSwitch"_qs)->property("name"), u"circle"_qs);

    // One file: a single row without separator or combine row; none: nothing at all.
    click(find(rowOf(card.get(), u"e.flac"_qs), u"removeButton"_qs));
    EXPECT_TRUE(rowsShown(card.get(), 1));
    EXPECT_TRUE(visibleNamed(card.get(), u"rowSeparator"_qs).isEmpty());
    EXPECT_TRUE(visibleNamed(card.get(), u"combineRow"_qs).isEmpty());
    click(find(rowOf(card.get(), u"b.wav"_qs), u"retryButton"_qs));
    ASSERT_TRUE(testsupport::spinUntil([&] { return !queue.isRunning(); }));
    click(find(rowOf(card.get(), u"b.wav"_qs), u"removeButton"_qs));
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->implicitHeight(), 0);
}

// A drop of many files: each length read touches its own row only, and the card lays out what is in sight.
TEST_F(MeetingViewsTest, AThousandQueuedFilesCostOneRowEach) {
    meetings::TranscriptionQueue queue(env(), QueueStore(home.path() + u"/file-queue.json"_qs));
    PendingTranscriptionsModel model(&queue);
    // The first file's recognition waits until the end, so the others stay queued.
    QPromise<void> release;
    release.start();
    QFuture<void> released = release.future();
    engine->transcribeHook = [&](tessaline::SharedSamples samples, LocaleLanguage language) -> QCoro::Task<Transcript> {
        co_await released;
        co_return Transcript{{{u"words"_qs, 0, double(samples.size()) / 16000}}, language};
    };
    constexpr int files = 1000;
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        paths << u"/in/talk-%1.m4a"_qs.arg(i);
        media->addTone(paths.last(), 2);
    }
    qsizetype rowsTouched = 0, resets = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        rowsTouched += to.row() - from.row() + 1;
    });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    std::unique_ptr<QQuickItem> card =
        make("PendingTranscriptions { width: 460 }", {{u"queue"_qs, QVariant::fromValue(&model)}});
    ASSERT_TRUE(card);

    queue.enqueuePaths(paths);
    ASSERT_TRUE(testsupport::spinUntil([&] {
        return std::all_of(queue.jobs().begin(), queue.jobs().end(), [](const auto& j) { return j.duration; });
    }, std::chrono::seconds(30)));
    EXPECT_EQ(model.count(), files);
    EXPECT_EQ(resets, 0);
    EXPECT_LT(rowsTouched, 5 * files) << "a length read changes its own row, not every row";
    EXPECT_LT(named(card.get(), u"jobRow"_qs).size(), 40) << "rows out of sight are not made";
    EXPECT_LE(card->implicitHeight(), 600) << "the card scrolls past a screenful";
    EXPECT_EQ(model.data(model.index(files - 1), PendingTranscriptionsModel::FileNameRole).toString(),
              u"talk-999.m4a"_qs);
    EXPECT_EQ(model.data(model.index(files - 1), PendingTranscriptionsModel::DurationTextRole).toString(), u"0:02"_qs);
    release.finish();
    queue.remove(queue.jobs()[0].id);
    for (const TranscriptionJob& job : QList<TranscriptionJob>(queue.jobs())) queue.remove(job.id);
    ASSERT_TRUE(testsupport::spinUntil([&] { return !queue.isRunning(); }));
    EXPECT_EQ(model.count(), 0);
}

namespace {
// A capture that never delivers: enough to have a recording under way.
class SilentCapture final : public MeetingAudioCapture {
public:
    void start(SampleHandler) override {}
    void stop() override {}
};
}  // namespace

class RetryCardTest : public MeetingViewsTest {
protected:
    std::unique_ptr<meetings::MeetingRecorder> recorder;
    void SetUp() override {
        MeetingViewsTest::SetUp();
        prefs.setValue(meetings::MeetingRecorder::systemAudioConsentKey(), true);
        recorder = std::make_unique<meetings::MeetingRecorder>(meetings::MeetingRecorder::Dependencies{
            env(), [](MeetingAudioCapture::Options) { return std::make_unique<SilentCapture>(); }, nullptr});
    }
    void TearDown() override {
        recorder.reset();
        QDir(NoteStore::recordingsInProgressFolder()).removeRecursively();
        MeetingViewsTest::TearDown();
    }
    // A meeting note whose recording of `seconds` lies in its folder.
    Note keptRecording(double seconds) {
        Note note = library->createRecordingNote(NoteKind::meeting, QString(), QString());
        note.audioFileName = u"audio.m4a"_qs;
        library->saveNote(note, false);
        QDir().mkpath(folderOf(note.id));
        QFile file(folderOf(note.id) + u"/audio.m4a"_qs);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        media->addTone(file.fileName(), seconds);
        return *library->lookupNote(note.id);
    }
};

TEST_F(RetryCardTest, WhichNotesGetTheCard) {
    const Note kept = keptRecording(3);
    EXPECT_TRUE(TranscriptRetryCard::applies(kept, *library, nullptr));
    EXPECT_TRUE(TranscriptRetryCard::applies(kept, *library, recorder.get()));

    Note transcribed = kept;
    transcribed.transcript = {noteSegment(u"hello"_qs, 0, 1)};
    EXPECT_FALSE(TranscriptRetryCard::applies(transcribed, *library, recorder.get()));

    Note missing = kept;
    missing.id = QUuid::createUuid();
    EXPECT_FALSE(TranscriptRetryCard::applies(missing, *library, recorder.get()));

    testsupport::await(recorder->start({}));
    ASSERT_EQ(recorder->phase(), MeetingRecorder::Phase::recording);
    const Note recording = keptRecording(3);
    Note current = *library->lookupNote(*recorder->noteID());
    current.audioFileName = recording.audioFileName;
    QFile::copy(folderOf(recording.id) + u"/audio.m4a"_qs, folderOf(current.id) + u"/audio.m4a"_qs);
    EXPECT_FALSE(TranscriptRetryCard::applies(current, *library, recorder.get()));
    EXPECT_TRUE(TranscriptRetryCard::applies(recording, *library, recorder.get()));
    recorder->discard();
}

TEST_F(RetryCardTest, TranscribeAgainSaysWhenThereAreStillNoWords) {
    const Note note = keptRecording(3);
    TranscriptRetryCard unavailable(note, nullptr);
    std::unique_ptr<QQuickItem> disabled =
        make("TranscriptRetryCard { width: 300 }", {{u"retry"_qs, QVariant::fromValue(&unavailable)}});
    ASSERT_TRUE(disabled);
    EXPECT_FALSE(find(disabled.get(), u"transcribeAgain"_qs)->isEnabled());

    QPromise<void> release;
    release.start();
    QFuture<void> released = release.future();
    bool hears = false;
    bool blank = false;  // silence heard as blank segments rather than none
    engine->transcribeHook = [&](tessaline::SharedSamples, LocaleLanguage language) -> QCoro::Task<Transcript> {
        co_await released;
        if (blank) co_return Transcript{{{u" "_qs, 0, 1}, {u"\n"_qs, 1, 2}}, language};
        if (!hears) co_return Transcript{{}, language};
        co_return Transcript{{{u"found it"_qs, 0, 1}}, language};
    };
    TranscriptRetryCard retry(note, recorder.get());
    std::unique_ptr<QQuickItem> card =
        make("TranscriptRetryCard { width: 300 }", {{u"retry"_qs, QVariant::fromValue(&retry)}});
    ASSERT_TRUE(card);
    QQuickItem* button = find(card.get(), u"transcribeAgain"_qs);
    QQuickItem* message = find(card.get(), u"retryMessage"_qs);
    EXPECT_EQ(message->property("text"), u"No transcript. The recording is kept, and Corvella can try again."_qs);
    EXPECT_TRUE(button->isEnabled());

    click(button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(find(card.get(), u"retryProgress"_qs)->isVisible());
    release.finish();
    ASSERT_TRUE(testsupport::spinUntil([&] { return button->isEnabled(); }));
    EXPECT_TRUE(testsupport::spinUntil([&] {
        return message->property("text") ==
               u"Still no words. The recording may be silent, or in a language Corvella does not transcribe."_qs;
    }));
    EXPECT_FALSE(find(card.get(), u"retryProgress"_qs)->isVisible());
    EXPECT_TRUE(library->lookupNote(note.id)->transcript.isEmpty());
    shot(card.get(), u"transcript-retry.png"_qs);

    QSignalSpy finished(&retry, &TranscriptRetryCard::finished);
    blank = true;
    click(button);
    ASSERT_TRUE(testsupport::spinUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished[0][0], false);
    EXPECT_TRUE(library->lookupNote(note.id)->transcript.isEmpty());
    EXPECT_TRUE(TranscriptRetryCard::applies(*library->lookupNote(note.id), *library, recorder.get()));

    blank = false;
    hears = true;
    click(button);
    ASSERT_TRUE(testsupport::spinUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(finished[1][0], true);
    EXPECT_EQ(library->lookupNote(note.id)->transcriptText(), u"found it"_qs);
}

TEST_F(RetryCardTest, NoWordsForWantOfASpeechModelSaySo) {
    const Note note = keptRecording(3);
    engine->transcribeHook = [](tessaline::SharedSamples, LocaleLanguage language) -> QCoro::Task<Transcript> {
        co_return Transcript{{}, language};
    };
    bool missing = true;
    QStringList asked;
    TranscriptRetryCard retry(note, recorder.get(), [&](const LocaleLanguage& language) {
        asked << language.minimalIdentifier();
        return missing;
    });
    std::unique_ptr<QQuickItem> card =
        make("TranscriptRetryCard { width: 300 }", {{u"retry"_qs, QVariant::fromValue(&retry)}});
    ASSERT_TRUE(card);
    QQuickItem* button = find(card.get(), u"transcribeAgain"_qs);
    QQuickItem* message = find(card.get(), u"retryMessage"_qs);
    const QString noModel = u"Transcription model not loaded. Download it in Settings."_qs;
    const QString silent =
        u"Still no words. The recording may be silent, or in a language Corvella does not transcribe."_qs;
    // The model goes missing, then is installed: the message follows the cause each time.
    for (const auto& [isMissing, expected] : {std::pair{true, noModel}, std::pair{false, silent}}) {
        missing = isMissing;
        QSignalSpy finished(&retry, &TranscriptRetryCard::finished);
        click(button);
        ASSERT_TRUE(testsupport::spinUntil([&] { return finished.size() == 1; }));
        EXPECT_EQ(finished[0][0], false);
        EXPECT_EQ(retry.missingModelText().isEmpty(), !isMissing);
        EXPECT_TRUE(testsupport::spinUntil([&] { return message->property("text") == expected; }))
            << qPrintable(message->property("text").toString());
        EXPECT_TRUE(testsupport::spinUntil([&] { return button->isEnabled(); }));
    }
    EXPECT_EQ(asked, (QStringList{u"en"_qs, u"en"_qs})) << "the language the recording was transcribed in";
}
