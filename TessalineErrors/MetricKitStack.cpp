#include "TessalineErrors/MetricKitStack.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <map>

namespace tessaline {

namespace {

std::optional<QJsonArray> stackObjectArray(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& v : array)
        if (!v.isObject()) return std::nullopt;
    return array;
}

std::uint64_t stackUnsigned(const QJsonValue& v) {
    if (!v.isDouble()) return 0;
    const double d = v.toDouble();
    return d < 0 ? 0 : std::uint64_t(d);
}

std::optional<QString> stackText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

qint64 stackSamples(const QJsonObject& o) {
    const QJsonValue v = o.value(QLatin1String("sampleCount"));
    return v.isDouble() ? qint64(v.toDouble()) : 0;
}

// Rooted outside the thread library: the main thread's shape.
bool stackRootedOutsideThreadLibrary(const QJsonObject& thread) {
    const QJsonArray roots = MetricKitStack::rootFrames(thread);
    if (roots.isEmpty()) return false;
    return std::all_of(roots.begin(), roots.end(), [](const QJsonValue& v) {
        const auto name = stackText(v.toObject(), "binaryName");
        return name && *name != QLatin1String("libsystem_pthread.dylib");
    });
}

QString stackHexOffset(std::uint64_t v) {
    return QStringLiteral("+0x") + QString::number(v, 16);
}

}  // namespace

MetricKitStack::Frame MetricKitStack::Frame::fromJson(const QJsonObject& json) {
    return {stackText(json, "binaryName"), stackText(json, "binaryUUID"),
            stackUnsigned(json.value(QLatin1String("address"))),
            stackUnsigned(json.value(QLatin1String("offsetIntoBinaryTextSegment"))), stackSamples(json)};
}

QString MetricKitStack::hangSourceText(HangSource source) {
    switch (source) {
        case HangSource::attributed:
            return QStringLiteral("attributed");
        case HangSource::mainByRoot:
            return QStringLiteral("main by root");
        case HangSource::blamedWorker:
            return QStringLiteral("blamed worker");
        case HangSource::allThreads:
            return QStringLiteral("all threads");
    }
    return {};
}

std::optional<QJsonArray> MetricKitStack::callStacks(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return std::nullopt;
    return stackObjectArray(doc.object().value(QLatin1String("callStacks")));
}

QJsonArray MetricKitStack::rootFrames(const QJsonObject& thread) {
    return stackObjectArray(thread.value(QLatin1String("callStackRootFrames"))).value_or(QJsonArray());
}

MetricKitStack::Path MetricKitStack::attributedPath(const QByteArray& json, int limit) {
    const auto stacks = callStacks(json);
    if (!stacks || stacks->isEmpty() || limit <= 0) return {};
    QJsonObject thread = stacks->first().toObject();
    for (const QJsonValue& v : *stacks)
        if (v.toObject().value(QLatin1String("threadAttributed")).toBool(false) &&
            v.toObject().value(QLatin1String("threadAttributed")).isBool()) {
            thread = v.toObject();
            break;
        }
    const QJsonArray roots = rootFrames(thread);
    if (roots.isEmpty()) return {};
    Path path;
    QJsonObject current = roots.first().toObject();
    while (path.size() < limit) {
        path << Frame::fromJson(current);
        const QJsonValue sub = current.value(QLatin1String("subFrames"));
        const auto children = stackObjectArray(sub);
        if (!children || children->isEmpty()) break;
        current = children->first().toObject();
    }
    return path;
}

MetricKitStack::Path MetricKitStack::hotPath(const QJsonArray& siblings) {
    Path path;
    QJsonArray list = siblings;
    while (!list.isEmpty()) {
        qsizetype best = 0;
        for (qsizetype i = 1; i < list.size(); ++i)
            if (stackSamples(list[i].toObject()) > stackSamples(list[best].toObject())) best = i;
        const QJsonObject picked = list[best].toObject();
        const auto name = picked.value(QLatin1String("binaryName"));
        if (name.isUndefined() || name.isNull() || (name.isString() && name.toString().isEmpty())) break;
        path << Frame::fromJson(picked);
        const auto children = stackObjectArray(picked.value(QLatin1String("subFrames")));
        if (!children) break;
        list = *children;
    }
    return path;
}

