#pragma once

#include "Corvella/server/DictationLanguages.h"

#include <QtQml/qqmlregistration.h>
#include <QMap>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

class QTimer;

namespace corvella {

class JapaneseModelInstallation;

// The Languages pane: the picked list with its rows, letters and add menu. Every change is stored
// at once and applied to the running key monitor. A change stored elsewhere reloads the lists.
class LanguagesPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{code, name, position, letter, available}] for the picked codes that an engine offers, in order;
    // the addable lists are [{code, name, available}], a language no recogniser here hears not to be added.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int pickedCount READ pickedCount NOTIFY changed)
    Q_PROPERTY(QVariantList addableShared READ addableShared NOTIFY changed)
    Q_PROPERTY(QVariantList addableOwn READ addableOwn NOTIFY changed)
    Q_PROPERTY(QString keySymbol READ keySymbol NOTIFY changed)
    // {code: {state, progress, amount, error}} for each picked language whose own speech model is not
    // installed: state "notInstalled" (offered for download) or "installing"; amount: "1.2 MB of 600 MB"
    // once bytes arrive.
    Q_PROPERTY(QVariantMap models READ models NOTIFY modelsChanged)
public:
    explicit LanguagesPaneModel(QObject* parent = nullptr);
    // Tests give the offered list; the pane asks the engines.
    LanguagesPaneModel(QList<DictationLanguages::Offered> offered, QObject* parent = nullptr);

    const QStringList& selected() const { return selected_; }
    const QList<LanguageShortcut>& shortcuts() const { return shortcuts_; }
    QVariantList rows() const;
    int pickedCount() const { return int(selected_.size()); }
    QVariantList addableShared() const { return addable(true); }
    QVariantList addableOwn() const { return addable(false); }
    QString keySymbol() const;
    // The letter shown on a row: the first stored shortcut of the row's group.
    QString letterFor(const QString& code) const;

    QVariantMap models() const;
    // Downloads the language's own speech model (joining a download already running).
    Q_INVOKABLE void downloadModel(const QString& code);
    // The installation of a language's own model; none for the others. The pane asks the engines.
    std::function<std::shared_ptr<JapaneseModelInstallation>(const QString& code)> modelInstallation;

    Q_INVOKABLE void add(const QString& code);
    Q_INVOKABLE void remove(const QString& code);
    // Positions count the shown rows; codes without a row keep their stored places.
    Q_INVOKABLE void moveRow(int from, int to);
    Q_INVOKABLE void moveUp(int position) { moveRow(position, position - 1); }
    Q_INVOKABLE void moveDown(int position) { moveRow(position, position + 1); }
    // Where a row dragged by `translation` would land; -1 when it cannot be known.
    Q_INVOKABLE int dragTarget(int position, double translation, double stride) const;
    // How far the row at `position` moves while the row at `dragged` is dragged.
    Q_INVOKABLE double rowOffset(int position, int dragged, double translation, double stride) const;

    void apply(const QStringList& codes);
    void reload();

signals:
    void changed();
    void modelsChanged();

private:
    // Publishes the models' state and keeps looking while one is installing.
    void refreshModels();
    QStringList shownCodes() const;
    QVariantList addable(bool shared) const;

    QList<DictationLanguages::Offered> offered_;
    QStringList selected_;
    QList<LanguageShortcut> shortcuts_;
    bool applying_ = false;
    QVariantMap models_;
    QMap<QString, QString> downloadErrors_;
    QTimer* modelPoll_ = nullptr;
};

}  // namespace corvella
