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
    if (!stack.client.baseURL) return stack;
    // Read once, off the main thread: the keychain blocks, and the token only changes at sign-in.
    // The thread is detached so a keyring that never answers cannot hold up quitting either.
    struct Credentials {
        QString deviceID;
        std::optional<QString> token;
    };
    std::packaged_task<Credentials()> reading([] {
        Credentials c;
        c.deviceID = tessaline::DeviceFingerprint::live().generate();
        c.token = tessaline::SecureStorage::live().read(QStringLiteral("account-token"));
        return c;
    });
    const std::shared_future<Credentials> credentials = reading.get_future().share();
    std::thread(std::move(reading)).detach();
    stack.client.accountTokenProvider = [credentials] { return credentials.get().token; };
    stack.client.deviceIDProvider = [credentials] { return credentials.get().deviceID; };
    stack.client.secret = readRequestSigningKey();
    stack.client.session = std::make_shared<tessaline::PinnedSession>(120);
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
