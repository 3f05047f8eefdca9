#pragma once

#include "Corvella/intelligence/AssistantPaneModel.h"
#include "Corvella/intelligence/AssistantThread.h"

#include <QObject>
#include <QPointer>

namespace corvella {

class LibraryWindowContext;

// The Ask conversation of one opening of the library window and the pane model over it. It follows the
// window's open note (the scope of new questions) and its inspector. It outlives the window's context only
// while an answer is still awaited, so that answer can still be stored on its note.
class AssistantSession final : public QObject {
    Q_OBJECT
public:
    static AssistantSession& of(LibraryWindowContext& window, NoteIntelligence& intelligence);

    AssistantThread& thread() { return thread_; }
    AssistantPaneModel& model() { return model_; }

private:
    AssistantSession(LibraryWindowContext& window, NoteIntelligence& intelligence);
    void refocus();
    void windowGone();

    QPointer<LibraryWindowContext> window_;
    AssistantThread thread_;
    AssistantPaneModel model_;
};

}  // namespace corvella
