#include "Corvella/window/OpenWindows.h"

namespace corvella {

namespace {
int openCount = 0;
}

int OpenWindows::count() {
    return openCount;
}
void OpenWindows::opened() {
    ++openCount;
}
void OpenWindows::closed() {
    if (openCount > 0) --openCount;
}

}  // namespace corvella
