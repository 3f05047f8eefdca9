#include "Corvella/brief/BriefPanel.h"

#include "Corvella/brief/BriefDirector.h"
#include "Corvella/brief/BriefOverlayModel.h"
#include "Corvella/brief/BriefPanelGeometry.h"
#include "Corvella/shell/ActiveScreen.h"
#include "TessalineUI/QuickWindows.h"
#include "TessalineUI/TessalineUiQml.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

extern void qml_register_types_Corvella_Brief();

namespace corvella::brief {

namespace G = BriefPanelGeometry;

void registerBriefQml(QQmlEngine& engine) {
    static const bool registered = [] {
        qml_register_types_Corvella_Brief();
        return true;
    }();
    (void)registered;
    engine.addImportPath(QStringLiteral("qrc:/"));
}

BriefPanel::BriefPanel(BriefDirector& director, tessaline::Preferences& prefs,
                       std::unique_ptr<platform::PanelWindowing> windowing, ScreenChooser activeScreen, QObject* parent)
    : QObject(parent),
      prefs_(prefs),
      windowing_(windowing ? std::move(windowing) : platform::makePanelWindowing()),
      activeScreen_(activeScreen ? std::move(activeScreen) : ScreenChooser([] { return corvella::activeScreen(); })),
      model_(std::make_unique<BriefOverlayModel>(&director)),
      view_(tessaline::makeQuickView()) {
    tessaline::registerTessalineUiQml(*view_->engine());
    registerBriefQml(*view_->engine());
    view_->setColor(Qt::transparent);
    view_->setResizeMode(QQuickView::SizeRootObjectToView);
    view_->resize(G::panelWidth, G::initialHeight);
    view_->setTitle(QStringLiteral("Corvella brief"));
    view_->setInitialProperties({{QStringLiteral("brief"), QVariant::fromValue<QObject*>(model_.get())},
                                 {QStringLiteral("panel"), QVariant::fromValue<QObject*>(this)}});
    view_->setSource(QUrl(QStringLiteral("qrc:/Corvella/Brief/qml/BriefOverlay.qml")));
    for (const auto& error : view_->errors()) qWarning("%s", qPrintable(error.toString()));
    // The card is centred across the width.
    windowing_->roundCorners(*view_, [] {
        return platform::PanelCorners::rounded(14, {G::marginLeft, G::marginTop, G::marginLeft, G::marginBottom});
    });
}

BriefPanel::~BriefPanel() = default;

bool BriefPanel::isVisible() const {
    return view_->isVisible();
}

int BriefPanel::primaryHeight() const {
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().height() : 0;
}

std::optional<QPoint> BriefPanel::rememberedTopLeft() const {
    const auto stored = prefs_.string(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::meetingBriefOrigin));
    if (!stored) return std::nullopt;
    QList<QRect> frames;
    for (QScreen* screen : QGuiApplication::screens()) frames << screen->availableGeometry();
    return G::rememberedTopLeft(*stored, view_->height(), primaryHeight(), frames);
}

void BriefPanel::show() {
    QScreen* screen = activeScreen_ ? activeScreen_() : nullptr;
    if (!screen) return;
    const QPoint topLeft = rememberedTopLeft().value_or(G::defaultTopLeft(screen->availableGeometry()));
    if (!prepared_) {
        windowing_->prepareNonActivating(*view_);
        prepared_ = true;
    }
    view_->setPosition(topLeft);
    view_->show();
    windowing_->joinOverlaySpace(*view_);
}

void BriefPanel::orderOut() {
    view_->hide();
}

void BriefPanel::rememberOrigin() {
    tessaline::SettingsKeys::writeString(G::originText(view_->position(), view_->height(), primaryHeight()),
                                         tessaline::SettingsKey::meetingBriefOrigin, prefs_);
}

void BriefPanel::fitHeight(double cardHeight) {
    const int height = G::fittedHeight(cardHeight);
    if (height <= 0 || std::abs(height - view_->height()) < 1) return;
    // The top edge stays put: the panel grows and shrinks downwards.
    view_->setGeometry(view_->x(), view_->y(), G::panelWidth, height);
}

void BriefPanel::dragMoved(double dx, double dy) {
    // The movement follows the pointer on the screen; the translation only tells where the drag began.
    const QPoint pointer = QCursor::pos();
    if (!dragAnchor_) dragAnchor_ = DragAnchor{pointer - QPoint(int(dx), int(dy)), view_->position()};
    view_->setPosition(dragAnchor_->topLeft + (pointer - dragAnchor_->mouse));
}

void BriefPanel::dragEnded() {
    dragAnchor_.reset();
    rememberOrigin();
}

}  // namespace corvella::brief

#include "moc_BriefPanel.cpp"
