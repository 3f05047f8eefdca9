#pragma once

#include <optional>

namespace platform::network {

// Whether the active connection costs the user money (a metered or tethered link).
class NetworkMeter {
public:
    virtual ~NetworkMeter() = default;
    // True: metered; false: not metered; none: unknown (callers treat it as allowed).
    virtual std::optional<bool> isMetered() const = 0;

    // NetworkManager's `Metered` property on the system bus; unknown when the service is absent.
    static NetworkMeter& standard();
};

class FakeNetworkMeter final : public NetworkMeter {
public:
    std::optional<bool> metered;
    std::optional<bool> isMetered() const override { return metered; }
};

}  // namespace platform::network
