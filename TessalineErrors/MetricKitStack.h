#pragma once

#include "TessalineErrors/StackCapture.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace tessaline {

// Reads a diagnostic's call-stack tree (JSON) and picks the paths of frames a report needs.
// Nothing throws: what cannot be read gives less.
namespace MetricKitStack {

struct Frame {
    std::optional<QString> binary;
    std::optional<QString> uuid;
    std::uint64_t address = 0;
    std::uint64_t offset = 0;
    qint64 samples = 0;
    bool operator==(const Frame&) const = default;
    static Frame fromJson(const QJsonObject& json);
};
using Path = QList<Frame>;

enum class HangSource { attributed, mainByRoot, blamedWorker, allThreads };
QString hangSourceText(HangSource source);

struct HangPath {
    Path frames;
    HangSource source = HangSource::allThreads;
    std::optional<Path> blamedWorker;
};

std::optional<QJsonArray> callStacks(const QByteArray& json);
QJsonArray rootFrames(const QJsonObject& thread);
Path attributedPath(const QByteArray& json, int limit);
Path hotPath(const QJsonArray& siblings);
Path allThreadsHotPath(const QByteArray& json);
HangPath hangPath(const QByteArray& json);
QString describe(const Path& path, const std::optional<QString>& appBinary, int limit);
StackCapture stackCapture(const Path& path, const std::optional<QString>& appBinary);

}  // namespace MetricKitStack

}  // namespace tessaline
