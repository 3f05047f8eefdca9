#include "platform/accessibility/RootWindowProperty.h"

#include <X11/Xlib.h>

namespace platform {

std::optional<QByteArray> rootWindowProperty(Display* display, unsigned long property, unsigned long type,
                                             int format, long maxItems) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, maxItems, False, type, &actualType,
                           &actualFormat, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<QByteArray> items;
    if (data && actualType == type && actualFormat == format) {
        const qsizetype itemSize = format == 32 ? qsizetype(sizeof(long)) : format / 8;
        items = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count) * itemSize);
    }
    if (data) XFree(data);
    return items;
}

}  // namespace platform
