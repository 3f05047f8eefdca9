#pragma once

#include "Corvella/server/TranslationMapping.h"
#include "Corvella/server/TranslationTargets.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <functional>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Preferences;
}

namespace corvella {

struct DictationNeighbours;

// "Translate as you talk": letters bound to target languages, sharing the letter space with
// rewrite presets and language shortcuts.
class TranslationGroupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{letter, code, name, missing, choices: [{value, glyph, title}]}] in list order.
    Q_PROPERTY(QVariantList mappings READ mappingsVariant NOTIFY changed)
    Q_PROPERTY(QVariantList available READ available NOTIFY changed)
    Q_PROPERTY(QString keySymbol READ keySymbol NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool hintIsWarning READ hintIsWarning NOTIFY changed)
    Q_PROPERTY(QString downloading READ downloading NOTIFY changed)
public:
    struct Sources {
        std::function<QList<TranslationTargets::Offered>()> offered;
        std::function<QSet<QString>(const QList<TranslationMapping>&)> missing;
        std::function<QCoro::Task<bool>(QString)> download;
    };

    explicit TranslationGroupModel(QObject* parent = nullptr);
    TranslationGroupModel(tessaline::Preferences& prefs, const DictationNeighbours& letters, Sources sources,
                          QObject* parent = nullptr);

    const QList<TranslationMapping>& mappings() const { return mappings_; }
    QVariantList mappingsVariant() const;
    QVariantList available() const;
    QString keySymbol() const;
    QString hint() const;
    bool hintIsWarning() const;
    const QString& downloading() const { return downloading_; }
    // The letters a mapping may move to: its own, and every letter nothing else holds.
    QStringList letterChoices(const QString& code) const;

    Q_INVOKABLE void add(const QString& code);
    Q_INVOKABLE void remove(const QString& code);
    Q_INVOKABLE void setLetter(const QString& code, const QString& letter);
    Q_INVOKABLE void download(const QString& code);
    Q_INVOKABLE void refresh();
    void applyMappings(const QList<TranslationMapping>& list);

signals:
    void changed();

private:
    QSet<QString> boundLetters() const;
    // Reads the offered and missing languages again; true when they changed.
    bool reread();

    tessaline::Preferences& prefs_;
    const DictationNeighbours& letters_;
    Sources sources_;
    QList<TranslationMapping> mappings_;
    QList<TranslationTargets::Offered> offered_;
    QSet<QString> missing_;
    QString downloading_;
};

}  // namespace corvella
