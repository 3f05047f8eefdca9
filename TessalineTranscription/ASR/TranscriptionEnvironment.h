#pragma once

#include "TessalineTranscription/ASR/ModelDownloads.h"

#include <QString>
#include <optional>

namespace tessaline {

// What the application tells the recogniser package at start-up.
struct TranscriptionEnvironment {
    QString storageFolderName;
    QString productionBundleIdentifier;
    std::optional<ModelDownloadConfiguration> models;
};

// Holder of the process-wide environment: installed once at start-up, read from any thread.
namespace TranscriptionRuntime {
std::optional<TranscriptionEnvironment> environment();
void setEnvironment(std::optional<TranscriptionEnvironment> environment);
void use(TranscriptionEnvironment environment);
}  // namespace TranscriptionRuntime

}  // namespace tessaline
