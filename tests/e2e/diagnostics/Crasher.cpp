// Installs the crash handler, prints its own build id, then crashes on purpose.
#include "platform/diagnostics/CrashHandler.h"

#include <QFileInfo>
#include <cstdio>

namespace {

[[gnu::noinline]] void crasherFault(volatile int* where) {
    *where = 42;
}

[[gnu::noinline]] void crasherCaller(volatile int* where) {
    crasherFault(where);
    std::puts("unreachable");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    using namespace platform::diagnostics;
    if (!CrashHandler::install(QString::fromLocal8Bit(argv[1]), QStringLiteral("77"))) return 65;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    for (const CrashModule& m : CrashHandler::modules())
        if (m.path == self) std::printf("%s\n", m.buildID.toHex().constData());
    std::fflush(stdout);
    crasherCaller(nullptr);
    return 0;
}
