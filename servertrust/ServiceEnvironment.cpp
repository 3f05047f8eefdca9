#include "servertrust/ServiceEnvironment.h"

#include "TessalineUtils/BundleInfo.h"

#include <QRegularExpression>
#include <mutex>
#include <optional>

namespace tessaline {
namespace {
std::mutex environmentMutex;
std::optional<ServiceEnvironment> installed;
}  // namespace

ServiceEnvironment ServiceEnvironment::fromConfiguration() {
    ServiceEnvironment env;
    const QString pins = BundleInfo::configuration(QStringLiteral("CorvellaServerPins")).value_or(QString());
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString& pin : pins.split(separators, Qt::SkipEmptyParts)) env.pinnedPublicKeyHashes.insert(pin);
    return env;
}

void ServiceEnvironment::install(ServiceEnvironment environment) {
    std::lock_guard lock(environmentMutex);
    installed = std::move(environment);
}

bool ServiceEnvironment::isInstalled() {
    std::lock_guard lock(environmentMutex);
    return installed.has_value();
}

ServiceEnvironment ServiceEnvironment::current() {
    std::lock_guard lock(environmentMutex);
    return installed.value_or(ServiceEnvironment{});
}

}  // namespace tessaline
