#pragma once

#include <QUrl>
#include <optional>

namespace corvella::AppLinks {

// The feedback board ("FeedbackBoardURL" in the deployment configuration); none when not configured.
std::optional<QUrl> feedbackBoardURL();
// The feedback board's address with the path component "roadmap" appended.
std::optional<QUrl> roadmapURL();
QUrl appendingPathComponent(const QUrl& url, const QString& component);

}  // namespace corvella::AppLinks
