#pragma once

#include "Corvella/window/NoteCardHeight.h"
#include "TessalineUI/KeyedRows.h"

#include <QPointer>
#include <QRectF>

#include <QtQml/qqmlregistration.h>

namespace corvella {

class LibraryNotesPage;

// The grid of cards: every card of the notes page placed in masonry columns under its day's title,
// each as tall as its texts make it at the column's width (`noteCardHeight`), or as it told when made
// there if that differs (a picture that could not be read), and as rows only the cards near the part
// on screen, so that the view makes as many cards as it shows whatever the number of notes. The
// titles of the days near the view are `titles`, rows of {id, title, y}.
class LibraryGridModel : public tessaline::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::LibraryNotesPage* notesPage READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY layoutChanged)
    // The band on screen, in the grid's own coordinates.
    Q_PROPERTY(double viewTop READ viewTop WRITE setViewTop NOTIFY viewChanged)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY viewChanged)
    // The height of a day's title, as the view draws it.
    Q_PROPERTY(double titleHeight READ titleHeight WRITE setTitleHeight NOTIFY layoutChanged)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY layoutChanged)
    Q_PROPERTY(QObject* titles READ titles CONSTANT)
    // While set, cards that tell other heights keep their places until it clears: the view sets it
    // while it could not carry a scroll on over them at its speed (a flick that has told none yet).
    Q_PROPERTY(bool holding READ holding WRITE setHolding NOTIFY holdingChanged)

public:
    enum Role { CardIndexRole = Qt::UserRole + 1, CardKeyRole, CardXRole, CardYRole, CardWidthRole };

    // The gaps are the design's.
    static constexpr double cardSpacing = 12;
    static constexpr double titleGap = 8;
    static constexpr double sectionGap = 20;

    explicit LibraryGridModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    LibraryNotesPage* page() const { return page_; }
    void setPage(LibraryNotesPage* page);
    double width() const { return width_; }
    void setWidth(double width);
    double viewTop() const { return viewTop_; }
    void setViewTop(double top);
    double viewHeight() const { return viewHeight_; }
    void setViewHeight(double height);
    double titleHeight() const { return titleHeight_; }
    void setTitleHeight(double height);
    double contentHeight() const { return contentHeight_; }
    QObject* titles() const { return titles_; }
    bool holding() const { return holding_; }
    void setHolding(bool holding);

    // A card made tells its height, and again whenever it changes (its width or its note changed): the
    // cards after it move when it differs from what its texts make it.
    Q_INVOKABLE void measured(const QString& key, double height);
    // Where the card of a page row lies (empty when the row has none).
    Q_INVOKABLE QRectF cardRect(int row) const;
    // The card nearest below (or above) a row's, the same column first; -1 when there is none.
    Q_INVOKABLE int cardBeyond(int row, bool down) const;

signals:
    void pageChanged();
    void layoutChanged();
    void viewChanged();
    void holdingChanged();
    // The cards on screen moved by `by` as cards above them told their heights: the view scrolls as
    // much, so that what it shows stays where it is.
    void shifted(double by);

private:
    struct Placed {
        int row = -1;
        QRectF rect;
    };
    struct Shown {
        int row = -1;
        QString key;
        QRectF rect;
        bool operator==(const Shown&) const = default;
    };
    struct Title {
        QString title;
        double y = 0;
    };
    // A height a made card told: it stands while the card's width and what its texts make it stay.
    struct Told {
        double height = 0;
        double width = 0;
        double estimate = 0;
    };
    // With `keepingView`, the first card on screen stays where it was on screen.
    void place(bool keepingView = false);
    void showNearView();
    double estimateOf(int row, const QString& key, double width);
    double heightOf(int row, const QString& key, double width);
    void placeLater();

    QPointer<LibraryNotesPage> page_;
    double width_ = 0;
    double viewTop_ = 0;
    double viewHeight_ = 0;
    double titleHeight_ = 23;
    double contentHeight_ = 0;
    QList<Placed> cards_;  // by page row
    QList<Title> titlesPlaced_;
    QHash<QString, Told> told_;
    NoteCardHeights estimates_;
    double columnWidth_ = 0;
    // A placement asked for and not made yet.
    bool placing_ = false;
    bool holding_ = false;
    // The card kept where it is on screen, and whether the view scrolls to keep it.
    QString anchor_;
    bool shifting_ = false;
    tessaline::KeyedRows* titles_;
};

}  // namespace corvella
