#pragma once

#include "Corvella/indicator/VoiceWaveform.h"

#include <QQuickPaintedItem>
#include <memory>

#include <QtQml/qqmlregistration.h>

namespace tessaline {
class ClockSubscription;
}

namespace corvella {

class ThreadSafeAudioBands;

// The bar waveform for QML: ticks on the shared animation clock at the state's rate (none while
// idle) and reads the band store on every recording tick. Its implicit size is the row's frame.
class VoiceWaveformView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isRecording MEMBER isRecording_ WRITE setIsRecording NOTIFY configChanged)
    Q_PROPERTY(bool isProcessing MEMBER isProcessing_ WRITE setIsProcessing NOTIFY configChanged)
    Q_PROPERTY(bool isTranslating MEMBER isTranslating_ WRITE setIsTranslating NOTIFY configChanged)
    Q_PROPERTY(bool onGlass MEMBER onGlass_ WRITE setOnGlass NOTIFY configChanged)
    Q_PROPERTY(bool lightMode MEMBER lightMode_ WRITE setLightMode NOTIFY configChanged)
    Q_PROPERTY(bool reduceMotion MEMBER reduceMotion_ WRITE setReduceMotion NOTIFY configChanged)
    Q_PROPERTY(int barCount MEMBER barCount_ WRITE setBarCount NOTIFY configChanged)
    Q_PROPERTY(double barWidth MEMBER barWidth_ WRITE setBarWidth NOTIFY configChanged)
    Q_PROPERTY(double barSpacing MEMBER barSpacing_ WRITE setBarSpacing NOTIFY configChanged)
    Q_PROPERTY(double maxBarHeight MEMBER maxBarHeight_ WRITE setMaxBarHeight NOTIFY configChanged)
    Q_PROPERTY(double minBarHeight MEMBER minBarHeight_ WRITE setMinBarHeight NOTIFY configChanged)
public:
    explicit VoiceWaveformView(QQuickItem* parent = nullptr);
    ~VoiceWaveformView() override;

    void setIsRecording(bool v);
    void setIsProcessing(bool v);
    void setIsTranslating(bool v);
    void setOnGlass(bool v);
    void setLightMode(bool v);
    void setReduceMotion(bool v);
    void setBarCount(int v);
    void setBarWidth(double v);
    void setBarSpacing(double v);
    void setMaxBarHeight(double v);
    void setMinBarHeight(double v);
    // The recorder's band store; the caller keeps it alive while the view shows it.
    void setBandsStore(const ThreadSafeAudioBands* store);

    // One tick at an animation time (seconds); the clock calls it while the view ticks.
    void tick(double time);
    const VoiceWaveformBars& bars() const { return bars_; }
    bool ticks() const;

    void paint(QPainter* painter) override;

signals:
    void configChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void changed();
    void updateClock();
    VoiceWaveformBars::Config config(double time) const;

    bool isRecording_ = false, isProcessing_ = false, isTranslating_ = false, onGlass_ = false, lightMode_ = false,
         reduceMotion_ = false;
    int barCount_ = 10;
    double barWidth_ = 2, barSpacing_ = 2, maxBarHeight_ = 12, minBarHeight_ = 2;
    double time_ = 0;
    const ThreadSafeAudioBands* store_ = nullptr;
    VoiceWaveformBars bars_;
    std::unique_ptr<tessaline::ClockSubscription> clock_;
};

}  // namespace corvella
