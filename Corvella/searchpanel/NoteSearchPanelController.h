#pragma once

#include "Corvella/searchpanel/NoteSearchModel.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QKeyEvent;

namespace platform {
class Pasteboard;
}

namespace corvella {

class OverlayPanel;

// Owns the floating search panel: loads a snapshot of the library at each opening, handles the
// panel's keys before the field sees them, and opens or copies the chosen note.
class NoteSearchPanelController : public QObject {
    Q_OBJECT
public:
    // Where the notes come from: `reload` asks the library to re-read its folder (seen at the
    // next opening); `notes` and `spaces` are what it holds now.
    struct Library {
        std::function<void()> reload;
        std::function<QList<Note>()> notes;
        std::function<QList<Space>()> spaces;
    };

    NoteSearchPanelController(Library library, std::function<void(const QUuid&)> onOpen,
                              platform::Pasteboard* pasteboard = nullptr, QObject* parent = nullptr);
    ~NoteSearchPanelController() override;

    // Opens the panel with fresh data, or shows it again (query cleared, list reloaded, field refocused).
    void show();
    // The library's notes changed under an opened panel (its first read landed): the list follows.
    void notesArrived();
    void openNote(const Note& note);
    void copyText(const Note& note);
    // True when the key was handled. Keys pass on while the field composes input-method text.
    bool handleKey(QKeyEvent* event);

    // The view's row actions.
    Q_INVOKABLE void openRow(int row);

    NoteSearchModel& model() { return model_; }
    OverlayPanel* panel() const { return panel_.get(); }

private:
    std::unique_ptr<OverlayPanel> makePanel();
    void closePanel();

    Library library_;
    std::function<void(const QUuid&)> onOpen_;
    platform::Pasteboard* pasteboard_;
    NoteSearchModel model_;
    std::unique_ptr<OverlayPanel> panel_;
};

}  // namespace corvella
