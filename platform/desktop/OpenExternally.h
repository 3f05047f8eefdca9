#pragma once

class QUrl;

namespace platform {

// Opens `url` (a web or mail address, a file, a folder) with the user's default application for it, which
// lives on after this process, in the environment the application was started with
// (tessaline::OutsidePrograms). False when it could not be started.
bool openExternally(const QUrl& url);

}  // namespace platform
