#include "Corvella/server/ServerLaunch.h"

#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/server/DictationLanguages.h"
#include "Corvella/server/PromptPreset.h"
#include "Corvella/server/RequestSigning.h"
#include "Corvella/server/RewriteMode.h"
#include "Corvella/server/ServerConsent.h"
#include "Corvella/server/TranslationMapping.h"
#include "TessalineUtils/BundleInfo.h"
#include "servertrust/DeviceFingerprint.h"
#include "servertrust/PinnedSession.h"
#include "servertrust/ServiceEnvironment.h"

#include <future>
#include <thread>

namespace corvella {

std::optional<QUrl> configuredServerURL() {
    const auto text = tessaline::BundleInfo::configuration(QStringLiteral("CorvellaServerURL"));
    if (!text) return std::nullopt;
    const QUrl url(*text);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
    return url;
}

ServerStack startServerServices(tessaline::Preferences& prefs) {
    tessaline::ServiceEnvironment::install(tessaline::ServiceEnvironment::fromConfiguration());
    ServerStack stack;
    stack.client.consent = ServerConsent(prefs).check();
    stack.client.baseURL = configuredServerURL();
    stack.policy = EnhancementPolicy::fromSettings(prefs);
    // With no server nothing is signed or sent, so the keyring is left alone: reading it blocks
    // the launch, and a locked or new keyring waits on a prompt.
    if (!stack.client.baseURL) {
        stack.account = std::make_unique<AccountService>(stack.client, tessaline::SecureStorage::live());
        stack.account->storedTokenReceiver()(std::nullopt);
        return stack;
    }
    // Read off the main thread: the keychain blocks. The thread is detached so a keyring that never
    // answers cannot hold up quitting either. Later changes of the token go through the account.
    std::promise<QString> deviceID;
    stack.client.secret = readRequestSigningKey();
    stack.client.session = std::make_shared<tessaline::PinnedSession>(120);
    const std::shared_future<QString> device = deviceID.get_future().share();
    stack.client.deviceIDProvider = [device] { return device.get(); };
    stack.account = std::make_unique<AccountService>(stack.client, tessaline::SecureStorage::live());
    std::thread([deviceID = std::move(deviceID), storedToken = stack.account->storedTokenReceiver()]() mutable {
        deviceID.set_value(tessaline::DeviceFingerprint::live().generate());
        storedToken(tessaline::SecureStorage::live().read(AccountService::tokenKey));
    }).detach();
    stack.client.accountTokenProvider = stack.account->tokenProvider();
    return stack;
}

void installDictationNeighbours(DictationNeighbours& neighbours, tessaline::Preferences& prefs,
                                const EnhancementPolicy* policy) {
    tessaline::Preferences* p = &prefs;
    neighbours.loadPresets = [p] {
        std::vector<PresetLetter> letters;
        for (const PromptPreset& preset : PromptPreset::loadAll(*p))
            letters.push_back({preset.id, preset.shortcutLetter()});
        return letters;
    };
    neighbours.loadTranslationMappings = [p] {
        std::vector<TranslationLetter> letters;
        for (const TranslationMapping& m : TranslationMapping::loadAll(*p))
            letters.push_back({m.letter, m.languageCode});
        return letters;
    };
    neighbours.loadLanguageShortcuts = [p] {
        std::vector<LanguageShortcutEntry> entries;
        for (const LanguageShortcut& s : DictationLanguages::loadShortcuts(*p))
            entries.push_back({s.languageCode, s.letter, s.modifierKey});
        return entries;
    };
    neighbours.rewriteModeIsEveryTime = [p] { return RewriteModes::current(*p) == RewriteMode::everyTime; };
    neighbours.loadBlocklist = [p, policy] {
        return policy ? policy->blocklist() : EnhancementPolicy::loadBlocklist(*p);
    };
}

}  // namespace corvella
