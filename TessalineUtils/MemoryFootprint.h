#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace tessaline {

// The process's physical memory footprint, for diagnostics.
class MemoryFootprint {
public:
    // Bytes of private memory the process holds (resident anonymous pages plus swapped ones).
    static std::optional<std::uint64_t> current();
    // "117.7 MB" (mebibytes, one decimal) or "N/A".
    static QString formatted();

    // The footprint read from the text of /proc/<pid>/status; none when it is missing or zero.
    static std::optional<std::uint64_t> fromStatus(const QByteArray& status);
    static QString format(std::optional<std::uint64_t> bytes);
    // Resident set size (VmRSS) in bytes, for measurements of what a component adds.
    static std::optional<std::uint64_t> residentFromStatus(const QByteArray& status);
    static std::optional<std::uint64_t> resident();
};

}  // namespace tessaline
