#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

// Keeps the machine from idle sleep while long work runs. Holding ends when the last copy of the
// returned handle goes.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // None when the session cannot be asked (no logind); the work goes on all the same.
    virtual std::shared_ptr<void> hold(const QString& reason) = 0;

    // logind's "idle" inhibitor lock over the system bus.
    static std::unique_ptr<SleepInhibitor> logind();
};

// Counts what it holds, for tests.
class FakeSleepInhibitor final : public SleepInhibitor {
public:
    std::shared_ptr<void> hold(const QString& reason) override {
        reasons.append(reason);
        ++held;
        return std::shared_ptr<void>(nullptr, [this](void*) { --held; });
    }
    QStringList reasons;
    int held = 0;
};

}  // namespace platform
