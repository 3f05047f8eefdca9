#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::audio {

// One recording stream of some program on the sound server.
struct CaptureClient {
    std::uint32_t index = 0;
    // The process behind the stream. `pidVerified` is true when the server took it from the socket's
    // peer credentials; otherwise it is the number the client stated about itself.
    std::optional<std::int64_t> pid;
    bool pidVerified = false;
    // Recording right now: not corked, from a real input (never a monitor of an output).
    bool running = false;
    bool operator==(const CaptureClient&) const = default;
};

// The sound server's recording streams, and word of their changes. Main thread only.
class CaptureClientList {
public:
    virtual ~CaptureClientList() = default;
    // In the server's order; empty when the server cannot be asked.
    virtual std::vector<CaptureClient> captureClients() = 0;
    // `onChange` runs on the main thread after a stream came, went or changed. Answers a token, or none
    // when the server cannot be watched.
    virtual std::optional<int> watchCaptureClients(std::function<void()> onChange) = 0;
    virtual void unwatchCaptureClients(int token) = 0;

    // The process's connection to the sound server.
    static std::shared_ptr<CaptureClientList> live();
};

// Streams set by hand, changes sent by hand.
class FakeCaptureClientList final : public CaptureClientList {
public:
    std::vector<CaptureClient> clients;
    bool refuseWatching = false;
    int listReads = 0;

    std::vector<CaptureClient> captureClients() override {
        ++listReads;
        return clients;
    }
    std::optional<int> watchCaptureClients(std::function<void()> onChange) override {
        if (refuseWatching) return std::nullopt;
        watchers_.emplace_back(nextToken_, std::move(onChange));
        return nextToken_++;
    }
    void unwatchCaptureClients(int token) override {
        std::erase_if(watchers_, [token](const auto& w) { return w.first == token; });
    }
    int watcherCount() const { return int(watchers_.size()); }
    void emitChange() {
        auto copy = watchers_;
        for (auto& [token, fn] : copy) fn();
    }

private:
    std::vector<std::pair<int, std::function<void()>>> watchers_;
    int nextToken_ = 1;
};

}  // namespace platform::audio
