#include "Corvella/indicator/IndicatorPanel.h"

#include "Corvella/indicator/IndicatorModel.h"
#include "Corvella/indicator/IndicatorQml.h"
#include "TessalineUI/Animation.h"
#include "TessalineUI/QuickWindows.h"
#include "TessalineUI/TessalineUiQml.h"
#include "TessalineVoice/VoiceBeamItem.h"
#include "platform/panel/PanelWindowing.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QtMath>
#include <algorithm>

namespace corvella {

IndicatorPanel::IndicatorPanel(IndicatorModel* model, std::unique_ptr<platform::PanelWindowing> windowing,
                               QObject* parent)
    : IndicatorFeed(model, parent),
      windowing_(windowing ? std::move(windowing) : platform::makePanelWindowing()),
      view_(tessaline::makeQuickView()) {
    tessaline::registerTessalineUiQml(*view_->engine());
    registerIndicatorQml(*view_->engine());
    tessaline::voice::registerTessalineVoiceQml(*view_->engine());
    view_->setColor(Qt::transparent);
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(180, 48);
    view_->setTitle(QStringLiteral("Corvella indicator"));
    view_->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(model_)},
                                 {QStringLiteral("panel"), QVariant::fromValue<QObject*>(this)}});
    view_->setSource(QUrl(QStringLiteral("qrc:/Corvella/Indicator/qml/DictationIndicatorView.qml")));
    for (const auto& error : view_->errors()) qWarning("%s", qPrintable(error.toString()));
    // A notice's capsule sits inside a margin; the other plates fill the window.
    windowing_->roundCorners(*view_, [this] {
        return model_ && model_->hasNotice() ? platform::PanelCorners::capsule({8, 8, 8, 8})
                                             : platform::PanelCorners::rounded(16);
    });

    frameAnimation_ = new QVariantAnimation(this);
    connect(frameAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { view_->setGeometry(value.toRect()); });

    if (model_) {
        connect(model_, &IndicatorModel::stateChanged, this, &IndicatorPanel::updateClock);
        connect(model_, &IndicatorModel::noticeChanged, this, &IndicatorPanel::updateClock);
        connect(model_, &IndicatorModel::learnedChanged, this, &IndicatorPanel::updateClock);
    }
}

IndicatorPanel::~IndicatorPanel() = default;

bool IndicatorPanel::isVisible() const {
    return view_->isVisible();
}

QRect IndicatorPanel::frame() const {
    return view_->geometry();
}

std::optional<IndicatorScreen> IndicatorPanel::describe(const QScreen* screen) {
    if (!screen) return std::nullopt;
    // Desktop screens have no camera housing: no top inset and no auxiliary areas.
    return IndicatorScreen{QRectF(screen->geometry()), QRectF(screen->availableGeometry()), 0, std::nullopt,
                           std::nullopt};
}

double IndicatorPanel::measuredLearnedWidth(const QScreen* screen) const {
    if (!model_ || !model_->learned()) return 0;
    static const QFontMetricsF regular(font(QFont::Normal));
    static const QFontMetricsF semibold(font(QFont::DemiBold));
    const auto& card = *model_->learned();
    const QScreen* measured = screen ? screen : QGuiApplication::primaryScreen();
    std::optional<double> visibleWidth;
    if (measured) visibleWidth = measured->availableGeometry().width();
    return IndicatorPanelGeometry::learnedCardWidth(
        regular.horizontalAdvance(card.original), semibold.horizontalAdvance(card.corrected),
        semibold.horizontalAdvance(QCoreApplication::translate("IndicatorView", "Undo")), visibleWidth, isPointedAt_);
}

QScreen* IndicatorPanel::targetScreen(const std::optional<QRectF>& caret) const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRectF> frames;
    for (const QScreen* screen : screens) frames << QRectF(screen->geometry());
    QScreen* active = activeScreen_ ? activeScreen_() : QGuiApplication::screenAt(QCursor::pos());
    if (!active) active = QGuiApplication::primaryScreen();
    const int index = IndicatorPanelGeometry::targetScreen(caret, frames, static_cast<int>(screens.indexOf(active)),
                                                           static_cast<int>(screens.indexOf(view_->screen())));
    return index >= 0 ? screens[index] : nullptr;
}

void IndicatorPanel::setIgnoresMouse(bool ignores) {
    ignoresMouse_ = ignores;
    if (preparedWindow_) windowing_->setClickThrough(*view_, ignores);
}

