#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// A named rewrite instruction in the user's words, with its letter and optional bound app.
struct PromptPreset {
    struct Sample {
        QString before;
        QString after;
        bool operator==(const Sample&) const = default;
    };

    QUuid id;
    QString name;
    QString instruction;
    std::optional<QString> symbol;
    std::optional<Sample> sample;
    std::optional<QString> boundBundleIdentifier;
    bool usesDeepModel = false;
    std::optional<QString> shortcut;

    bool operator==(const PromptPreset&) const = default;

    static const QString transcriptGuard;

    // The trimmed instruction, a blank and the guard paragraph; empty for an empty instruction.
    QString fullInstruction() const;
    PromptPreset appendingInstruction(const QString& extra) const;
    // The stored shortcut as one upper-case ASCII letter, or none.
    std::optional<QString> shortcutLetter() const;

    // The shipped presets; the Japanese one only while "ja" is a picked dictation language.
    static QList<PromptPreset> builtIns(tessaline::Preferences& prefs);
    // The stored list (legacy names renamed), or the built-ins when nothing usable is stored.
    static QList<PromptPreset> loadAll(tessaline::Preferences& prefs);
    // Stores the list; announces a change of letters.
    static void saveAll(tessaline::Preferences& prefs, const QList<PromptPreset>& presets);
    static QList<PromptPreset> renameLegacyBuiltIns(const QList<PromptPreset>& presets);
    static QMap<QString, QUuid> letterMap(const QList<PromptPreset>& presets);
    static QList<PromptPreset> unbound(const QList<PromptPreset>& presets);
    static std::optional<PromptPreset> defaultPreset(tessaline::Preferences& prefs, const QList<PromptPreset>& presets);
    static QList<PromptPreset> missingBuiltIns(const QList<PromptPreset>& presets, const QList<PromptPreset>& builtIns);
    static QList<PromptPreset> restoringBuiltIns(const QList<PromptPreset>& presets,
                                                 const QList<PromptPreset>& builtIns, QSet<QString> taken);

    // The stored form: a compact JSON array, keys in a fixed order, upper-case UUIDs.
    static QByteArray encodeList(const QList<PromptPreset>& presets);
    struct Decoded {
        QList<PromptPreset> presets;
        bool complete = false;  // every element read (false also for data that is no array)
    };
    // Reads element by element; a broken element is skipped, not the whole list.
    static Decoded decodeList(const QByteArray& data);
};

}  // namespace corvella
