#pragma once

#include "platform/keychain/SecretStore.h"

#include <chrono>

namespace platform::keychain {

// The freedesktop Secret Service (gnome-keyring, KWallet's bridge, …) through qtkeychain, with
// its insecure fallback switched off; a text secret is read from the Secret Service with libsecret, whole
// and once. Calls block until the service answers, at most `answerTimeout`: a service that owns its name
// and never answers (a keyring whose unlock prompt nobody answers) is then given up on, the read as
// unavailable and unanswered. Never call from the interface thread: an answer may take that long.
class SecretServiceStore final : public SecretStore {
public:
    static constexpr std::chrono::milliseconds defaultAnswerTimeout{20'000};

    explicit SecretServiceStore(std::chrono::milliseconds answerTimeout = defaultAnswerTimeout);
    SecretRead read(const QString& service, const QString& key) override;
    SecretWrite save(const QString& service, const QString& key, const QString& value) override;
    void remove(const QString& service, const QString& key) override;

private:
    std::chrono::milliseconds answerTimeout_;
};

}  // namespace platform::keychain