MetricKitStack::Path MetricKitStack::allThreadsHotPath(const QByteArray& json) {
    QJsonArray joined;
    for (const QJsonValue& thread : callStacks(json).value_or(QJsonArray()))
        for (const QJsonValue& root : rootFrames(thread.toObject())) joined.append(root);
    return hotPath(joined);
}

MetricKitStack::HangPath MetricKitStack::hangPath(const QByteArray& json) {
    const auto stacks = callStacks(json);
    if (!stacks) return {allThreadsHotPath(json), HangSource::allThreads, std::nullopt};
    std::optional<QJsonObject> attributed;
    for (const QJsonValue& v : *stacks) {
        const QJsonValue flag = v.toObject().value(QLatin1String("threadAttributed"));
        if (flag.isBool() && flag.toBool()) {
            attributed = v.toObject();
            break;
        }
    }
    if (attributed && stackRootedOutsideThreadLibrary(*attributed))
        return {hotPath(rootFrames(*attributed)), HangSource::attributed, std::nullopt};
    for (const QJsonValue& v : *stacks) {
        const QJsonObject thread = v.toObject();
        if (!stackRootedOutsideThreadLibrary(thread)) continue;
        std::optional<Path> worker;
        if (attributed) worker = hotPath(rootFrames(*attributed));
        return {hotPath(rootFrames(thread)), HangSource::mainByRoot, worker};
    }
    if (attributed) return {hotPath(rootFrames(*attributed)), HangSource::blamedWorker, std::nullopt};
    return {allThreadsHotPath(json), HangSource::allThreads, std::nullopt};
}

QString MetricKitStack::describe(const Path& path, const std::optional<QString>& appBinary, int limit) {
    Path reversed(path.rbegin(), path.rend());
    auto line = [](const Frame& f) {
        return f.binary.value_or(QStringLiteral("?")) + stackHexOffset(f.offset) + QStringLiteral(" (") +
               QString::number(f.samples) + QLatin1Char(')');
    };
    QStringList lines;
    const qsizetype shown = std::min<qsizetype>(std::max(limit, 0), reversed.size());
    for (qsizetype i = 0; i < shown; ++i) lines << line(reversed[i]);
    if (appBinary) {
        QStringList below;
        for (qsizetype i = shown; i < reversed.size(); ++i)
            if (reversed[i].binary == appBinary) below << line(reversed[i]);
        if (!below.isEmpty()) lines << QStringLiteral("... app frames below the cut:") << below;
    }
    return lines.join(QLatin1Char('\n'));
}

StackCapture MetricKitStack::stackCapture(const Path& path, const std::optional<QString>& appBinary) {
    StackCapture capture;
    const Path kept = path.mid(std::max<qsizetype>(0, path.size() - 200));
    std::map<QString, StackCapture::Image> images;
    for (const Frame& f : kept) {
        capture.frames.push_back(
            {std::uintptr_t(f.address), f.binary, std::nullopt, f.binary && appBinary && *f.binary == *appBinary});
        if (!f.binary || !f.uuid || f.address < f.offset) continue;
        StackCapture::Image& image = images[*f.uuid];
        const std::uint64_t size = std::max<std::uint64_t>(image.size.value_or(0), f.offset + 1);
        image.path = *f.binary;
        image.loadAddress = std::uintptr_t(f.address - f.offset);
        image.uuid = *f.uuid;
        image.vmAddress = std::nullopt;
        image.size = size;
    }
    for (auto& [uuid, image] : images) capture.images.push_back(image);
    std::stable_sort(capture.images.begin(), capture.images.end(),
                     [](const auto& a, const auto& b) { return a.loadAddress < b.loadAddress; });
    return capture;
}

}  // namespace tessaline
