#pragma once

namespace corvella {

// The tray application: one per user, no window of its own, staying alive when the last
// window closes. Everything else is the delegate's.
class CorvellaApp {
public:
    static int main(int argc, char** argv);
};

}  // namespace corvella
