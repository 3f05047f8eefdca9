#include "Corvella/intelligence/AssistantSession.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/window/LibraryWindow.h"

#include <QHash>

namespace corvella {

namespace {
QHash<const QObject*, AssistantSession*>& assistantSessionsByWindow() {
    static QHash<const QObject*, AssistantSession*> sessions;
    return sessions;
}
}  // namespace

AssistantSession& AssistantSession::of(LibraryWindowContext& window, NoteIntelligence& intelligence) {
    auto& sessions = assistantSessionsByWindow();
    if (AssistantSession* existing = sessions.value(&window)) return *existing;
    auto* made = new AssistantSession(window, intelligence);
    sessions.insert(&window, made);
    return *made;
}

AssistantSession::AssistantSession(LibraryWindowContext& window, NoteIntelligence& intelligence)
    : window_(&window), thread_(intelligence), model_(thread_, *window.notesLibrary()) {
    model_.onOpen = [this](const Note& note) {
        if (window_) window_->state()->showNote(note.id);
    };
    thread_.setIsPresented(window.assistantPresented());
    connect(&thread_, &AssistantThread::isPresentedChanged, this, [this] {
        if (window_) window_->setAssistantPresented(thread_.isPresented());
    });
    connect(&window, &LibraryWindowContext::assistantPresentedChanged, this,
            [this] { thread_.setIsPresented(window_->assistantPresented()); });
    connect(&window, &LibraryWindowContext::readerChanged, this, &AssistantSession::refocus);
    connect(&window, &QObject::destroyed, this, &AssistantSession::windowGone);
    refocus();
}

void AssistantSession::refocus() {
    if (!window_) return;
    const std::optional<QUuid> open = window_->state()->openNote();
    model_.setFocus(window_->showsReader() && open ? window_->notesLibrary()->lookupNote(*open) : std::nullopt);
}

void AssistantSession::windowGone() {
    assistantSessionsByWindow().remove(sender());
    model_.onOpen = nullptr;
    if (!thread_.isAsking()) {
        deleteLater();
        return;
    }
    // The request ends on its own; its answer about a note is still stored, then the session goes.
    connect(&thread_, &AssistantThread::askingIDChanged, this, [this] {
        if (!thread_.isAsking()) deleteLater();
    });
}

}  // namespace corvella

#include "moc_AssistantSession.cpp"
