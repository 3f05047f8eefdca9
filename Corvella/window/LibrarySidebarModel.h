#pragma once

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/window/LibraryState.h"

#include "TessalineUI/KeyedRows.h"

#include <QColor>
#include <functional>
#include <optional>

#include <QtQml/qqmlregistration.h>

namespace corvella {

// The sidebar's rows in their four sections, with counts that follow the library. A change updates,
// adds and removes rows by route, so the rows' delegates (and the keyboard on one) stay.
class LibrarySidebarModel final : public tessaline::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the library window")

public:
    enum Role { SectionRole = Qt::UserRole + 1, TitleRole, SymbolRole, TintRole, CountRole, RouteRole, SpaceRole };

    struct Row {
        QString section;
        QString title;
        QString symbol;
        QColor tint;     // invalid: the secondary colour
        int count = -1;  // -1: no count shown
        LibraryRoute route;
        bool operator==(const Row&) const = default;
    };

    LibrarySidebarModel(NotesLibrary& library, LibraryState& state, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<Row>& rows() const { return rows_; }

    // Counts the notes library does not hold (the task lists, the ideas), by route string id; none
    // shows the row without a count.
    using RouteCount = std::function<std::optional<int>(const QString& routeID)>;
    // What the rows count of the notes, in one pass over them.
    struct NoteCounts {
        int all = 0;
        int fleeting = 0;
        QHash<NoteFacet, int> facets;
        QHash<QUuid, int> spaces;
    };
    static NoteCounts countNotes(const NotesLibrary& library);
    static QList<Row> rowsFor(const NotesLibrary& library, const RouteCount& routeCount, const NoteCounts& counts);

    RouteCount routeCount;
    // Run each time the sidebar comes on screen, so the task counts are current.
    std::function<void()> reloadCounts;
    // Opens the settings page where Spaces are managed; unset, "Manage Spaces" does nothing.
    std::function<void()> manageSpacesAction;

    // Every row points the window at its route and closes the open note and idea.
    Q_INVOKABLE void select(const QString& routeID);
    // Texts dropped on a Space row, each a note id.
    Q_INVOKABLE bool dropOnSpace(const QString& spaceID, const QStringList& texts);
    // The Space row a drag is over; a leave clears it only while it still names that row.
    Q_INVOKABLE void setDropTarget(const QString& spaceID, bool entered);
    Q_PROPERTY(QString dropTarget READ dropTarget NOTIFY dropTargetChanged)
    // The row of a route, or -1.
    Q_INVOKABLE int rowOf(const QString& routeID) const;
    Q_INVOKABLE QString titleFor(const QString& routeID) const;
    Q_INVOKABLE QString symbolFor(const QString& routeID) const;
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void manageSpaces();
    QString dropTarget() const { return dropTarget_; }

    // Rows again from the notes counted last and the current route counts; the notes are counted
    // again only after they changed.
    void refresh();

signals:
    void dropTargetChanged();

private:
    NotesLibrary& library_;
    LibraryState& state_;
    QList<Row> rows_;
    std::optional<NoteCounts> counts_;
    QString dropTarget_;
};

}  // namespace corvella
