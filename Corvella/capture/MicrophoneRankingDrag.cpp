#include "Corvella/capture/MicrophoneRankingDrag.h"

#include "Corvella/capture/MicrophoneRankingModel.h"

namespace corvella {

void MicrophoneRankingDrag::setModel(MicrophoneRankingModel* model) {
    if (model_ == model) return;
    model_ = model;
    emit modelChanged();
    emit changed();
}

std::optional<int> MicrophoneRankingDrag::indexOf(const QString& uid) const {
    if (!model_) return std::nullopt;
    const auto& ranking = model_->ranking();
    for (std::size_t i = 0; i < ranking.size(); ++i)
        if (ranking[i].uid == uid) return int(i);
    return std::nullopt;
}

std::optional<int> MicrophoneRankingDrag::draggedIndex() const {
    if (!draggingUID_) return std::nullopt;
    return indexOf(*draggingUID_);
}

double MicrophoneRankingDrag::rowOffset(int index) const {
    const auto from = draggedIndex();
    if (!from || !dropIndex_ || index == *from) return 0;
    const int drop = *dropIndex_;
    if (*from < drop && *from < index && index <= drop) return -rowStride_;
    if (drop < *from && drop <= index && index < *from) return rowStride_;
    return 0;
}

void MicrophoneRankingDrag::dragChanged(const QString& uid, double translation) {
    if (draggingUID_ != uid || !dropIndex_) {
        draggingUID_ = uid;
        dropIndex_ = indexOf(uid);
    }
    dragTranslation_ = translation;
    updateDropIndex();
    emit changed();
}

void MicrophoneRankingDrag::updateDropIndex() {
    const auto from = draggedIndex();
    if (!from || !dropIndex_ || !(rowStride_ > 0) || !model_) return;
    const double t = dragTranslation_ / rowStride_;
    const int n = int(model_->ranking().size());
    int i = *dropIndex_;
    while (i < n - 1 && double(i - *from) + 0.6 < t) ++i;
    while (i > 0 && t < double(i - *from) - 0.6) --i;
    if (i != *dropIndex_) dropIndex_ = i;
}

bool MicrophoneRankingDrag::dragEnded(const QString& uid) {
    const auto from = draggedIndex();
    if (from && dropIndex_ && rowStride_ > 0 && model_) {
        const int drop = *dropIndex_;
        dragTranslation_ -= rowStride_ * double(drop - *from);
        dropIndex_.reset();
        model_->moveTo(uid, drop);
        emit changed();
        return true;
    }
    draggingUID_.reset();
    dropIndex_.reset();
    dragTranslation_ = 0;
    emit changed();
    return false;
}

void MicrophoneRankingDrag::settled() {
    dragTranslation_ = 0;
    // A new drag may have begun meanwhile.
    if (!dropIndex_) draggingUID_.reset();
    emit changed();
}

void MicrophoneRankingDrag::setDragTranslation(double value) {
    if (value == dragTranslation_) return;
    dragTranslation_ = value;
    emit changed();
}

void MicrophoneRankingDrag::setRowStride(double value) {
    if (value == rowStride_) return;
    rowStride_ = value;
    emit changed();
}

}  // namespace corvella

#include "moc_MicrophoneRankingDrag.cpp"
