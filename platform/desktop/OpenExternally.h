#pragma once

#include <functional>

class QObject;
class QUrl;

namespace platform {

// Opens `url` (a web or mail address, a file, a folder) with the user's default application for it, which
// lives on after this process, in the environment the application was started with
// (tessaline::OutsidePrograms). False when it could not be started.
bool openExternally(const QUrl& url);

// Opens `url` so, through the desktop's opener, and tells `answered` once the opener has ended whether
// anything opened it: xdg-open exits with a failure when none of the desktop's ways could, and a start
// alone says nothing. Not told when `context` went first. The opener and what it starts live on after
// this process.
void openExternally(const QUrl& url, QObject* context, std::function<void(bool opened)> answered);

}  // namespace platform
