#pragma once

class QQmlEngine;

namespace corvella {
// Makes "import Corvella.Meetings" (the pending-transcriptions card and the transcript retry card)
// available to `engine`, and registers the C++ types once.
void registerMeetingsQml(QQmlEngine& engine);
}  // namespace corvella
