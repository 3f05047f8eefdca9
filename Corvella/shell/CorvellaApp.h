#pragma once

#include <functional>
#include <memory>

namespace corvella {

class LaunchServices;

// The tray application: one per user, no window of its own, staying alive when the last
// window closes. Everything else is the delegate's.
class CorvellaApp {
public:
    // `makeServices` gives what this build has of the later subsystems (made once the
    // application object exists); none gives the shell's own defaults.
    using ServicesFactory = std::function<std::unique_ptr<LaunchServices>()>;
    static int main(int argc, char** argv, ServicesFactory makeServices = {});
};

}  // namespace corvella
