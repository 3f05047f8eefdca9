#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace corvella {

// The small Markdown dialect of note bodies: three heading levels, bullets, paragraphs and inline emphasis.
namespace NoteMarkdown {

enum class Command { text, heading1, heading2, heading3, bulletList, bold, italic };
QList<Command> allCommands();
QString toString(Command command);
std::optional<Command> commandFromString(const QString& raw);
QString title(Command command);
QString symbol(Command command);

struct Edit {
    QString text;
    qsizetype caret = 0;
    bool operator==(const Edit&) const = default;
};
// Location and length count UTF-16 code units.
Edit apply(Command command, const QString& text, qsizetype location, qsizetype length);
// Whether the whole line holding the character before `caret` is a lone "/": the cue for the line menu.
// Lines end at LF, CR, CRLF, U+2028 and U+2029; spaces are text, so " /" is no cue.
bool isSlashLine(const QString& text, qsizetype caret);
// The "/" just before `caret` taken out once a command from the line menu is picked; none when the
// character there is something else by then.
std::optional<Edit> removeTypedSlash(const QString& text, qsizetype caret);

struct Block {
    enum class Kind { heading, bullet, paragraph };
    Kind kind = Kind::paragraph;
    int level = 0;
    QString text;
    bool operator==(const Block&) const = default;
};
// With `starts`, where each block's text starts in `source`.
QList<Block> blocks(const QString& source, QList<qsizetype>* starts = nullptr);

// One block's inline Markdown as rich text for a QML Text: every character escaped, emphasis and code
// kept, images reduced to their alt text, links live only for http, https and mailto, and each
// occurrence of a highlight (matched on the rendered characters) tinted with `tint`.
QString inlineHtml(const QString& text, const QStringList& highlights, const QString& tint);
// A block's inline Markdown read once and shown a part at a time: an emphasis, code, link or highlight
// crossing from one part into the next is shown in both, as it is in the whole.
class InlineText {
public:
    InlineText() = default;
    InlineText(const QString& text, const QStringList& highlights);
    // As `inlineHtml`, of what the characters text[from, to) show.
    QString html(qsizetype from, qsizetype to, const QString& tint) const;

    // A stretch of rendered characters that come from consecutive characters of the text.
    struct Origin {
        qsizetype rendered = 0, source = 0;
    };

private:
    // How many rendered characters come from text before `source`.
    qsizetype renderedAt(qsizetype source) const;
    struct Run {
        qsizetype end = 0;  // in the rendered text
        bool bold = false, italic = false, code = false;
        QString href;
    };
    QString rendered_;
    std::vector<Run> runs_;
    std::vector<bool> marked_;
    std::vector<Origin> origins_;  // in the order of both texts
};
// The characters `inlineHtml` shows, without markup.
QString renderedText(const QString& text);
// Whether the reader may hand an address to the desktop.
bool isOpenableLink(const QString& address);

}  // namespace NoteMarkdown

}  // namespace corvella
