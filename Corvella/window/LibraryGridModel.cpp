#include "Corvella/window/LibraryGridModel.h"

#include "Corvella/notelist/Masonry.h"
#include "Corvella/window/LibraryNotesPage.h"

#include <QScopedValueRollback>

#include <cmath>
#include <limits>
#include <optional>

namespace corvella {

LibraryGridModel::LibraryGridModel(QObject* parent)
    : KeyedListModel(parent), titles_(new tessaline::KeyedRows(this)) {}

void LibraryGridModel::setPage(LibraryNotesPage* page) {
    if (page == page_) return;
    if (page_) disconnect(page_, nullptr, this, nullptr);
    page_ = page;
    if (page_) {
        connect(page_, &LibraryNotesPage::rebuilt, this, [this] { place(); });
        // The cards read again (their notes, or only their times, changed): so may their heights.
        connect(page_, &LibraryNotesPage::cardsChanged, this, [this] { placeLater(); });
    }
    emit pageChanged();
    place();
}

void LibraryGridModel::setWidth(double width) {
    if (width == width_) return;
    width_ = width;
    place();
}

void LibraryGridModel::setViewTop(double top) {
    if (top == viewTop_) return;
    // Scrolled by the user, not the view rounding a shift to its pixels: the first card on screen is
    // chosen again.
    if (!shifting_ && std::abs(top - viewTop_) >= 1) anchor_.clear();
    viewTop_ = top;
    emit viewChanged();
    showNearView();
}

void LibraryGridModel::setViewHeight(double height) {
    if (height == viewHeight_) return;
    viewHeight_ = height;
    emit viewChanged();
    showNearView();
}

void LibraryGridModel::setTitleHeight(double height) {
    if (height == titleHeight_) return;
    titleHeight_ = height;
    place();
}

void LibraryGridModel::measured(const QString& key, double height) {
    if (height <= 0 || !page_) return;
    const int row = page_->KeyedListModel::rowOf(key);
    if (row < 0) return;
    const double placed = heightOf(row, key, columnWidth_);
    told_.insert(key, {height, columnWidth_, estimateOf(row, key, columnWidth_)});
    if (std::abs(placed - height) >= 0.5) placeLater();
}

void LibraryGridModel::setHolding(bool holding) {
    if (holding == holding_) return;
    holding_ = holding;
    emit holdingChanged();
    // Not at once: it clears from inside the view's own movement (a frame of a flick, or the view
    // setting it again as it scrolls to keep its cards).
    if (!holding_ && placing_) {
        placing_ = false;
        placeLater();
    }
}

// A card tells its height while the view makes it, from inside a change of these rows: the cards
// move once that is over, and not while held.
void LibraryGridModel::placeLater() {
    if (placing_) return;
    placing_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Already made, or waiting for the hold to clear, which asks again.
            if (!placing_ || holding_) return;
            placing_ = false;
            place(true);
        },
        Qt::QueuedConnection);
}

double LibraryGridModel::estimateOf(int row, const QString& key, double width) {
    return estimates_.of(key, page_->card(row), width);
}

// What a card told when made stands for it while nothing that makes its height changed since; else
// its texts tell it.
double LibraryGridModel::heightOf(int row, const QString& key, double width) {
    const double estimate = estimateOf(row, key, width);
    if (const auto told = told_.constFind(key);
        told != told_.cend() && told->width == width && std::abs(told->estimate - estimate) < 0.5)
        return told->height;
    return estimate;
}

