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
    void show(const QString& file) override {
        visible = true;
        shown.append(file);
    }
    void close() override { visible = false; }
};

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
    NoteQuickLook look({[](const Note&, NotesLibrary*) { return std::optional<QString>(); },
                        [&](const Note& n) -> std::optional<QString> {
                            ++exports;
                            const QString path = home.path() + u'/' + n.title + QStringLiteral(".md");
                            QFile file(path);
                            if (!file.open(QIODevice::WriteOnly)) return std::nullopt;
                            file.write("# note");
                            return path;
                        }});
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
