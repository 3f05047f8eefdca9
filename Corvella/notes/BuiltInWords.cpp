#include "Corvella/notes/BuiltInWords.h"

#include <mutex>

namespace corvella {

namespace {
std::mutex replacerLock;
WordReplacer& installed() {
    static WordReplacer replacer;
    return replacer;
}
}  // namespace

void setBuiltInWordReplacer(WordReplacer replacer) {
    std::lock_guard lock(replacerLock);
    installed() = std::move(replacer);
}

QString applyBuiltInWordReplacements(const QString& text) {
    WordReplacer replacer;
    {
        std::lock_guard lock(replacerLock);
        replacer = installed();
    }
    return replacer ? replacer(text) : text;
}

}  // namespace corvella
