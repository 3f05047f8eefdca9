#include "TessalineUtils/MemoryFootprint.h"

#include <QFile>
#include <QList>

namespace tessaline {

namespace {
// A "Name:   1234 kB" line of the status file, in bytes.
std::optional<std::uint64_t> field(const QByteArray& status, QByteArrayView name) {
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith(name) || line.size() <= name.size() || line[name.size()] != ':') continue;
        const QList<QByteArray> parts = line.mid(name.size() + 1).simplified().split(' ');
        bool ok = false;
        const qulonglong value = parts.value(0).toULongLong(&ok);
        if (!ok) return std::nullopt;
        const bool kilobytes = parts.size() > 1 && parts[1].toLower() == "kb";
        return static_cast<std::uint64_t>(value) * (kilobytes ? 1024u : 1u);
    }
    return std::nullopt;
}

QByteArray readStatus() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}
}  // namespace

std::optional<std::uint64_t> MemoryFootprint::fromStatus(const QByteArray& status) {
    // Private memory is what the process costs the machine; shared library pages are not.
    const auto anon = field(status, "RssAnon");
    if (!anon) return std::nullopt;
    const std::uint64_t total = *anon + field(status, "VmSwap").value_or(0);
    if (total == 0) return std::nullopt;
    return total;
}

std::optional<std::uint64_t> MemoryFootprint::residentFromStatus(const QByteArray& status) {
    return field(status, "VmRSS");
}

QString MemoryFootprint::format(std::optional<std::uint64_t> bytes) {
    if (!bytes || *bytes == 0) return QStringLiteral("N/A");
    return QString::asprintf("%.1f MB", static_cast<double>(*bytes) / 1048576.0);
}

std::optional<std::uint64_t> MemoryFootprint::current() {
    return fromStatus(readStatus());
}
std::optional<std::uint64_t> MemoryFootprint::resident() {
    return residentFromStatus(readStatus());
}
QString MemoryFootprint::formatted() {
    return format(current());
}

}  // namespace tessaline
