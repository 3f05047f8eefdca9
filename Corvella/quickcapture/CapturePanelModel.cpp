#include "Corvella/quickcapture/CapturePanelModel.h"

#include "Corvella/quickcapture/CaptureFilePreviews.h"
#include "Corvella/quickcapture/CapturePanelText.h"
#include "TessalineErrors/LogFormats.h"

#include <QFile>

namespace corvella::quickcapture {

using Phase = CaptureVoiceRecorder::Phase;

CapturePanelModel::CapturePanelModel(platform::screencapture::ScreenCaptureSystem& screens, tessaline::Clock& clock,
                                     CaptureVoiceRecorder* recorder, QString temporaryFolder, QObject* parent)
    : QObject(parent),
      clock_(clock),
      screenRecording_(screens, clock, std::move(temporaryFolder)),
      recorder_(recorder) {
    for (auto signal :
         {&CapturePanelModel::draftChanged, &CapturePanelModel::targetChanged, &CapturePanelModel::spacesChanged})
        connect(this, signal, this, &CapturePanelModel::presentationChanged);
    connect(&screenRecording_, &ScreenRecordingCapture::phaseChanged, this, &CapturePanelModel::presentationChanged);
    connect(&screenRecording_, &ScreenRecordingCapture::startedAtChanged, this,
            &CapturePanelModel::presentationChanged);
    if (recorder_) {
        recorderWasActive_ = recorder_->phase() != Phase::idle;
        connect(recorder_, &CaptureVoiceRecorder::changed, this, &CapturePanelModel::followRecorder);
    }
}

CapturePanelModel::~CapturePanelModel() = default;

void CapturePanelModel::followRecorder() {
    const bool active = recorder_ && recorder_->phase() != Phase::idle;
    // A memo that ended by other means leaves no recording mark behind.
    if (recorderWasActive_ && !active) editDraft([](CaptureDraft& draft) { draft.hasRecording = false; });
    recorderWasActive_ = active;
    emit presentationChanged();
}

void CapturePanelModel::setDraft(const CaptureDraft& draft) {
    if (draft_ == draft) return;
    draft_ = draft;
    emit draftChanged();
}

void CapturePanelModel::editDraft(const std::function<void(CaptureDraft&)>& edit) {
    edit(draft_);
    emit draftChanged();
}

void CapturePanelModel::setTarget(const std::optional<Note>& target) {
    if (target_ == target) return;
    target_ = target;
    emit targetChanged();
}

void CapturePanelModel::setSpaces(const QList<Space>& spaces) {
    if (spaces_ == spaces) return;
    spaces_ = spaces;
    emit spacesChanged();
}

void CapturePanelModel::setIsSaved(bool saved) {
    if (isSaved_ == saved) return;
    isSaved_ = saved;
    emit isSavedChanged();
}

void CapturePanelModel::setIsDropTarget(bool target) {
    if (isDropTarget_ == target) return;
    isDropTarget_ = target;
    emit isDropTargetChanged();
}

void CapturePanelModel::setFocusRequest(int request) {
    if (focusRequest_ == request) return;
    focusRequest_ = request;
    emit focusRequestChanged();
}

bool CapturePanelModel::isRecording() const {
    if (draft_.hasRecording && recorder_ && recorder_->phase() != Phase::idle) return true;
    return screenRecording_.phase() != ScreenRecordingCapture::Phase::idle;
}

void CapturePanelModel::addTemporary(const QString& file, bool isScreenRecording) {
    temporaries_.insert(file);
    emit temporariesChanged();
    editDraft([&](CaptureDraft& draft) { (isScreenRecording ? draft.screenRecordings : draft.files) << file; });
}

void CapturePanelModel::removeFile(const QString& file) {
    editDraft([&](CaptureDraft& draft) {
        draft.files.removeAll(file);
        draft.screenRecordings.removeAll(file);
    });
    const bool ours = temporaries_.remove(file);
    emit temporariesChanged();
    if (ours) QFile::remove(file);
}

void CapturePanelModel::discardTemporaries() {
    for (const QString& file : std::as_const(temporaries_)) QFile::remove(file);
    if (temporaries_.isEmpty()) return;
    temporaries_.clear();
    emit temporariesChanged();
}

void CapturePanelModel::chooseSpace(const QString& id) {
    const QUuid uuid(id);
    editDraft([&](CaptureDraft& draft) { draft.spaceID = uuid.isNull() ? std::nullopt : std::optional<QUuid>(uuid); });
}

void CapturePanelModel::drop(const QList<QUrl>& urls) {
    setIsDropTarget(false);
    QStringList files;
    for (const QUrl& url : urls)
        if (url.isLocalFile()) files << url.toLocalFile();
    if (urls.isEmpty() || !files.isEmpty()) {
        editDraft([&](CaptureDraft& draft) { draft.files << files; });
        return;
    }
    const QString link = urls.first().toString(QUrl::FullyEncoded);
    const QString rest = draft_.text.trimmed();
    editDraft([&](CaptureDraft& draft) { draft.text = rest.isEmpty() ? link : link + u'\n' + rest; });
}

QString CapturePanelModel::clockText(double seconds) const {
    return tessaline::formatClockDuration(seconds);
}

bool CapturePanelModel::hasFilePreview(const QString& file) const {
    const CaptureFileKind kind = captureFileKind(file);
    return kind != CaptureFileKind::audio && kind != CaptureFileKind::other;
}

double CapturePanelModel::screenElapsed() const {
    const std::optional<QDateTime>& since = screenRecording_.startedAt();
    return since ? since->msecsTo(clock_.now()) / 1000.0 : 0;
}

void CapturePanelModel::setText(const QString& text) {
    if (draft_.text == text) return;
    editDraft([&](CaptureDraft& draft) { draft.text = text; });
}

bool CapturePanelModel::showsSummary() const {
    return captureSummary(draft_.kind()).shown;
}
QString CapturePanelModel::summaryText() const {
    return captureSummary(draft_.kind()).title;
}
QString CapturePanelModel::summarySymbol() const {
    return captureSummary(draft_.kind()).symbol;
}
QString CapturePanelModel::selectedSpaceNameText() const {
    return selectedSpaceName(draft_.spaceID, spaces_);
}
QString CapturePanelModel::savedText() const {
    return savedConfirmation(draft_.spaceID, spaces_);
}

QVariantList CapturePanelModel::spaceItems() const {
    QVariantList items;
    for (const Space& space : spaces_)
        items << QVariantMap{{QStringLiteral("id"), space.id.toString(QUuid::WithoutBraces).toUpper()},
                             {QStringLiteral("name"), space.name}};
    return items;
}

// A meeting recording started elsewhere also shows, so that it can be stopped from here.
bool CapturePanelModel::voiceActive() const {
    return recorder_ && recorder_->phase() != Phase::idle;
}
bool CapturePanelModel::voiceFinishing() const {
    return recorder_ && recorder_->phase() == Phase::finishing;
}
bool CapturePanelModel::screenActive() const {
    return screenRecording_.startedAt() && screenRecording_.phase() != ScreenRecordingCapture::Phase::idle;
}
bool CapturePanelModel::screenFinishing() const {
    return screenActive() && screenRecording_.phase() == ScreenRecordingCapture::Phase::finishing;
}

}  // namespace corvella::quickcapture
