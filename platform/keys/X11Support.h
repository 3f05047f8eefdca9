#pragma once

// Shared by the X11 sources of this folder only (include after the X11 headers).
#include <X11/Xlib.h>

#include <vector>

namespace platform::x11 {

// Xlib's error handler is process-wide; this one records the errors per connection instead of
// ending the process.
void installErrorHandler();
// Syncs and returns the error code seen on `display` since the last call (0: none).
int takeError(Display* display);
// Syncs and returns the serials of the requests on `display` that failed since the last call.
std::vector<unsigned long> takeFailedRequests(Display* display);

// The modifier mask bound to the key with this keysym (0 when none).
unsigned int maskForKeysym(Display* display, unsigned long keysym);

}  // namespace platform::x11
