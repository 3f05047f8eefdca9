#pragma once

class QString;

namespace platform {

// Says a short text to whatever screen reader listens on the accessibility bus, the way the
// desktop's own notifications are said: each text is a notification of its own that shows itself.
// Without an assistive technology it costs nothing.
class Announcer {
public:
    // `urgent` marks a failure; the bus has no priority to carry it, so both are said in turn.
    static void announce(const QString& text, bool urgent);
};

}  // namespace platform
