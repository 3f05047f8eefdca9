#pragma once

#include "Corvella/server/DictationStyle.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

namespace tessaline {
class Preferences;
}

namespace corvella {

// The Style pane's copy of "dictation_style": switch, tone per category and apps per category,
// written back whole on every change.
class StyleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY styleChanged)
    Q_PROPERTY(QVariantList categories READ categories CONSTANT)
    Q_PROPERTY(QVariantList cleanupLevels READ cleanupLevels CONSTANT)
public:
    explicit StyleModel(QObject* parent = nullptr);
    explicit StyleModel(tessaline::Preferences& prefs, QObject* parent = nullptr);

    const DictationStyle& style() const { return style_; }
    bool isEnabled() const { return style_.isEnabled; }
    void setEnabled(bool on);
    // [{tab, title, systemImage, detail}] for the four categories.
    QVariantList categories() const;
    // [{id, title, detail, sample}] in card order.
    QVariantList cleanupLevels() const;

    // The stored tone of a category as shown: formal when nothing offered is stored.
    Q_INVOKABLE QString tone(const QString& category) const;
    // A raw value naming no tone changes nothing.
    Q_INVOKABLE void setTone(const QString& category, const QString& tone);
    // [{id, title, detail, sample}] of the category's offered tones.
    Q_INVOKABLE QVariantList tones(const QString& category) const;
    // [{id, name}] of the category's installed apps, in stored order.
    Q_INVOKABLE QVariantList apps(const QString& category) const;
    Q_INVOKABLE QStringList storedApps(const QString& category) const;
    // Adding takes the app out of every other category.
    Q_INVOKABLE void addApp(const QString& category, const QString& identifier);
    Q_INVOKABLE void removeApp(const QString& category, const QString& identifier);
    // [{id, name}] of installed apps not stored for the category.

signals:
    void styleChanged();

private:
    void save();

    tessaline::Preferences& prefs_;
    DictationStyle style_;
};

}  // namespace corvella
