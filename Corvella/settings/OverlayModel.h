#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// The indicator groups of the Dictation pane: placement per kind of display, material, and the
// live-preview warning.
class OverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{kind, title, options: [{id, title}]}] for the kinds of display attached now.
    Q_PROPERTY(QVariantList displays READ displays NOTIFY changed)
    Q_PROPERTY(QString material READ material WRITE setMaterial NOTIFY changed)
    Q_PROPERTY(QString livePreviewNote READ livePreviewNote NOTIFY changed)
public:
    explicit OverlayModel(QObject* parent = nullptr);
    // `previews`: whether some engine can preview a language code as it is spoken.
    OverlayModel(tessaline::Preferences& prefs, QList<bool> screensBuiltIn, std::function<bool(QString)> previews,
                 QObject* parent = nullptr);

    QVariantList displays() const;
    // The placement shown for a kind: the built-in choice as stored; for external displays their
    // own choice when stored, else the built-in one, never the notch.
    Q_INVOKABLE QString placement(const QString& kind) const;
    // Choosing for external displays stores their own choice and leaves the built-in one alone.
    Q_INVOKABLE void setPlacement(const QString& kind, const QString& placement);
    // "glass" or "black" (an old "dark" and anything unknown read as black).
    QString material() const;
    void setMaterial(const QString& material);
    QString livePreviewNote() const;
    // The screens attached now, built-in or not; the rows follow at once.
    void setScreens(QList<bool> screensBuiltIn);

signals:
    void changed();

private:
    tessaline::Preferences& prefs_;
    QList<bool> screens_;
    std::function<bool(QString)> previews_;
};

}  // namespace corvella
