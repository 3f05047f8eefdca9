#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace corvella {

using TextWidth = std::function<qreal(const QString&)>;

// A notice in at most two lines of `width`: words are added to a line while it fits; leftover
// words, and a single word too wide, shorten the line to end in an ellipsis. None when the
// notice fits on one line as it is.
std::optional<QString> layoutNotice(const QString& title, qreal width, const TextWidth& measure);
// The text cut back until it and an ellipsis fit into `width`.
QString shortenToWidth(const QString& text, qreal width, const TextWidth& measure);

}  // namespace corvella
