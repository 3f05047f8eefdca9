#pragma once

#include "Corvella/dictation/VoiceSettings.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace corvella {

// The one state object behind the floating dictation indicator. The dictation controller writes it;
// the panel writes the pointer and housing fields; the views only read it and call its closures.
// Writes notify only when the value changes; the closures are plain storage.
class IndicatorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
    Q_PROPERTY(bool hasArmed READ hasArmed NOTIFY armedChanged)
    Q_PROPERTY(QString armedKind READ armedKind NOTIFY armedChanged)
    Q_PROPERTY(QString armedName READ armedName NOTIFY armedChanged)
    Q_PROPERTY(QString armedSymbol READ armedSymbol NOTIFY armedChanged)
    Q_PROPERTY(QString armedAccessibilityLabel READ armedAccessibilityLabel NOTIFY armedChanged)
    Q_PROPERTY(bool hasLearned READ hasLearned NOTIFY learnedChanged)
    Q_PROPERTY(QString learnedOriginal READ learnedOriginal NOTIFY learnedChanged)
    Q_PROPERTY(QString learnedCorrected READ learnedCorrected NOTIFY learnedChanged)
    Q_PROPERTY(bool isPointedAt READ isPointedAt WRITE setPointedAt NOTIFY isPointedAtChanged)
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeSymbol READ noticeSymbol NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeAction READ noticeActionTitle NOTIFY noticeChanged)
    Q_PROPERTY(bool isCapturing READ isCapturing WRITE setCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(bool isModelLoading READ isModelLoading WRITE setModelLoading NOTIFY isModelLoadingChanged)
    Q_PROPERTY(bool hasHousing READ hasHousing NOTIFY housingChanged)
    Q_PROPERTY(double housingWidth READ housingWidth NOTIFY housingChanged)
    Q_PROPERTY(double housingHeight READ housingHeight NOTIFY housingChanged)
    Q_PROPERTY(QString preview READ preview WRITE setPreview NOTIFY previewChanged)
public:
    struct Notice {
        QString symbol;
        QString message;
        std::optional<QString> action;
        bool operator==(const Notice&) const = default;

        // After an undone learned word: "Undone. “phrase” stays as is.", the phrase cut to 11
        // characters and "…" when it is longer than 12.
        static Notice undone(const QString& phrase);
        static Notice failed();
    };
    struct Language {
        QString code;
        bool operator==(const Language&) const = default;
    };
    struct Translation {
        QString code;
        bool operator==(const Translation&) const = default;
    };
    struct Preset {
        QString name;
        std::optional<QString> symbol;
        bool operator==(const Preset&) const = default;
    };
    using Armed = std::variant<Language, Translation, Preset>;
    struct Learned {
        QString original;
        QString corrected;
        // Each text longer than 24 characters becomes its first 23 and "…".
        Learned(const QString& original, const QString& corrected);
        bool operator==(const Learned&) const = default;
    };

    explicit IndicatorModel(QObject* parent = nullptr);

    SessionState state() const { return state_; }
    void setState(SessionState state);
    QString stateName() const;
    const std::optional<Armed>& armed() const { return armed_; }
    void setArmed(std::optional<Armed> armed);
    const std::optional<Learned>& learned() const { return learned_; }
    void setLearned(std::optional<Learned> learned);
    bool isPointedAt() const { return isPointedAt_; }
    void setPointedAt(bool pointed);
    const std::optional<Notice>& notice() const { return notice_; }
    void setNotice(std::optional<Notice> notice);
    bool isCapturing() const { return isCapturing_; }
    void setCapturing(bool capturing);
    bool isModelLoading() const { return isModelLoading_; }
    void setModelLoading(bool loading);
    const std::optional<QSizeF>& housing() const { return housing_; }
    void setHousing(std::optional<QSizeF> housing);
    QString preview() const { return preview_; }
    void setPreview(const QString& preview);

    std::function<void()> dismissLearned;
    std::function<void()> undoLearned;
    std::function<void()> noticeAction;
    std::function<void()> dismissNotice;

    // For the views.
    bool hasArmed() const { return armed_.has_value(); }
    QString armedKind() const;
    QString armedName() const;
    QString armedSymbol() const;
    QString armedAccessibilityLabel() const;
    bool hasLearned() const { return learned_.has_value(); }
    QString learnedOriginal() const { return learned_ ? learned_->original : QString(); }
    QString learnedCorrected() const { return learned_ ? learned_->corrected : QString(); }
    bool hasNotice() const { return notice_.has_value(); }
    QString noticeSymbol() const { return notice_ ? notice_->symbol : QString(); }
    QString noticeMessage() const { return notice_ ? notice_->message : QString(); }
    QString noticeActionTitle() const { return notice_ && notice_->action ? *notice_->action : QString(); }
    bool hasHousing() const { return housing_.has_value(); }
    double housingWidth() const { return housing_ ? housing_->width() : 0; }
    double housingHeight() const { return housing_ ? housing_->height() : 0; }

    Q_INVOKABLE void runDismissLearned() const { run(dismissLearned); }
    Q_INVOKABLE void runUndoLearned() const { run(undoLearned); }
    Q_INVOKABLE void runNoticeAction() const { run(noticeAction); }
    Q_INVOKABLE void runDismissNotice() const { run(dismissNotice); }

signals:
    void stateChanged();
    void armedChanged();
    void learnedChanged();
    void isPointedAtChanged();
    void noticeChanged();
    void isCapturingChanged();
    void isModelLoadingChanged();
    void housingChanged();
    void previewChanged();

private:
    static void run(const std::function<void()>& action) {
        if (action) action();
    }

    SessionState state_ = SessionState::idle;
    std::optional<Armed> armed_;
    std::optional<Learned> learned_;
    bool isPointedAt_ = false;
    std::optional<Notice> notice_;
    bool isCapturing_ = false;
    bool isModelLoading_ = false;
    std::optional<QSizeF> housing_;
    QString preview_;
};

// The first `count` user-perceived characters of `text` and "…" when it has more than `limit`.
QString shortenedGraphemes(const QString& text, int limit, int keep);
// A language identifier's part before the first hyphen, upper-cased ("pt-BR" gives "PT").
QString badgeCode(const QString& languageIdentifier);

}  // namespace corvella
