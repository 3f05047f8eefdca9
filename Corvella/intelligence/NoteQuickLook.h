#pragma once

#include "Corvella/notes/Note.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

namespace corvella {

class NotesLibrary;

// Space over a hovered note in the note list opens its preview, and Space again closes it. The
// preview shows the note itself first, as a Markdown export in the private temporary folder that is
// removed when the preview closes, then the library's preview file of the note (its first attachment
// or its recording); a note with no text of its own, a picture captured alone, shows only its file.
class NoteQuickLook final : public QObject {
    Q_OBJECT
public:
    // The window that shows files, from the first.
    class Panel {
    public:
        virtual ~Panel() = default;
        virtual bool isVisible() const = 0;
        virtual void show(const QStringList& files) = 0;
        virtual void close() = 0;
    };
    struct KeyDown {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat = false;
        bool editingText = false;  // a text field or text view holds the keyboard focus
    };
    // Where the preview file comes from; both may give none.
    struct Files {
        std::function<std::optional<QString>(const Note&, NotesLibrary*)> previewFile;
        std::function<std::optional<QString>(const Note&)> temporaryExport;
    };

    explicit NoteQuickLook(Files files = {}, QObject* parent = nullptr);
    ~NoteQuickLook() override;
    static NoteQuickLook& shared();

    void setPanel(Panel* panel) { panel_ = panel; }
    // Leaving a row clears the hovered note only when it is that row's, so that entering the
    // next row first keeps the next.
    Q_INVOKABLE void setHovered(const corvella::Note& note, corvella::NotesLibrary* library, bool hovering);
    const std::optional<Note>& hovered() const { return hovered_; }
    const QStringList& items() const { return items_; }

    void togglePreview(const Note& note, NotesLibrary* library);
    // True when the key was taken.
    bool handleKeyDown(const KeyDown& key);
    // Filters the application's key presses; installed once however often the list appears.
    void installKeyMonitor();
    bool isMonitoring() const { return monitoring_; }
    // The panel was closed by other means (its own close button).
    void panelClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forgetTemporary();

    Files files_;
    Panel* panel_ = nullptr;
    std::optional<Note> hovered_;
    QPointer<NotesLibrary> hoveredLibrary_;
    QStringList items_;
    std::optional<QString> temporary_;
    // The note the panel was last opened on.
    std::optional<QUuid> shown_;
    bool monitoring_ = false;
};

}  // namespace corvella
