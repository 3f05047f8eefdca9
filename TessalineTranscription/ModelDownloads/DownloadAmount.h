#pragma once

#include <QString>
#include <cstdint>

namespace tessaline {

// How much of a model download has arrived, in bytes. A slow download moves this long before it
// moves a whole percent.
struct DownloadAmount {
    int64_t received = 0;
    int64_t total = 0;  // 0: not known yet

    bool isKnown() const { return total > 0; }
    DownloadAmount& operator+=(const DownloadAmount& other) {
        received += other.received;
        total += other.total;
        return *this;
    }
    bool operator==(const DownloadAmount&) const = default;

    // "1.2 MB of 600 MB" (each size held together by no-break spaces); empty while the total is not known.
    QString text() const;
};

}  // namespace tessaline
