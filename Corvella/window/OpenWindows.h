#pragma once

#include <functional>

namespace corvella::OpenWindows {

// The settings and library windows share one count of open windows. While it is above 0 the
// application acts as a regular windowed one; at 0 it is the tray application again.
int count();
void opened();
// Never below zero, so an unmatched close cannot make it negative.
void closed();
// A tray application has no dock presence to switch on Linux; the hook is where a desktop that
// wants one would be told, and where tests watch the switches (true: regular, false: accessory).
std::function<void(bool regular)>& activationPolicy();

}  // namespace corvella::OpenWindows
