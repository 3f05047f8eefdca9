#pragma once

#include <QMetaObject>
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace corvella::LibraryTaskCounts {

// The sidebar's count for a task list route ("tasks.<bucket>") from the shared tasks library, and
// for "ideas" the ideas shown in the ideas list; none for any other route.
std::optional<int> count(const QString& routeID);
void reload();
// Runs `changed` whenever the shared tasks or ideas change, while `context` lives.
QMetaObject::Connection onChange(QObject* context, std::function<void()> changed);

}  // namespace corvella::LibraryTaskCounts
