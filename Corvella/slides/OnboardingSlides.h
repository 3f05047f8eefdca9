#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

namespace corvella {

// What the slides' views read and do beyond the flow: card lists, texts and the few settings a
// slide writes itself.
class OnboardingSlides : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Slides)
    QML_SINGLETON
public:
    explicit OnboardingSlides(QObject* parent = nullptr);

    Q_INVOKABLE QVariantList keyChoices(const QString& currentKey) const;
    Q_INVOKABLE QString keyGlyph(const QString& key) const;
    Q_INVOKABLE QString keyName(const QString& key) const;
    Q_INVOKABLE QString keySymbol(const QString& key) const;
    // The caps beside a key, left then right, each {kind: "cap"|"arrows"|"edge", symbol, text};
    // no key: two blank caps.
    Q_INVOKABLE QVariantList keyNeighbours(const QString& key) const;

    Q_INVOKABLE QVariantList languageCards(QObject* flow) const;
    Q_INVOKABLE QVariantList moreLanguages(QObject* flow) const;
    Q_INVOKABLE void toggleLanguage(QObject* flow, const QString& code) const;
    Q_INVOKABLE void promoteLanguage(QObject* flow, const QString& code) const;
    Q_INVOKABLE void openLanguageHelp() const;

    Q_INVOKABLE void loadTranslationOffers(QObject* flow) const;
    Q_INVOKABLE QVariantList translationCards(QObject* flow) const;
    Q_INVOKABLE QVariantList moreTranslations(QObject* flow) const;
    Q_INVOKABLE QString translationSubtitle(QObject* flow) const;
    Q_INVOKABLE QString translationDownloadText(QObject* flow) const;
    // Ends with `translationDownloadEnded`, whether the language arrived or not.
    Q_INVOKABLE void downloadTranslation(QObject* flow, const QString& code);

    Q_INVOKABLE QString trySubtitle(QObject* flow) const;
    Q_INVOKABLE QString doneTitle(QObject* flow) const;
    Q_INVOKABLE QString doneSubtitle(QObject* flow) const;
    Q_INVOKABLE QString doneTranslationRow(QObject* flow) const;
    Q_INVOKABLE QString captureShortcutDetail() const;

    Q_INVOKABLE QVariantList notesLocations() const;
    Q_INVOKABLE QString initialNotesLocation(QObject* flow) const;
    Q_INVOKABLE QString notesNotice(QObject* flow, const QString& picked) const;
    Q_INVOKABLE void confirmNotesLocation(QObject* flow, const QString& picked) const;

    Q_INVOKABLE void saveIntent(QObject* flow, const QString& intent) const;
    Q_INVOKABLE QStringList enabledFeatures(QObject* flow) const;
    // Whether the user or the deployment named a synced folder (Settings → Notes, "CloudSyncFolder").
    Q_INVOKABLE bool hasSyncedFolder() const;
    // Flips one feature; answers whether it is on afterwards.
    Q_INVOKABLE bool toggleFeature(QObject* flow, const QString& name, bool wasOn) const;
    Q_INVOKABLE QString rewritingDetail(QObject* flow) const;

    Q_INVOKABLE void playIntroSound() const;
    Q_INVOKABLE double barHeight(int index, bool active, double time) const;
    Q_INVOKABLE QStringList demoWords(const QString& sentence) const;
    Q_INVOKABLE void pauseDictationKey(QObject* flow, bool recording) const;
    Q_INVOKABLE void microphoneRankingChanged(QObject* flow) const;
    // Asks for the microphone and puts the answer on the flow.
    Q_INVOKABLE void requestMicrophone(QObject* flow) const;

signals:
    // `failure` is empty when the language's data is now installed.
    void translationDownloadEnded(const QString& code, const QString& failure);
};

}  // namespace corvella
