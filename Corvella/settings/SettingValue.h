#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariant>

namespace corvella {

// One preference key bound two-way in a pane: `value` reads the stored value (or `defaultValue`
// when nothing is stored) and a write stores it at once. The type of `defaultValue` says how the
// stored text is read (flag, text or number).
class SettingValue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QVariant defaultValue READ defaultValue WRITE setDefaultValue NOTIFY valueChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
public:
    explicit SettingValue(QObject* parent = nullptr);

    const QString& key() const { return key_; }
    void setKey(const QString& key);
    const QVariant& defaultValue() const { return default_; }
    void setDefaultValue(const QVariant& value);
    QVariant value() const;
    void setValue(const QVariant& value);

signals:
    void keyChanged();
    void valueChanged();

private:
    QString key_;
    QVariant default_;
};

}  // namespace corvella
