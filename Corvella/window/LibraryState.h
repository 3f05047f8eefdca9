#pragma once

#include "Corvella/window/LibraryRoutes.h"

#include <QHash>
#include <QObject>

namespace tessaline {
class Preferences;
}

namespace corvella {

// The library window's navigation: it outlives every opening of the window. Only the route and the
// per-route layouts are kept across runs.
class LibraryState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString routeID READ routeID WRITE setRouteID NOTIFY routeChanged)
    Q_PROPERTY(QString openNoteID READ openNoteID WRITE setOpenNoteID NOTIFY openNoteChanged)
    Q_PROPERTY(QString openIdeaID READ openIdeaID WRITE setOpenIdeaID NOTIFY openIdeaChanged)
    Q_PROPERTY(bool isHeadingScrolledAway READ isHeadingScrolledAway WRITE setHeadingScrolledAway NOTIFY
                   isHeadingScrolledAwayChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int searchFocus READ searchFocus WRITE setSearchFocus NOTIFY searchFocusChanged)
    Q_PROPERTY(QString layout READ currentLayout WRITE setCurrentLayout NOTIFY layoutChanged)

public:
    explicit LibraryState(tessaline::Preferences& preferences, QObject* parent = nullptr);

    const LibraryRoute& route() const { return route_; }
    void setRoute(const LibraryRoute& route);
    const std::optional<QUuid>& openNote() const { return openNote_; }
    void setOpenNote(const std::optional<QUuid>& id);
    const std::optional<QUuid>& openIdea() const { return openIdea_; }
    void setOpenIdea(const std::optional<QUuid>& id);
    bool isHeadingScrolledAway() const { return headingScrolledAway_; }
    void setHeadingScrolledAway(bool value);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    int searchFocus() const { return searchFocus_; }
    void setSearchFocus(int value);
    const QHash<QString, LibraryLayout>& storedLayouts() const { return storedLayouts_; }
    void setStoredLayouts(const QHash<QString, LibraryLayout>& layouts);

    // Opens a note over the current list; a settings page or the ideas list gives way to all notes.
    void showNote(const QUuid& id);
    void showIdea(const QUuid& id);
    LibraryLayout layoutForRoute(const LibraryRoute& route) const;
    void setLayout(LibraryLayout layout, const LibraryRoute& route);

    // For views.
    QString routeID() const { return LibraryRoutes::stringID(route_); }
    void setRouteID(const QString& id);
    QString openNoteID() const;
    void setOpenNoteID(const QString& id);
    QString openIdeaID() const;
    void setOpenIdeaID(const QString& id);
    QString currentLayout() const { return toString(layoutForRoute(route_)); }
    void setCurrentLayout(const QString& layout);
    Q_INVOKABLE void requestSearchFocus() { setSearchFocus(searchFocus_ + 1); }
    Q_INVOKABLE void showNoteID(const QString& id);
    Q_INVOKABLE void showIdeaID(const QString& id);

    static QHash<QString, LibraryLayout> decodeLayouts(const QString& text);
    static QString encodeLayouts(const QHash<QString, LibraryLayout>& layouts);

signals:
    void routeChanged();
    void openNoteChanged();
    void openIdeaChanged();
    void isHeadingScrolledAwayChanged();
    void queryChanged();
    void searchFocusChanged();
    void storedLayoutsChanged();
    void layoutChanged();

private:
    tessaline::Preferences& preferences_;
    LibraryRoute route_;
    std::optional<QUuid> openNote_;
    bool headingScrolledAway_ = false;
    std::optional<QUuid> openIdea_;
    QString query_;
    int searchFocus_ = 0;
    QHash<QString, LibraryLayout> storedLayouts_;
};

}  // namespace corvella
