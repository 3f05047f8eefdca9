#include "Corvella/server/KeyringReads.h"

namespace corvella {

QThreadPool& keyringReaders() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

}  // namespace corvella
