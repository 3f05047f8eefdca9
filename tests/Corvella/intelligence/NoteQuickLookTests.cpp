#include "Corvella/intelligence/NoteQuickLook.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace corvella;

namespace {

struct FakePanel final : NoteQuickLook::Panel {
    bool visible = false;
    QStringList shown;
    bool isVisible() const override { return visible; }
    void show(const QStringList& files) override {
        visible = true;
        shown.append(files.join(u'|'));
    }
    void close() override { visible = false; }
};

// Writes the note's export as "<title>.md" in `folder`, counting the exports.
std::function<std::optional<QString>(const Note&)> exportInto(const QString& folder, int* exports = nullptr) {
    return [folder, exports](const Note& n) -> std::optional<QString> {
        if (exports) ++*exports;
        const QString path = folder + u'/' + n.title + QStringLiteral(".md");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
        file.write("# note");
        return path;
    };
}

Note quickLookNote(const QString& title) {
    Note n;
    n.title = title;
    return n;
}

}  // namespace

TEST(NoteQuickLookTest, SpaceTogglesTheHoveredNoteOnlyWhenNothingElseWantsIt) {
    int toggles = 0;
    FakePanel panel;
    NoteQuickLook look({[&](const Note& n, NotesLibrary*) -> std::optional<QString> {
                            ++toggles;
                            return QStringLiteral("/preview/") + n.title;
                        },
                        {}});
    look.setPanel(&panel);
    const Note a = quickLookNote("a"), b = quickLookNote("b");
    using K = NoteQuickLook::KeyDown;
    EXPECT_FALSE(look.handleKeyDown(K{Qt::Key_Space, {}, false, false})) << "nothing hovered";

    look.setHovered(a, nullptr, true);
    look.setHovered(b, nullptr, true);
    look.setHovered(a, nullptr, false);  // leaving a after entering b keeps b
    ASSERT_TRUE(look.hovered());
    EXPECT_EQ(look.hovered()->id, b.id);

    struct Case {
        const char* name;
        K key;
        bool taken;
        int toggles;
    };
    const Case cases[] = {
        {"another key", {Qt::Key_A, {}, false, false}, false, 0},
        {"control", {Qt::Key_Space, Qt::ControlModifier, false, false}, false, 0},
        {"alt", {Qt::Key_Space, Qt::AltModifier, false, false}, false, 0},
        {"meta", {Qt::Key_Space, Qt::MetaModifier, false, false}, false, 0},
        {"typing in a field", {Qt::Key_Space, {}, false, true}, false, 0},
        {"held down", {Qt::Key_Space, {}, true, false}, true, 0},
        {"shift", {Qt::Key_Space, Qt::ShiftModifier, false, false}, true, 1},
        {"plain", {Qt::Key_Space, {}, false, false}, true, 1},
    };
    for (const Case& c : cases) {
        const int before = toggles;
        EXPECT_EQ(look.handleKeyDown(c.key), c.taken) << c.name;
        EXPECT_EQ(toggles - before, c.toggles) << c.name;
    }
    // Shift-Space opened b, the plain Space closed it again.
    EXPECT_EQ(panel.shown, QStringList{"/preview/b"});
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(look.items(), QStringList{"/preview/b"});
}

TEST(NoteQuickLookTest, AnExportedPreviewLivesOnlyWhileItIsShown) {
    testsupport::IsolatedHome home;
    FakePanel panel;
    int exports = 0;
    NoteQuickLook look(
        {[](const Note&, NotesLibrary*) { return std::optional<QString>(); }, exportInto(home.path(), &exports)});
    look.setPanel(&panel);
    const Note a = quickLookNote("a"), b = quickLookNote("b");
    look.togglePreview(a, nullptr);
    const QString first = home.path() + QStringLiteral("/a.md");
    EXPECT_TRUE(panel.visible);
    EXPECT_TRUE(QFile::exists(first));
    look.togglePreview(b, nullptr);  // another note replaces it, and its file goes
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(panel.visible);
    look.togglePreview(b, nullptr);  // the same note again closes it
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/b.md")));
    EXPECT_EQ(exports, 2);

    look.togglePreview(a, nullptr);
    look.panelClosed();
    EXPECT_FALSE(QFile::exists(first));
}

// The note comes first, then its file; a note with no text of its own is its file.
TEST(NoteQuickLookTest, ThePreviewShowsTheNoteBeforeItsFile) {
    testsupport::IsolatedHome home;
    FakePanel panel;
    NoteQuickLook look({[](const Note& n, NotesLibrary*) -> std::optional<QString> {
                            if (n.title == u"typed") return std::nullopt;
                            return QStringLiteral("/files/") + n.title + QStringLiteral(".png");
                        },
                        exportInto(home.path())});
    look.setPanel(&panel);
    struct Case {
        const char* name;
        QString title;
        QString body;
        QStringList items;
    };
    const Case cases[] = {
        {"text and a file", u"trip"_qs, u"The view from the pass."_qs,
         {home.path() + u"/trip.md"_qs, u"/files/trip.png"_qs}},
        {"text alone", u"typed"_qs, u"Call the bank."_qs, {home.path() + u"/typed.md"_qs}},
        {"a picture alone", u"photo"_qs, QString(), {u"/files/photo.png"_qs}},
    };
    for (const Case& c : cases) {
        Note note = quickLookNote(c.title);
        note.body = c.body;
        look.togglePreview(note, nullptr);
        EXPECT_TRUE(panel.visible) << c.name;
        EXPECT_EQ(look.items(), c.items) << c.name;
        EXPECT_EQ(panel.shown.last(), c.items.join(u'|')) << c.name;
        look.togglePreview(note, nullptr);  // Space again over the same note closes it
        EXPECT_FALSE(panel.visible) << c.name;
        EXPECT_FALSE(QFile::exists(home.path() + u'/' + c.title + u".md"_qs)) << c.name;
    }
}
