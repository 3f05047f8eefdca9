#include "Corvella/dictation/PanelDictationIndicator.h"

#include "Corvella/indicator/IndicatorModel.h"
#include "Corvella/indicator/IndicatorPanel.h"
#include "Corvella/shell/ActiveScreen.h"
#include "platform/panel/PanelWindowing.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace corvella {

namespace {
PanelLayout panelLayout(IndicatorLayout layout) {
    switch (layout) {
        case IndicatorLayout::compact:
            return PanelLayout::compact;
        case IndicatorLayout::preview:
            return PanelLayout::preview;
        case IndicatorLayout::notice:
            return PanelLayout::notice;
        case IndicatorLayout::learned:
            return PanelLayout::learned;
    }
    return PanelLayout::compact;
}

std::optional<IndicatorModel::Armed> modelArmed(const std::optional<IndicatorArmed>& armed) {
    if (!armed) return std::nullopt;
    switch (armed->kind) {
        case IndicatorArmed::Kind::language:
            return IndicatorModel::Language{armed->label};
        case IndicatorArmed::Kind::translation:
            return IndicatorModel::Translation{armed->label};
        case IndicatorArmed::Kind::preset:
            return IndicatorModel::Preset{armed->label, armed->symbol};
    }
    return std::nullopt;
}
}  // namespace

PanelDictationIndicator::PanelDictationIndicator(WindowingFactory windowing, QObject* parent)
    : DictationIndicator(parent), windowing_(std::move(windowing)), model_(std::make_unique<IndicatorModel>()) {
    mirrorIntoModel();
}

PanelDictationIndicator::~PanelDictationIndicator() = default;

void PanelDictationIndicator::mirrorIntoModel() {
    IndicatorModel* m = model_.get();
    connect(this, &DictationIndicator::stateChanged, m, [this, m] { m->setState(state()); });
    connect(this, &DictationIndicator::armedChanged, m, [this, m] { m->setArmed(modelArmed(armed())); });
    connect(this, &DictationIndicator::learnedChanged, m, [this, m] {
        if (!learned()) return m->setLearned(std::nullopt);
        m->setLearned(IndicatorModel::Learned(learned()->original, learned()->corrected));
    });
    connect(this, &DictationIndicator::noticeChanged, m, [this, m] {
        if (!notice()) return m->setNotice(std::nullopt);
        m->setNotice(IndicatorModel::Notice{notice()->symbol, notice()->message, notice()->action});
    });
    connect(this, &DictationIndicator::previewChanged, m, [this, m] { m->setPreview(preview()); });
    connect(this, &DictationIndicator::isCapturingChanged, m, [this, m] { m->setCapturing(isCapturing()); });
    connect(this, &DictationIndicator::isModelLoadingChanged, m, [this, m] { m->setModelLoading(isModelLoading()); });
    connect(this, &DictationIndicator::isPointedAtChanged, m, [this, m] { m->setPointedAt(isPointedAt()); });

    // The controller sets and replaces its closures at any time: read them when a control fires.
    m->undoLearned = [this] {
        if (undoLearned) undoLearned();
    };
    m->dismissLearned = [this] {
        if (dismissLearned) dismissLearned();
    };
    m->noticeAction = [this] {
        if (noticeAction) noticeAction();
    };
    m->dismissNotice = [this] {
        if (dismissNotice) dismissNotice();
    };
}

void PanelDictationIndicator::createPanel() {
    panel_ = std::make_unique<IndicatorPanel>(model_.get(), windowing_ ? windowing_() : nullptr);
    // The controller stores the caret it placed the panel by just before bringing it forward.
    panel_->setCaretReader([this] { return lastCaret(); });
    // Without a caret the panel goes where the user works: the screen of the front window.
    panel_->setActiveScreenChooser([] { return corvella::activeScreen(); });
    panel_->onPointerChange = [this](bool inside) {
        setPointedAt(inside);
        if (onPointerChange) onPointerChange(inside);
    };
    if (recorder_) panel_->attachRecorder(recorder_);
}

void PanelDictationIndicator::attachRecorder(VoiceRecorder* recorder) {
    recorder_ = recorder;
    if (panel_) panel_->attachRecorder(recorder);
}

void PanelDictationIndicator::setLayout(IndicatorLayout layout) {
    DictationIndicator::setLayout(layout);
    if (panel_) panel_->setLayout(panelLayout(layout));
}

void PanelDictationIndicator::resetPointer() {
    DictationIndicator::resetPointer();
    if (panel_) panel_->resetPointer();
}

void PanelDictationIndicator::reposition(const std::optional<QRectF>& caret, bool animated) {
    if (panel_) panel_->reposition(caret, animated);
}

void PanelDictationIndicator::followCaret(const std::optional<QRectF>& caret) {
    if (!panel_ || !isVisible()) return;
    // The panel decides whether the caret moved far enough, and to another screen.
    panel_->followCaret(caret);
    DictationIndicator::setLastCaret(panel_->lastCaret());
}

void PanelDictationIndicator::orderFront() {
    DictationIndicator::orderFront();
    if (panel_) panel_->show(panelLayout(layout()));
}

void PanelDictationIndicator::orderOut() {
    DictationIndicator::orderOut();
    if (panel_) panel_->hide();
}

IndicatorPlacement PanelDictationIndicator::placement(const tessaline::Preferences& prefs) const {
    const QScreen* screen = panel_ && panel_->isVisible() ? panel_->currentScreen() : nullptr;
    if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return currentPlacement(prefs, screen);
}

}  // namespace corvella

#include "moc_PanelDictationIndicator.cpp"
