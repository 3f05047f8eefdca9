#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/ParakeetEngine.h"
#include "Corvella/engines/ParakeetJapaneseEngine.h"
#include "Corvella/engines/SpeechAnalyzerEngine.h"
#include "Corvella/engines/TranscriptionService.h"

namespace corvella {
namespace {

// Reaches whatever installation the process has at each call, so one set up after the engine list
// was made is used.
class CurrentJapaneseInstallation final : public JapaneseModelInstallation {
public:
    bool isInstalled() override { return shared()->isInstalled(); }
    QCoro::Task<> ensureInstalled() override {
        auto installing = shared()->ensureInstalled();
        co_await std::move(installing);
    }
    QCoro::Task<> repairFile(QString fileName, QString folder) override {
        auto repairing = shared()->repairFile(std::move(fileName), std::move(folder));
        co_await std::move(repairing);
    }
    std::optional<double> progress() override { return shared()->progress(); }
    std::optional<tessaline::DownloadAmount> amount() override { return shared()->amount(); }
    bool canInstall() override { return shared()->canInstall(); }
    bool isInstalling() override { return shared()->isInstalling(); }
};

}  // namespace

const std::vector<EnginePtr>& EngineRouter::appEngines() {
    // Made once and kept for the process: a model loaded through one router is loaded for all.
    static const auto* engines = [] {
        ParakeetJapaneseEngine::Options japanese;
        japanese.idleUnloadDelay = std::chrono::seconds(28800);
        japanese.isDictationOpen = []() -> QCoro::Task<bool> {
            const auto& open = TranscriptionService::shared().isDictationOpen;
            co_return open&& open();
        };
        return new std::vector<EnginePtr>{std::make_shared<ParakeetEngine>(),
                                          std::make_shared<ParakeetJapaneseEngine>(
                                              std::make_shared<CurrentJapaneseInstallation>(), std::move(japanese)),
                                          std::make_shared<SpeechAnalyzerEngine>()};
    }();
    return *engines;
}

}  // namespace corvella