void LibraryGridModel::place(bool keepingView) {
    // The first card on screen as drawn, the same one through the placements that follow a scroll:
    // another card may come above it on screen as they go.
    std::optional<double> anchorTop;
    if (keepingView && viewTop_ > 0) {
        const double viewBottom = viewTop_ + viewHeight_;
        // Drawn as tall as it told, which a card just made may not be placed as yet.
        const auto onScreen = [&](const Shown& card) {
            const auto told = told_.constFind(card.key);
            const double height = told != told_.cend() ? told->height : card.rect.height();
            return card.rect.top() + height > viewTop_ && card.rect.top() < viewBottom;
        };
        if (const int row = rowOf(anchor_); row >= 0 && onScreen(valueAt(row).value<Shown>())) {
            anchorTop = valueAt(row).value<Shown>().rect.top();
        } else {
            for (int i = 0; i < count(); ++i) {
                const Shown shown = valueAt(i).value<Shown>();
                if (!onScreen(shown) || (anchorTop && shown.rect.top() >= *anchorTop)) continue;
                anchor_ = shown.key;
                anchorTop = shown.rect.top();
            }
        }
    }
    cards_.clear();
    titlesPlaced_.clear();
    const bool shows = page_ && page_->isGrid();
    const double w = width_ > 0 ? width_ : 360;
    const int columns = Masonry::columnsForWidth(w);
    double y = 0;
    if (shows) {
        const QStringList& keys = page_->keys();
        cards_.resize(keys.size());
        for (const QVariant& entry : page_->sections()) {
            const QVariantMap section = entry.toMap();
            const int start = section.value(u"start"_qs).toInt();
            const int count = section.value(u"count"_qs).toInt();
            if (!titlesPlaced_.isEmpty()) y += sectionGap;
            titlesPlaced_.append({section.value(u"title"_qs).toString(), y});
            y += titleHeight_ + titleGap;
            QList<double> heights(count);
            const auto arranged = Masonry::arrange(w, count, columns, cardSpacing, [&](qsizetype i, double width) {
                columnWidth_ = width;
                return heights[i] = heightOf(start + int(i), keys.value(start + int(i)), width);
            });
            for (int i = 0; i < count && start + i < keys.size(); ++i) {
                const QPointF at = arranged.origins[i];
                cards_[start + i] = {start + i, QRectF(at.x(), y + at.y(), arranged.columnWidth, heights[i])};
            }
            y += arranged.height;
        }
    }
    contentHeight_ = y;
    emit layoutChanged();
    if (anchorTop && page_) {
        const int row = page_->KeyedListModel::rowOf(anchor_);
        const double by = row >= 0 && row < cards_.size() ? cards_[row].rect.top() - *anchorTop : 0;
        if (std::abs(by) >= 0.5) {
            const QScopedValueRollback shifting(shifting_, true);
            emit shifted(by);
        }
    }
    showNearView();
}

void LibraryGridModel::showNearView() {
    // Half a screen on either side is made ahead, so that a scroll shows cards already drawn.
    const double margin = std::max(200.0, viewHeight_ / 2);
    const double top = viewTop_ - margin;
    const double bottom = viewTop_ + std::max(viewHeight_, 1.0) + margin;
    QStringList keys;
    QVariantList values;
    if (page_) {
        const QStringList& pageKeys = page_->keys();
        for (const Placed& card : std::as_const(cards_)) {
            if (card.row < 0 || card.rect.bottom() < top || card.rect.top() > bottom) continue;
            keys.append(pageKeys.value(card.row));
            values.append(QVariant::fromValue(Shown{card.row, pageKeys.value(card.row), card.rect}));
        }
    }
    applyRows(keys, values);
    QVariantList titles;
    for (const Title& title : std::as_const(titlesPlaced_)) {
        if (title.y + titleHeight_ < top || title.y > bottom) continue;
        titles.append(QVariantMap{{u"id"_qs, title.title}, {u"title"_qs, title.title}, {u"y"_qs, title.y}});
    }
    titles_->setRows(titles);
}

QHash<int, QByteArray> LibraryGridModel::roleNames() const {
    return {{CardIndexRole, "cardIndex"},
            {CardKeyRole, "cardKey"},
            {CardXRole, "cardX"},
            {CardYRole, "cardY"},
            {CardWidthRole, "cardWidth"}};
}

QVariant LibraryGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const Shown shown = valueAt(index.row()).value<Shown>();
    switch (role) {
        case CardIndexRole:
            return shown.row;
        case CardKeyRole:
            return shown.key;
        case CardXRole:
            return shown.rect.x();
        case CardYRole:
            return shown.rect.y();
        case CardWidthRole:
            return shown.rect.width();
        default:
            return {};
    }
}

QRectF LibraryGridModel::cardRect(int row) const {
    return row >= 0 && row < cards_.size() ? cards_[row].rect : QRectF();
}

int LibraryGridModel::cardBeyond(int row, bool down) const {
    if (row < 0 || row >= cards_.size() || cards_[row].row < 0) return -1;
    const QRectF a = cards_[row].rect;
    int best = -1;
    double bestScore = std::numeric_limits<double>::infinity();
    for (const Placed& card : cards_) {
        if (card.row < 0 || card.row == row) continue;
        const QRectF& b = card.rect;
        const double dy = down ? b.top() - a.bottom() : a.top() - b.bottom();
        if (dy < -1) continue;
        const double dx = std::max({0.0, b.left() - a.right(), a.left() - b.right()});
        const double score = std::max(0.0, dy) + 2 * dx;
        if (score < bestScore) {
            bestScore = score;
            best = card.row;
        }
    }
    return best;
}

}  // namespace corvella

#include "moc_LibraryGridModel.cpp"
