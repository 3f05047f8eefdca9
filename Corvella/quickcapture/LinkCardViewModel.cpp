#include "Corvella/quickcapture/LinkCardViewModel.h"

#include "Corvella/quickcapture/LinkCardText.h"
#include "platform/desktop/OpenExternally.h"

#include <QCoreApplication>
#include <QImageReader>

namespace corvella {

LinkCardViewModel::LinkCardViewModel(Opener opener, QObject* parent)
    : QObject(parent), opener_(opener ? std::move(opener) : [](const QUrl& url) { platform::openExternally(url); }) {}

void LinkCardViewModel::show(const LinkCard& card, const std::optional<QString>& imagePath, const QString& noteTitle) {
    card_ = card;
    noteTitle_ = noteTitle;
    imageSource_ = QUrl();
    if (imagePath) {
        QImageReader reader(*imagePath);
        if (reader.canRead()) imageSource_ = QUrl::fromLocalFile(*imagePath);
    }
    emit cardChanged();
}

QString LinkCardViewModel::kindText() const {
    if (card_.kind == u"youtube") return QStringLiteral("YouTube");
    if (card_.kind == u"tweet") return QCoreApplication::translate("LinkCardView", "Post on X");
    if (card_.kind == u"linkedin") return QStringLiteral("LinkedIn");
    if (card_.kind == u"place") return QCoreApplication::translate("LinkCardView", "Place");
    QString host = QUrl(card_.url).host();
    host.remove(QStringLiteral("www."));
    return host.isEmpty() ? QCoreApplication::translate("LinkCardView", "Link") : host;
}

QString LinkCardViewModel::kindIcon() const {
    if (card_.kind == u"youtube") return QStringLiteral("play.rectangle");
    if (card_.kind == u"tweet") return QStringLiteral("text.bubble");
    if (card_.kind == u"linkedin") return QStringLiteral("person.text.rectangle");
    if (card_.kind == u"place") return QStringLiteral("mappin.and.ellipse");
    return QStringLiteral("link");
}

bool LinkCardViewModel::showsTitle() const {
    return !LinkCards::repeatsTitle(card_, noteTitle_);
}

QString LinkCardViewModel::title() const {
    return LinkCards::displayTitle(card_);
}

bool LinkCardViewModel::showsAuthor() const {
    return card_.author && !card_.isPlace() && !title().contains(*card_.author);
}

QString LinkCardViewModel::accessibilityHint() const {
    return card_.isPlace() ? QCoreApplication::translate("LinkCardView", "Opens the map")
                           : QCoreApplication::translate("LinkCardView", "Opens the link");
}

bool LinkCardViewModel::open() {
    const QUrl url(card_.url);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https")) return false;
    opener_(url);
    return true;
}

}  // namespace corvella

#include "moc_LinkCardViewModel.cpp"
