#pragma once

#include "Corvella/brief/BriefRecorder.h"
#include "platform/panel/PanelWindowing.h"

#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickView;
class QScreen;

namespace tessaline {
class Preferences;
}

namespace corvella::brief {

class BriefDirector;
class BriefOverlayModel;

// The floating window of the live brief: 400 wide, as tall as the overlay's card and its margins, never
// focused, above other windows on every desktop. It goes back where the user last dragged it, as long as
// that place is still on a screen ("meeting_brief_origin").
class BriefPanel final : public QObject, public BriefPanelHost {
    Q_OBJECT
public:
    using ScreenChooser = std::function<QScreen*()>;

    BriefPanel(BriefDirector& director, tessaline::Preferences& prefs,
               std::unique_ptr<platform::PanelWindowing> windowing = {}, ScreenChooser activeScreen = {},
               QObject* parent = nullptr);
    ~BriefPanel() override;

    void show() override;
    void rememberOrigin() override;
    void orderOut() override;

    // The overlay's reports: the card's height, and a drag's translation since it began.
    Q_INVOKABLE void fitHeight(double cardHeight);
    Q_INVOKABLE void dragMoved(double dx, double dy);
    Q_INVOKABLE void dragEnded();

    QQuickView* window() const { return view_.get(); }
    bool isVisible() const;

private:
    std::optional<QPoint> rememberedTopLeft() const;
    int primaryHeight() const;

    tessaline::Preferences& prefs_;
    std::unique_ptr<platform::PanelWindowing> windowing_;
    ScreenChooser activeScreen_;
    std::unique_ptr<BriefOverlayModel> model_;
    std::unique_ptr<QQuickView> view_;
    bool prepared_ = false;
    struct DragAnchor {
        QPoint mouse;
        QPoint topLeft;
    };
    std::optional<DragAnchor> dragAnchor_;
};

// The views of the brief in `engine` ("import Corvella.Brief").
void registerBriefQml(QQmlEngine& engine);

}  // namespace corvella::brief