void IndicatorPanel::setLayout(PanelLayout layout) {
    layout_ = layout;
    if (layout == PanelLayout::compact || layout == PanelLayout::preview) {
        setIgnoresMouse(true);
        resetPointer();
    } else {
        setIgnoresMouse(false);
    }
    updateClock();
}

void IndicatorPanel::show(PanelLayout layout) {
    lastCaret_ = caretReader_ ? caretReader_() : std::nullopt;
    if (!preparedWindow_) {
        windowing_->prepareNonActivating(*view_);
        preparedWindow_ = true;
    }
    setLayout(layout);
    reposition(lastCaret_, false);
    view_->show();
    windowing_->setClickThrough(*view_, ignoresMouse_);
    windowing_->joinOverlaySpace(*view_);
    // The window manager frames a new window a moment after it is shown; shape the frame then too.
    for (int delay : {150, 600})
        QTimer::singleShot(delay, this, [this] {
            if (isVisible()) windowing_->setClickThrough(*view_, ignoresMouse_);
        });
    updateClock();
}

void IndicatorPanel::hide() {
    resetPointer();
    setIgnoresMouse(true);
    frameAnimation_->stop();
    view_->hide();
    updateClock();
}

void IndicatorPanel::reposition(const std::optional<QRectF>& caret, bool animated) {
    QScreen* screen = targetScreen(caret);
    if (!screen) return;
    const IndicatorPlacement placement = currentPlacement(screen);
    const auto described = describe(screen);
    if (model_) {
        if (IndicatorPanelGeometry::usesNotch(layout_, described, placement))
            model_->setHousing(NotchShape::housingSize(described));
        else
            model_->setHousing(std::nullopt);
    }
    const QRectF target =
        IndicatorPanelGeometry::frame(layout_, caret, *described, placement, measuredLearnedWidth(screen));
    const QRect next(qRound(target.x()), qRound(target.y()), qCeil(target.width()), qCeil(target.height()));
    const QRect current = frameAnimation_->state() == QAbstractAnimation::Running ? frameAnimation_->endValue().toRect()
                                                                                  : view_->geometry();
    if (current == next) return;
    const bool sizeChanges = current.size() != next.size();
    setFrame(next, isVisible() && (sizeChanges || animated) && !reduceMotion(), sizeChanges);
}

void IndicatorPanel::setFrame(const QRect& frame, bool animate, bool sizeChanges) {
    frameAnimation_->stop();
    if (!animate) {
        view_->setGeometry(frame);
        return;
    }
    QEasingCurve curve(QEasingCurve::InOutQuad);
    if (sizeChanges) {
        curve = QEasingCurve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.25, 1.0), QPointF(1, 1));
    }
    frameAnimation_->setDuration(sizeChanges ? 340 : 220);
    frameAnimation_->setEasingCurve(curve);
    frameAnimation_->setStartValue(view_->geometry());
    frameAnimation_->setEndValue(frame);
    frameAnimation_->start();
}

void IndicatorPanel::followCaret(const std::optional<QRectF>& caret) {
    if (!isVisible()) return;
    const QScreen* target = targetScreen(caret);
    const QScreen* current = view_->screen();
    const bool sameScreen = (!current && !target) || (current && target && current->geometry() == target->geometry());
    if (!IndicatorPanelGeometry::shouldFollow(lastCaret_, caret, sameScreen)) return;
    lastCaret_ = caret;
    reposition(caret, sameScreen);
}

void IndicatorPanel::setPointedAt(bool inside) {
    if (layout_ != PanelLayout::learned || inside == isPointedAt_) return;
    isPointedAt_ = inside;
    if (model_) model_->setPointedAt(inside);
    reposition(lastCaret_, false);
    if (onPointerChange) onPointerChange(inside);
}

void IndicatorPanel::resetPointer() {
    if (!isPointedAt_) return;
    isPointedAt_ = false;
    if (model_) model_->setPointedAt(false);
}

void IndicatorPanel::updateClock() {
    // The level only moves while a dictation runs in the compact or preview presentation.
    setLive(isVisible() && modelShowsDictation() &&
            (layout_ == PanelLayout::compact || layout_ == PanelLayout::preview));
}

}  // namespace corvella

#include "moc_IndicatorPanel.cpp"
