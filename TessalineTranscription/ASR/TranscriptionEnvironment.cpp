#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"

#include <atomic>
#include <mutex>

namespace tessaline {
namespace {
std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}
std::optional<TranscriptionEnvironment>& storedEnvironment() {
    static std::optional<TranscriptionEnvironment> environment;
    return environment;
}
std::atomic<ModelDownloads*> sharedDownloads{nullptr};
}  // namespace

std::optional<TranscriptionEnvironment> TranscriptionRuntime::environment() {
    std::lock_guard lock(environmentMutex());
    return storedEnvironment();
}

void TranscriptionRuntime::setEnvironment(std::optional<TranscriptionEnvironment> environment) {
    std::lock_guard lock(environmentMutex());
    storedEnvironment() = std::move(environment);
}

void TranscriptionRuntime::use(TranscriptionEnvironment environment) {
    setEnvironment(std::move(environment));
}

ModelDownloads* ModelDownloads::shared() {
    return sharedDownloads.load();
}
void ModelDownloads::setShared(ModelDownloads* downloads) {
    sharedDownloads.store(downloads);
}

}  // namespace tessaline
