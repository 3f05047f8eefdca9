#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace platform {

// Hands a local package file to the system's package manager, which asks for authorisation itself.
class PackageInstaller {
public:
    using Done = std::function<void(std::optional<QString> error)>;
    virtual ~PackageInstaller() = default;
    // `done` runs once on the caller's thread: none when the package is installed, else why not.
    virtual void installFile(const QString& path, Done done) = 0;
};

}  // namespace platform
