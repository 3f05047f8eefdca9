#include "Corvella/reader/NoteBodyBlocks.h"

#include "TessalineUtils/ShownText.h"

#include <algorithm>

namespace corvella {

namespace {

// A block longer than this is shown in pieces, so that the view lays out only the pieces in sight: a
// two-hour meeting pasted as one paragraph is a million characters.
constexpr qsizetype shownPieceLength = 2000;

// Where the block's text is cut into pieces of at most that length: between words where the piece's
// second half has a space, else where a character ends.
QList<qsizetype> pieceEnds(QStringView text) {
    QList<qsizetype> out;
    qsizetype at = 0;
    while (text.size() - at > shownPieceLength) {
        const QStringView rest = text.sliced(at);
        qsizetype end = std::max<qsizetype>(1, tessaline::shownHeadLength(rest, shownPieceLength));
        for (qsizetype i = end; i > end / 2; --i)
            if (rest.at(i - 1).isSpace()) {
                end = i;
                break;
            }
        at += end;
        out << at;
    }
    out << text.size();
    return out;
}

QString kindName(NoteMarkdown::Block::Kind kind) {
    switch (kind) {
        case NoteMarkdown::Block::Kind::heading:
            return QStringLiteral("heading");
        case NoteMarkdown::Block::Kind::bullet:
            return QStringLiteral("bullet");
        case NoteMarkdown::Block::Kind::paragraph:
            break;
    }
    return QStringLiteral("paragraph");
}

}  // namespace

NoteBodyBlocks::NoteBodyBlocks(QObject* parent) : QAbstractListModel(parent) {}

void NoteBodyBlocks::show(const QString& text, const QStringList& quotes) {
    // Asked at every change of the note: the same text (shared, not only equal) is not split again.
    if (text.constData() == text_.constData() && text.size() == text_.size() && quotes == quotes_) return;
    beginResetModel();
    text_ = text;
    quotes_ = quotes;
    starts_.clear();
    blocks_ = NoteMarkdown::blocks(text, &starts_);
    rows_.clear();
    html_.clear();
    readBlock_ = -1;
    read_ = {};
    for (qsizetype b = 0; b < blocks_.size(); ++b) {
        qsizetype from = 0;
        for (const qsizetype end : pieceEnds(blocks_[b].text)) {
            rows_.push_back(Row{b, from, end - from, from > 0});
            from = end;
        }
    }
    endResetModel();
}

int NoteBodyBlocks::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QString NoteBodyBlocks::html(int row) const {
    if (row < 0 || row >= int(rows_.size())) return {};
    auto cached = html_.constFind(row);
    if (cached != html_.constEnd()) return *cached;
    const Row& r = rows_[row];
    const QString& text = blocks_[r.block].text;
    const QString tint = QStringLiteral("#38236ade");
    QString shown;
    if (r.length == text.size()) {
        shown = NoteMarkdown::inlineHtml(text, quotes_, tint);
    } else {
        // A piece of a long block shows what the whole block shows there: emphasis, links and
        // highlights crossing a cut carry on in the next piece.
        if (readBlock_ != r.block) {
            read_ = NoteMarkdown::InlineText(text, quotes_);
            readBlock_ = r.block;
        }
        shown = read_.html(r.from, r.from + r.length, tint);
    }
    // Rows far from the view are asked for again when scrolled back to; the cache stays small.
    if (html_.size() > 256) html_.clear();
    return html_.insert(row, shown).value();
}

int NoteBodyBlocks::offsetOf(int row) const {
    if (row < 0 || row >= int(rows_.size())) return row < 0 ? 0 : int(text_.size());
    return int(starts_[rows_[row].block] + rows_[row].from);
}

int NoteBodyBlocks::rowAt(int offset) const {
    // The first row starting after the offset, and the one before it.
    const auto after = std::upper_bound(rows_.begin(), rows_.end(), qsizetype(offset), [&](qsizetype at, const Row& r) {
        return at < starts_[r.block] + r.from;
    });
    return std::max(0, int(after - rows_.begin()) - 1);
}

QVariant NoteBodyBlocks::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[index.row()];
    switch (role) {
        case kindRole:
            return kindName(blocks_[r.block].kind);
        case levelRole:
            return blocks_[r.block].level;
        case joinedRole:
            return r.joined;
        case htmlRole:
            return html(index.row());
        default:
            return {};
    }
}

QHash<int, QByteArray> NoteBodyBlocks::roleNames() const {
    return {{kindRole, "kind"}, {levelRole, "level"}, {joinedRole, "joined"}, {htmlRole, "html"}};
}

}  // namespace corvella
