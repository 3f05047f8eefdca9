#pragma once

#include <QFont>
#include <QObject>
#include <QSizeF>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

namespace tessaline {
class ClockSubscription;
}

namespace corvella {

class IndicatorModel;
class VoiceRecorder;

// What the indicator's view reads beside its model: the plate's material, the recorder's level,
// bands and restarts, and reduced motion. The level is sampled on the shared animation clock only
// while the feed is live, and rests at zero otherwise.
class IndicatorFeed : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString material READ material NOTIFY materialChanged)
    Q_PROPERTY(bool recorderRestarting READ recorderRestarting NOTIFY recorderRestartingChanged)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    Q_PROPERTY(QVariantList bands READ bands NOTIFY levelChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(double learnedUndoWidth READ learnedUndoWidth CONSTANT)
public:
    using LevelSource = std::function<double()>;
    // Low, middle and high band levels, 0…1.
    using BandsSource = std::function<std::vector<float>()>;

    explicit IndicatorFeed(IndicatorModel* model, QObject* parent = nullptr);
    ~IndicatorFeed() override;

    // The recorder's engine-restart flag and input level feed the view.
    void attachRecorder(VoiceRecorder* recorder);
    void setLevelSource(LevelSource source) { levelSource_ = std::move(source); }
    void setBandsSource(BandsSource source) { bandsSource_ = std::move(source); }
    void setRecorderRestarting(bool restarting);
    // Live whenever the model shows a dictation, for a view without a window of its own.
    void followModel();

    QString material() const;
    bool recorderRestarting() const { return recorderRestarting_; }
    double level() const { return level_; }
    QVariantList bands() const { return bands_; }
    bool reduceMotion() const;
    double learnedUndoWidth() const;
    // The size of the compact presentation, or of the one with the live words.
    Q_INVOKABLE QSizeF presentationSize(bool withPreview) const;
    // Only a floating panel reacts to the pointer.
    Q_INVOKABLE virtual void setPointedAt(bool inside);
    // The indicator's 12-point face.
    static QFont font(QFont::Weight weight);

signals:
    void materialChanged();
    void recorderRestartingChanged();
    void levelChanged();
    void reduceMotionChanged();

protected:
    // The model shows a dictation: not idle, and no notice or learned card over it.
    bool modelShowsDictation() const;
    void setLive(bool live);
    IndicatorModel* model_;

private:
    void sampleLevel();

    std::unique_ptr<tessaline::ClockSubscription> clock_;
    LevelSource levelSource_;
    BandsSource bandsSource_;
    bool recorderRestarting_ = false;
    double level_ = 0;
    QVariantList bands_;
};

}  // namespace corvella
