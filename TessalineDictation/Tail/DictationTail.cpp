#include "TessalineDictation/Tail/DictationTail.h"

#include <cmath>

namespace tessaline {

QString toString(DictationTailEnd end) {
    switch (end) {
        case DictationTailEnd::alreadyQuiet:
            return QStringLiteral("already-quiet");
        case DictationTailEnd::quietRun:
            return QStringLiteral("quiet-run");
        case DictationTailEnd::ceiling:
            return QStringLiteral("ceiling");
        case DictationTailEnd::cancelled:
            return QStringLiteral("cancelled");
    }
    return {};
}

std::optional<DictationTailEnd> dictationTailEndFromString(const QString& raw) {
    for (auto end : {DictationTailEnd::alreadyQuiet, DictationTailEnd::quietRun, DictationTailEnd::ceiling,
                     DictationTailEnd::cancelled})
        if (toString(end) == raw) return end;
    return std::nullopt;
}

namespace DictationTail {

QCoro::Task<DictationTailEnd> wait(const DictationTailSource& source, Duration releasedAt,
                                   std::optional<std::int64_t> samplesAtRelease, std::function<Duration()> now,
                                   std::function<QCoro::Task<>(Duration)> sleep, std::function<bool()> isCancelled) {
    const Duration deadline = releasedAt + ceiling;
    if (const auto quiet = source.quietStart(); quiet && releasedAt - *quiet >= quietRun) {
        const auto baseline = samplesAtRelease.value_or(source.sampleCount());
        while (source.sampleCount() == baseline && now() < releasedAt + inFlightCeiling) {
            co_await sleep(inFlightPoll);
            if (isCancelled()) co_return DictationTailEnd::cancelled;
        }
        if (source.level() < quietLevel) co_return DictationTailEnd::alreadyQuiet;
    }
    std::optional<Duration> quietSince;
    for (;;) {
        if (!(now() < deadline)) co_return DictationTailEnd::ceiling;
        co_await sleep(pollInterval);
        if (isCancelled()) co_return DictationTailEnd::cancelled;
        const float level = source.level();
        if (level < quietLevel) {  // false for NaN, which counts as loud
            const auto t = now();
            if (!quietSince) quietSince = t;
            if (t - *quietSince >= quietRun) co_return DictationTailEnd::quietRun;
        } else {
            quietSince.reset();
        }
    }
}

QCoro::Task<DictationTailEnd> wait(const DictationTailSource& source, Duration releasedAt,
                                   std::optional<std::int64_t> samplesAtRelease, CancellationToken token,
                                   Clock& clock) {
    auto now = [&clock] { return clock.continuous(); };
    auto sleep = [&clock, token](Duration d) -> QCoro::Task<> {
        try {
            auto sleeping = clock.sleep(d, token);
            co_await std::move(sleeping);
        } catch (const CancellationError&) {
        }
    };
    auto cancelled = [token] { return token.isCancelled(); };
    auto waiting = wait(source, releasedAt, samplesAtRelease, now, sleep, cancelled);
    co_return co_await std::move(waiting);
}

}  // namespace DictationTail
}  // namespace tessaline
