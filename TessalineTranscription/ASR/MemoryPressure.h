#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace tessaline {

enum class MemoryPressureLevel { normal, warning, critical };

// Delivers memory-pressure events (warning, critical) on the thread that owns it.
class MemoryPressureSource {
public:
    virtual ~MemoryPressureSource() = default;
    virtual void setHandler(std::function<void(MemoryPressureLevel)> handler) = 0;
};

// Linux: the kernel's pressure-stall figures ("/proc/pressure/memory"), or, where they are missing,
// the share of available memory ("/proc/meminfo"), polled; an event fires when the level rises.
class LinuxMemoryPressure final : public QObject, public MemoryPressureSource {
    Q_OBJECT
public:
    explicit LinuxMemoryPressure(QObject* parent = nullptr,
                                 QString pressurePath = QStringLiteral("/proc/pressure/memory"),
                                 QString meminfoPath = QStringLiteral("/proc/meminfo"), int intervalMs = 2000);
    void setHandler(std::function<void(MemoryPressureLevel)> handler) override;

    // One reading; also used by tests with files of their own.
    MemoryPressureLevel read() const;
    void poll();

private:
    QString pressurePath_;
    QString meminfoPath_;
    QTimer timer_;
    MemoryPressureLevel last_ = MemoryPressureLevel::normal;
    std::function<void(MemoryPressureLevel)> handler_;
};

}  // namespace tessaline
