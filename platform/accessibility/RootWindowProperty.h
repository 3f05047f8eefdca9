#pragma once

#include <QByteArray>
#include <optional>

struct _XDisplay;

namespace platform {

// The items of a property of the display's root window, when it holds up to `maxItems` of `type` in
// `format` (8, 16 or 32 bits; Xlib hands 32-bit items over as longs); none when it is missing or another kind.
std::optional<QByteArray> rootWindowProperty(_XDisplay* display, unsigned long property, unsigned long type,
                                             int format, long maxItems);

}  // namespace platform
