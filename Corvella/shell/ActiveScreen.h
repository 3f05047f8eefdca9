#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>

class QScreen;

namespace corvella {

// The front window's frame in global coordinates, when the desktop can tell.
using FrontWindowFrame = std::function<std::optional<QRect>()>;

// Index of the screen the user works on: the one holding most of the front window (first in
// list order on a tie), else the one under the mouse; none when neither decides.
// Windows of 100 pixels or less in either direction (tool strips, menu-bar utilities) do not count.
std::optional<qsizetype> chooseActiveScreen(const QList<QRect>& screens, std::optional<QRect> frontWindow,
                                            QPoint mouse);

// The screen for a panel about to be shown: chooseActiveScreen over the application's screens,
// else the primary screen, else the first; none without screens. Without `frontWindowFrame` the
// desktop's workspace tells the front window. Main thread only.
QScreen* activeScreen(const FrontWindowFrame& frontWindowFrame = {});

}  // namespace corvella
