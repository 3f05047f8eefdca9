#include "Corvella/shell/AppLinks.h"

#include "TessalineUtils/BundleInfo.h"

namespace corvella::AppLinks {

std::optional<QUrl> feedbackBoardURL() {
    static const std::optional<QUrl> url = []() -> std::optional<QUrl> {
        const auto text = tessaline::BundleInfo::configuration(QStringLiteral("FeedbackBoardURL"));
        if (!text) return std::nullopt;
        QUrl url(*text, QUrl::StrictMode);
        // Only web addresses are opened for the user.
        if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) return std::nullopt;
        return url;
    }();
    return url;
}

std::optional<QUrl> roadmapURL() {
    auto board = feedbackBoardURL();
    if (!board) return std::nullopt;
    return appendingPathComponent(*board, QStringLiteral("roadmap"));
}

QUrl appendingPathComponent(const QUrl& url, const QString& component) {
    QUrl result(url);
    QString path = url.path();
    if (!path.endsWith(u'/')) path += u'/';
    result.setPath(path + component);
    return result;
}

}  // namespace corvella::AppLinks
