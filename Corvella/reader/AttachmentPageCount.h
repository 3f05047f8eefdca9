#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace corvella {

// The page count of one attached PDF for its tile, counted off the main thread; -1 until known or
// when the file cannot be opened as a PDF.
class AttachmentPageCount : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit AttachmentPageCount(QObject* parent = nullptr) : QObject(parent) {}

    QString path() const { return path_; }
    void setPath(const QString& path);
    int count() const { return count_; }

signals:
    void pathChanged();
    void countChanged();

private:
    void setCount(int count);

    QString path_;
    int count_ = -1;
    quint64 generation_ = 0;
};

}  // namespace corvella
