#pragma once

#include "Corvella/notes/LinkCard.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

namespace corvella {

// What the link card box shows for one card: a kind line, the rows that apply, and the picture.
// Reads only; its one action opens the card's address, and only an http or https one.
class LinkCardViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString kindText READ kindText NOTIFY cardChanged)
    Q_PROPERTY(QString kindIcon READ kindIcon NOTIFY cardChanged)
    Q_PROPERTY(bool showsTitle READ showsTitle NOTIFY cardChanged)
    Q_PROPERTY(QString title READ title NOTIFY cardChanged)
    Q_PROPERTY(bool showsAuthor READ showsAuthor NOTIFY cardChanged)
    Q_PROPERTY(QString author READ author NOTIFY cardChanged)
    Q_PROPERTY(bool showsText READ showsText NOTIFY cardChanged)
    Q_PROPERTY(QString text READ text NOTIFY cardChanged)
    Q_PROPERTY(bool textIsPrimary READ textIsPrimary NOTIFY cardChanged)
    Q_PROPERTY(int textLineLimit READ textLineLimit NOTIFY cardChanged)
    Q_PROPERTY(bool captionsMissing READ captionsMissing NOTIFY cardChanged)
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY cardChanged)
    Q_PROPERTY(int imageWidth READ imageWidth CONSTANT)
    Q_PROPERTY(int imageHeight READ imageHeight NOTIFY cardChanged)
    Q_PROPERTY(QString accessibilityHint READ accessibilityHint NOTIFY cardChanged)

public:
    using Opener = std::function<void(const QUrl&)>;
    explicit LinkCardViewModel(Opener opener = {}, QObject* parent = nullptr);

    // `imagePath` is the card's picture beside the note; it is shown only when it reads as an image.
    void show(const LinkCard& card, const std::optional<QString>& imagePath, const QString& noteTitle);

    QString kindText() const;
    QString kindIcon() const;
    bool showsTitle() const;
    QString title() const;
    bool showsAuthor() const;
    QString author() const { return card_.author.value_or(QString()); }
    bool showsText() const { return card_.text.has_value(); }
    QString text() const { return card_.text.value_or(QString()); }
    bool textIsPrimary() const { return card_.isPlace(); }
    int textLineLimit() const { return card_.kind == u"tweet" ? 6 : 3; }
    bool captionsMissing() const { return card_.transcriptUnavailable; }
    QUrl imageSource() const { return imageSource_; }
    int imageWidth() const { return 88; }
    int imageHeight() const { return card_.kind == u"youtube" ? 50 : 88; }
    QString accessibilityHint() const;

    // Opens the card's own address when it is http or https; a note synced from elsewhere may hold
    // any scheme, and those are never handed to the desktop.
    Q_INVOKABLE bool open();

signals:
    void cardChanged();

private:
    Opener opener_;
    LinkCard card_;
    QString noteTitle_;
    QUrl imageSource_;
};

}  // namespace corvella
