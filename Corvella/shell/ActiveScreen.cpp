#include "Corvella/shell/ActiveScreen.h"

#include "platform/workspace/Workspace.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace corvella {

std::optional<qsizetype> chooseActiveScreen(const QList<QRect>& screens, std::optional<QRect> frontWindow,
                                            QPoint mouse) {
    if (frontWindow && frontWindow->width() > 100 && frontWindow->height() > 100) {
        qint64 best = 0;
        std::optional<qsizetype> chosen;
        for (qsizetype i = 0; i < screens.size(); ++i) {
            const QRect overlap = screens[i].intersected(*frontWindow);
            const qint64 area = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
            if (area > best) {
                best = area;
                chosen = i;
            }
        }
        if (chosen) return chosen;
    }
    for (qsizetype i = 0; i < screens.size(); ++i)
        if (screens[i].contains(mouse)) return i;
    return std::nullopt;
}

QScreen* activeScreen(const FrontWindowFrame& frontWindowFrame) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> frames;
    for (QScreen* screen : screens) frames << screen->geometry();
    const auto frame = frontWindowFrame ? frontWindowFrame() : platform::Workspace::shared().frontWindowFrame();
    if (auto index = chooseActiveScreen(frames, frame, QCursor::pos())) return screens[*index];
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary;
    return screens.isEmpty() ? nullptr : screens.first();
}

}  // namespace corvella
