#pragma once

#include "Corvella/server/PromptPreset.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Preferences;
}

namespace corvella {

class EnhancementPolicy;
struct DictationNeighbours;

// What the Rewriting pane reaches of the running application. Each part may be missing.
struct RewritingServices {
    EnhancementPolicy* policy = nullptr;
    std::function<void()> applyDictationSettings;
    // One rewrite request: instruction, sentence, deep model; the server's text, or throws.
    std::function<QCoro::Task<QString>(QString, QString, bool)> rewrite;
};

// The Rewriting pane and its preset editor: the switch, the preset list (stored whole at every
// change), when to rewrite, the never-rewrite list, and the open preset with its trial.
class RewritingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY settingsChanged)
    Q_PROPERTY(QString rewriteMode READ rewriteMode WRITE setRewriteMode NOTIFY settingsChanged)
    Q_PROPERTY(bool everyTime READ everyTime NOTIFY settingsChanged)
    Q_PROPERTY(QString rewriteKey READ rewriteKey WRITE setRewriteKey NOTIFY settingsChanged)
    // [{value, glyph, title}] without the dictation key.
    Q_PROPERTY(QVariantList rewriteKeyChoices READ rewriteKeyChoices NOTIFY settingsChanged)
    Q_PROPERTY(QString dictationKeyName READ dictationKeyName NOTIFY settingsChanged)
    Q_PROPERTY(QString dictationKeySymbol READ dictationKeySymbol NOTIFY settingsChanged)
    // [{id, name, title, instruction, symbol, letter}]; `title` is "Untitled" for an empty name.
    Q_PROPERTY(QVariantList presets READ presetsVariant NOTIFY presetsChanged)
    // [{value, title}] of the presets bound to no app.
    Q_PROPERTY(QVariantList generalPresets READ generalPresets NOTIFY presetsChanged)
    Q_PROPERTY(QString defaultPresetId READ defaultPresetId NOTIFY defaultPresetChanged)
    Q_PROPERTY(bool canRestore READ canRestore NOTIFY presetsChanged)
    // [{id, name}] of the blocked apps installed here.
    Q_PROPERTY(QVariantList blocked READ blockedVariant NOTIFY blockedChanged)
    // The open preset's identifier, empty while the list shows.
    Q_PROPERTY(QString editing READ editing NOTIFY editingChanged)
    // The open preset: {id, name, instruction, symbol, letter, hasSample, sampleBefore, sampleAfter,
    // boundApp, boundAppName, usesDeepModel, canTry}.
    Q_PROPERTY(QVariantMap editor READ editor NOTIFY editorChanged)
    Q_PROPERTY(QVariantList letterChoices READ letterChoices NOTIFY editorChanged)
    // "idle", "running", "done" or "failed"; `trialText` is the rewrite or the failure.
    Q_PROPERTY(QString trialState READ trialState NOTIFY trialChanged)
    Q_PROPERTY(QString trialText READ trialText NOTIFY trialChanged)
    Q_PROPERTY(QString trialSentence READ trialSentence CONSTANT)
public:
    static const QString trialSentence_;

    explicit RewritingModel(QObject* parent = nullptr);
    RewritingModel(tessaline::Preferences& prefs, const DictationNeighbours& letters, RewritingServices services,
                   QObject* parent = nullptr);
    ~RewritingModel() override;

    const QList<PromptPreset>& presets() const { return presets_; }
    const QStringList& blockedIdentifiers() const { return blocked_; }

    bool isEnabled() const;
    void setEnabled(bool on);
    QString rewriteMode() const;
    void setRewriteMode(const QString& raw);
    bool everyTime() const;
    QString rewriteKey() const;
    void setRewriteKey(const QString& raw);
    QVariantList rewriteKeyChoices() const;
    QString dictationKeyName() const;
    QString dictationKeySymbol() const;
    QVariantList presetsVariant() const;
    QVariantList generalPresets() const;
    QString defaultPresetId() const;
    bool canRestore() const;
    QVariantList blockedVariant() const;
    QString editing() const;
    QVariantMap editor() const;
    // The letters A-Z no preset, translation or language holds, the open preset's own kept.
    QStringList availableLetters() const;
    QVariantList letterChoices() const;
    QString trialState() const;
    QString trialText() const { return trialText_; }
    QString trialSentence() const { return trialSentence_; }

    Q_INVOKABLE void setDefaultPreset(const QString& id);
    Q_INVOKABLE void addPreset();
    Q_INVOKABLE void deletePreset(const QString& id);
    Q_INVOKABLE void restoreBuiltIns();
    Q_INVOKABLE void addBlocked(const QString& identifier);
    Q_INVOKABLE void removeBlocked(const QString& identifier);
    Q_INVOKABLE void open(const QString& id);
    // Back to the list; a running trial is cancelled.
    Q_INVOKABLE void back();

    // The open preset, edited in place; nothing happens once it is gone.
    Q_INVOKABLE void setName(const QString& name);
    // The first change drops a stored sample for good.
    Q_INVOKABLE void setInstruction(const QString& instruction);
    // Empty: the first letter of the name.
    Q_INVOKABLE void setSymbol(const QString& symbol);
    // Empty: no letter.
    Q_INVOKABLE void setLetter(const QString& letter);
    Q_INVOKABLE void setUsesDeepModel(bool on);
    // Empty: every app.
    Q_INVOKABLE void setBoundApp(const QString& identifier);
    // [{id, name}] of the apps a preset may be bound to.
    // Back to the list, then the open preset goes.
    Q_INVOKABLE void deleteOpenPreset();
    Q_INVOKABLE void tryIt();
    // The 28 symbols a tile may show.
    Q_INVOKABLE static QStringList symbols();

    // The message shown for a failed request.
    static QString clientErrorMessage(const std::exception& error);

signals:
    void settingsChanged();
    void presetsChanged();
    void defaultPresetChanged();
    void blockedChanged();
    void editingChanged();
    void editorChanged();
    void trialChanged();

private:
    enum class Trial { idle, running, done, failed };
    PromptPreset* openPreset();
    const PromptPreset* openPreset() const;
    void editOpen(const std::function<void(PromptPreset&)>& edit);
    void storePresets();
    void storeBlocking(const QString& identifier, bool blocked);
    void setTrial(Trial trial, const QString& text = {});
    QCoro::Task<> runTrial(int generation, QString instruction, bool deep);

    tessaline::Preferences& prefs_;
    const DictationNeighbours& letters_;
    RewritingServices services_;
    QList<PromptPreset> presets_;
    QStringList blocked_;
    std::optional<QUuid> editing_;
    Trial trial_ = Trial::idle;
    QString trialText_;
    // A trial whose generation is no longer current writes nothing.
    int trialGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvella
