#include "Corvella/calls/CallPromptPanel.h"

#include "Corvella/indicator/IndicatorQml.h"
#include "Corvella/settings/AppIcons.h"
#include "Corvella/shell/ActiveScreen.h"
#include "TessalineUI/QuickWindows.h"
#include "TessalineUI/TessalineUiQml.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

extern void qml_register_types_Corvella_Calls();

namespace corvella::calls {

void registerCallsQml() {
    static const bool registered = [] {
        qml_register_types_Corvella_Calls();
        return true;
    }();
    (void)registered;
}

CallPromptPanel::CallPromptPanel(CallPromptModel& model, std::function<void()> onRecord,
                                 std::function<void()> onDismiss, std::unique_ptr<platform::PanelWindowing> windowing,
                                 ScreenChooser screen, QObject* parent)
    : QObject(parent),
      model_(model),
      onRecord_(std::move(onRecord)),
      onDismiss_(std::move(onDismiss)),
      windowing_(windowing ? std::move(windowing) : platform::makePanelWindowing()),
      screen_(screen ? std::move(screen) : ScreenChooser([] { return corvella::activeScreen(); })),
      view_(tessaline::makeQuickView()) {
    tessaline::registerTessalineUiQml(*view_->engine());
    registerIndicatorQml(*view_->engine());
    registerCallsQml();
    view_->engine()->addImageProvider(QString::fromLatin1(ThemeIconProvider::providerID), new ThemeIconProvider);
    view_->setColor(Qt::transparent);
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(504, 128);
    view_->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model_)},
                                 {QStringLiteral("panel"), QVariant::fromValue<QObject*>(this)}});
    view_->setSource(QUrl(QStringLiteral("qrc:/Corvella/Calls/qml/CallPromptView.qml")));
    for (const auto& error : view_->errors()) qWarning("%s", qPrintable(error.toString()));
    windowing_->roundCorners(*view_, [] { return platform::PanelCorners::rounded(14, {32, 26, 32, 38}); });
}

CallPromptPanel::~CallPromptPanel() = default;

QRect CallPromptPanel::frameFor(const QRect& v) {
    // The card sits 32 in from the panel's left and 26 down from its top.
    return QRect(v.x() + v.width() - 504 - 12 + 32, v.y() + 8 - 26, 504, 128);
}

void CallPromptPanel::present() {
    QScreen* screen = screen_();
    if (!screen) return;
    if (!prepared_) {
        windowing_->prepareNonActivating(*view_);
        prepared_ = true;
    }
    view_->setGeometry(frameFor(screen->availableGeometry()));
    view_->show();
    view_->raise();
    windowing_->joinOverlaySpace(*view_);
    // After the window is up, so that the card is first drawn hidden and then comes in.
    QPointer<CallPromptPanel> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->model_.setShowing(true);
        },
        Qt::QueuedConnection);
}

void CallPromptPanel::orderOut() {
    view_->hide();
}

void CallPromptPanel::record() {
    if (onRecord_) onRecord_();
}

void CallPromptPanel::dismiss() {
    if (onDismiss_) onDismiss_();
}

}  // namespace corvella::calls

#include "moc_CallPromptPanel.cpp"
