#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace corvella {

// Why a rewrite fell back to the text as it was spoken.
struct FallbackReason {
    enum class Kind {
        appBlocked,
        quotaExhausted,
        serviceError,
        disabled,
        notAuthorized,
        offline,
        timedOut,
        notConsented
    };
    Kind kind = Kind::serviceError;
    QString detail;                     // bundle identifier for appBlocked, message for serviceError
    std::optional<QDateTime> resetsAt;  // quotaExhausted: when the quota renews, if the server said
    bool operator==(const FallbackReason&) const = default;

    QString description() const {
        switch (kind) {
            case Kind::appBlocked:
                return QStringLiteral("appBlocked(%1)").arg(detail);
            case Kind::quotaExhausted:
                return QStringLiteral("quotaExhausted(resetsAt: %1)")
                    .arg(resetsAt ? resetsAt->toString(Qt::ISODate) : QStringLiteral("nil"));
            case Kind::serviceError:
                return QStringLiteral("serviceError(%1)").arg(detail);
            case Kind::disabled:
                return QStringLiteral("disabled");
            case Kind::notAuthorized:
                return QStringLiteral("notAuthorized");
            case Kind::offline:
                return QStringLiteral("offline");
            case Kind::timedOut:
                return QStringLiteral("timedOut");
            case Kind::notConsented:
                return QStringLiteral("notConsented");
        }
        return {};
    }
};

// The end of one rewrite: the rewritten text, or the text as given with the reason it was kept.
struct EnhancementOutcome {
    QString text;
    std::optional<FallbackReason> fallback;  // none: `text` is the rewrite
    bool operator==(const EnhancementOutcome&) const = default;

    bool isEnhanced() const { return !fallback.has_value(); }
    static EnhancementOutcome enhanced(QString rewrite) { return {std::move(rewrite), std::nullopt}; }
    static EnhancementOutcome fellBack(QString raw, FallbackReason reason) {
        return {std::move(raw), std::move(reason)};
    }
};

}  // namespace corvella
