#pragma once

#include "platform/packages/PackageInstaller.h"

#include <QStringList>

namespace platform {

class FakePackageInstaller final : public PackageInstaller {
public:
    QStringList installed;
    std::optional<QString> failure;
    // When set, `done` is kept here instead of being called, so a test can answer later.
    bool holdAnswers = false;
    Done pending;

    void installFile(const QString& path, Done done) override {
        installed << path;
        if (holdAnswers) {
            pending = std::move(done);
            return;
        }
        done(failure);
    }
};

}  // namespace platform
