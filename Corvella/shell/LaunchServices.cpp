#include "Corvella/shell/LaunchServices.h"

#include "Corvella/diagnostics/MainThreadWatchdog.h"

namespace corvella {

void LaunchServices::startMainThreadWatchdog() {
    MainThreadWatchdog::shared().start();
}

}  // namespace corvella
