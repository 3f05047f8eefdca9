#pragma once

#include "Corvella/capture/MicrophoneRankingModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <optional>

namespace corvella {

// Drag-to-reorder state of the microphone list: which row is dragged, where it would land, and
// how far the other rows slide meanwhile. The view animates; this decides.
class MicrophoneRankingDrag : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::MicrophoneRankingModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString draggingUID READ draggingUIDText NOTIFY changed)
    Q_PROPERTY(double dragTranslation READ dragTranslation WRITE setDragTranslation NOTIFY changed)
    Q_PROPERTY(int dropIndex READ dropIndexValue NOTIFY changed)
    Q_PROPERTY(double rowStride READ rowStride WRITE setRowStride NOTIFY changed)

public:
    explicit MicrophoneRankingDrag(QObject* parent = nullptr) : QObject(parent) {}

    MicrophoneRankingModel* model() const { return model_; }
    void setModel(MicrophoneRankingModel* model);

    std::optional<int> draggedIndex() const;
    Q_INVOKABLE double rowOffset(int index) const;
    Q_INVOKABLE void dragChanged(const QString& uid, double translation);
    // True when the release moved the entry: the view then lets the row settle from where it was let go.
    Q_INVOKABLE bool dragEnded(const QString& uid);
    // The settle animation is over.
    Q_INVOKABLE void settled();
    void updateDropIndex();

    const std::optional<QString>& draggingUID() const { return draggingUID_; }
    std::optional<int> dropIndex() const { return dropIndex_; }
    double dragTranslation() const { return dragTranslation_; }
    void setDragTranslation(double value);
    double rowStride() const { return rowStride_; }
    void setRowStride(double value);

signals:
    void modelChanged();
    void changed();

private:
    QString draggingUIDText() const { return draggingUID_.value_or(QString()); }
    int dropIndexValue() const { return dropIndex_.value_or(-1); }
    std::optional<int> indexOf(const QString& uid) const;

    QPointer<MicrophoneRankingModel> model_;
    std::optional<QString> draggingUID_;
    double dragTranslation_ = 0;
    std::optional<int> dropIndex_;
    double rowStride_ = 44;
};

}  // namespace corvella
