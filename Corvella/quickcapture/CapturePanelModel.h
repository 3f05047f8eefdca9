#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/quickcapture/CaptureDraft.h"
#include "Corvella/quickcapture/CaptureVoiceRecorder.h"
#include "Corvella/quickcapture/ScreenRecordingCapture.h"
#include "Corvella/spaces/Space.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <optional>

namespace corvella::quickcapture {

// The capture panel's state: the draft, the note it is added to, the Spaces offered, the saved
// confirmation, the drop highlight, the editor's focus requests, the screen recorder and the files
// the panel made itself. Assigning an equal value tells nobody; editing in place always tells.
class CapturePanelModel final : public QObject {
    Q_OBJECT
    // The view's reading of the model, all announced through `presentationChanged`.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY presentationChanged)
    Q_PROPERTY(QStringList stripFiles READ stripFiles NOTIFY presentationChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY presentationChanged)
    Q_PROPERTY(bool canCapture READ canCapture NOTIFY presentationChanged)
    Q_PROPERTY(bool showsSummary READ showsSummary NOTIFY presentationChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY presentationChanged)
    Q_PROPERTY(QString summarySymbol READ summarySymbol NOTIFY presentationChanged)
    Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY presentationChanged)
    Q_PROPERTY(QString targetTitle READ targetTitle NOTIFY presentationChanged)
    Q_PROPERTY(bool hasSpace READ hasSpace NOTIFY presentationChanged)
    Q_PROPERTY(QString selectedSpaceName READ selectedSpaceNameText NOTIFY presentationChanged)
    Q_PROPERTY(QVariantList spaceItems READ spaceItems NOTIFY presentationChanged)
    Q_PROPERTY(QString savedText READ savedText NOTIFY presentationChanged)
    Q_PROPERTY(bool isSaved READ isSaved NOTIFY isSavedChanged)
    Q_PROPERTY(bool isDropTarget READ isDropTarget WRITE setIsDropTarget NOTIFY isDropTargetChanged)
    Q_PROPERTY(int focusRequest READ focusRequest NOTIFY focusRequestChanged)
    Q_PROPERTY(bool hasRecorder READ hasRecorder CONSTANT)
    Q_PROPERTY(bool voiceActive READ voiceActive NOTIFY presentationChanged)
    Q_PROPERTY(bool voiceFinishing READ voiceFinishing NOTIFY presentationChanged)
    Q_PROPERTY(double voiceElapsed READ voiceElapsed NOTIFY presentationChanged)
    Q_PROPERTY(bool screenActive READ screenActive NOTIFY presentationChanged)
    Q_PROPERTY(bool screenFinishing READ screenFinishing NOTIFY presentationChanged)
    Q_PROPERTY(QDateTime screenStartedAt READ screenStartedAt NOTIFY presentationChanged)
    Q_PROPERTY(bool screenshotEnabled READ screenshotEnabled NOTIFY presentationChanged)

public:
    // `recorder` is the shared meeting recorder; none when the application has no recorder.
    CapturePanelModel(platform::screencapture::ScreenCaptureSystem& screens, tessaline::Clock& clock,
                      CaptureVoiceRecorder* recorder, QString temporaryFolder = {}, QObject* parent = nullptr);
    ~CapturePanelModel() override;

    // Stored state.
    const CaptureDraft& draft() const { return draft_; }
    void setDraft(const CaptureDraft& draft);
    // An edit in place: observers are told whether or not the value changed.
    void editDraft(const std::function<void(CaptureDraft&)>& edit);
    const std::optional<Note>& target() const { return target_; }
    void setTarget(const std::optional<Note>& target);
    const QList<Space>& spaces() const { return spaces_; }
    void setSpaces(const QList<Space>& spaces);
    bool isSaved() const { return isSaved_; }
    void setIsSaved(bool saved);
    bool isDropTarget() const { return isDropTarget_; }
    void setIsDropTarget(bool target);
    int focusRequest() const { return focusRequest_; }
    void setFocusRequest(int request);
    ScreenRecordingCapture& screenRecording() { return screenRecording_; }
    const QSet<QString>& temporaries() const { return temporaries_; }
    CaptureVoiceRecorder* recorder() const { return recorder_; }

    // The panel's voice memo, or else its screen recorder, is under way. A meeting recording the panel
    // did not start does not count.
    bool isRecording() const;
    void addTemporary(const QString& file, bool isScreenRecording);
    // Takes the file off the draft; deletes it only when the panel made it.
    Q_INVOKABLE void removeFile(const QString& file);
    void discardTemporaries();

    // The view's writes.
    Q_INVOKABLE void chooseSpace(const QString& id);
    // Files dropped are added; a drop of links only puts the first in front of the text.
    Q_INVOKABLE void drop(const QList<QUrl>& urls);
    Q_INVOKABLE QString clockText(double seconds) const;
    // Seconds since the screen recording began, by the model's clock; the view asks once a second.
    Q_INVOKABLE double screenElapsed() const;
    // The strip asks for a preview only of files that can have one; the rest show their type's icon.
    Q_INVOKABLE bool hasFilePreview(const QString& file) const;

    // The view's reading.
    QString text() const { return draft_.text; }
    void setText(const QString& text);
    QStringList stripFiles() const { return draft_.files + draft_.screenRecordings; }
    bool isEmpty() const { return draft_.isEmpty(); }
    bool isFinishing() const { return voiceFinishing() || screenFinishing(); }
    bool canCapture() const { return !isEmpty() && !isFinishing(); }
    bool showsSummary() const;
    QString summaryText() const;
    QString summarySymbol() const;
    bool hasTarget() const { return target_.has_value(); }
    QString targetTitle() const { return target_ ? target_->title : QString(); }
    bool hasSpace() const { return draft_.spaceID.has_value(); }
    QString selectedSpaceNameText() const;
    QVariantList spaceItems() const;
    QString savedText() const;
    bool hasRecorder() const { return recorder_ != nullptr; }
    bool voiceActive() const;
    bool voiceFinishing() const;
    double voiceElapsed() const { return recorder_ ? recorder_->elapsed() : 0; }
    bool screenActive() const;
    bool screenFinishing() const;
    QDateTime screenStartedAt() const { return screenRecording_.startedAt().value_or(QDateTime()); }
    bool screenshotEnabled() const { return screenRecording_.phase() == ScreenRecordingCapture::Phase::idle; }

signals:
    void draftChanged();
    void targetChanged();
    void spacesChanged();
    void isSavedChanged();
    void isDropTargetChanged();
    void focusRequestChanged();
    void temporariesChanged();
    void presentationChanged();

private:
    void followRecorder();

    CaptureDraft draft_;
    std::optional<Note> target_;
    QList<Space> spaces_;
    bool isSaved_ = false;
    bool isDropTarget_ = false;
    int focusRequest_ = 0;
    tessaline::Clock& clock_;
    ScreenRecordingCapture screenRecording_;
    QSet<QString> temporaries_;
    QPointer<CaptureVoiceRecorder> recorder_;
    bool recorderWasActive_ = false;
};

}  // namespace corvella::quickcapture
