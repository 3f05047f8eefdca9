#include "Corvella/quickcapture/LinkCardViewModel.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QTemporaryDir>

namespace corvella {
namespace {

LinkCard cardOf(const char* kind, const char* url) {
    LinkCard card;
    card.kind = QString::fromLatin1(kind);
    card.url = QString::fromLatin1(url);
    return card;
}

TEST(LinkCardViewModel, RowsFollowTheCard) {
    QList<QUrl> opened;
    LinkCardViewModel model([&](const QUrl& url) { opened << url; });

    LinkCard page = cardOf("page", "https://www.news.example/story");
    page.title = QStringLiteral("Big story by Ann");
    page.author = QStringLiteral("Ann");
    page.text = QStringLiteral("Summary");
    model.show(page, std::nullopt, QStringLiteral("  big STORY by ann "));
    EXPECT_EQ(model.kindText(), QStringLiteral("news.example"));
    EXPECT_FALSE(model.showsTitle());
    EXPECT_FALSE(model.showsAuthor());  // the title already names the author
    EXPECT_EQ(model.textLineLimit(), 3);
    EXPECT_EQ(model.imageHeight(), 88);
    EXPECT_TRUE(model.imageSource().isEmpty());

    LinkCard place = cardOf("place", "https://maps.apple.com/?q=Cafe");
    place.author = QStringLiteral("Someone");
    place.text = QStringLiteral("Street 1");
    model.show(place, QStringLiteral("/no/such/file.jpg"), QStringLiteral("Note"));
    EXPECT_EQ(model.kindText(), QStringLiteral("Place"));
    EXPECT_FALSE(model.showsAuthor());
    EXPECT_TRUE(model.textIsPrimary());
    EXPECT_EQ(model.accessibilityHint(), QStringLiteral("Opens the map"));
    EXPECT_TRUE(model.imageSource().isEmpty());

    LinkCard video = cardOf("youtube", "https://youtu.be/x");
    video.transcriptUnavailable = true;
    QTemporaryDir dir;
    const QString picture = dir.path() + QStringLiteral("/link-thumbnail.jpg");
    QImage(10, 10, QImage::Format_RGB32).save(picture, "JPEG");
    model.show(video, picture, QString());
    EXPECT_EQ(model.kindText(), QStringLiteral("YouTube"));
    EXPECT_EQ(model.imageHeight(), 50);
    EXPECT_TRUE(model.captionsMissing());
    EXPECT_EQ(model.imageSource(), QUrl::fromLocalFile(picture));
    EXPECT_TRUE(model.showsTitle());
    EXPECT_EQ(model.title(), QStringLiteral("youtu.be"));

    LinkCard post = cardOf("tweet", "https://x.com/a/status/1");
    model.show(post, std::nullopt, QString());
    EXPECT_EQ(model.textLineLimit(), 6);
    EXPECT_EQ(model.kindText(), QStringLiteral("Post on X"));
    EXPECT_TRUE(model.open());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://x.com/a/status/1"))});
}

TEST(LinkCardViewModel, OnlyWebAddressesAreOpened) {
    QList<QUrl> opened;
    LinkCardViewModel model([&](const QUrl& url) { opened << url; });
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://server/share", "ssh://host", "",
                            "HTTP://example.com/ok"}) {
        model.show(cardOf("page", url), std::nullopt, QString());
        model.open();
    }
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("HTTP://example.com/ok"))});
}

}  // namespace
}  // namespace corvella
