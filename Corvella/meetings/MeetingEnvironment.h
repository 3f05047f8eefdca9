#pragma once

#include "Corvella/engines/AsrGate.h"
#include "Corvella/engines/LocaleLanguage.h"
#include "Corvella/notes/Note.h"

#include <QStringList>
#include <memory>

namespace platform::media {
class MediaSystem;
}
namespace tessaline {
class Clock;
class Preferences;
}  // namespace tessaline

namespace corvella {

class EngineRouter;
class NotesLibrary;

// What recording, recovery and the file queue work with; tests hand in fakes and a manual clock.
struct MeetingEnvironment {
    NotesLibrary* library = nullptr;
    std::shared_ptr<platform::media::MediaSystem> media;
    std::shared_ptr<EngineRouter> router;
    tessaline::Clock* clock = nullptr;
    tessaline::Preferences* preferences = nullptr;
    AsrGate* gate = nullptr;

    tessaline::Clock& clockRef() const;
    tessaline::Preferences& prefs() const;
    AsrGate& gateRef() const;
};

// The user's picked dictation language codes: the JSON list under "dictation_languages", else the
// one code under "dictation_language", else "en". Never empty.
QStringList dictationLanguageCodes(const tessaline::Preferences& prefs);

// The title a recording's note gets while it has no text of its own: the kind's name and the date.
// Only that exact text (for either kind, since a stop may turn a meeting into a memo), an empty
// title, or a bare kind name as older notes stored it counts; "Meeting with Dana" does not.
bool hasFallbackTitle(const Note& note);

}  // namespace corvella
