#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <span>

namespace tessaline {

class Preferences;

// Every preference key of the application. A component names a setting by its case, never by
// spelling the text again; the raw texts are the stored keys.
enum class SettingsKey {
    libraryOrganisationEnabled,
    libraryLayout,
    libraryRoute,
    lastLaunchedBuild,
    quickCaptureChord,
    searchNotesChord,
    recordingChord,
    askSuggestionChord,
    voiceActivationMode,
    voiceApplyIntentCorrections,
    voiceAudioDuckMode,
    voiceCustomDictionary,
    voiceInputRanking,
    voiceLearnCorrections,
    voiceLearnedDictionary,
    voiceLearnedEvidence,
    voiceLearnedAudited,
    voiceLearnedRevoked,
    voiceModelDownloadInProgress,
    voiceModelInstalledVersion,
    voiceModelLastUpdateCheck,
    voiceNormalizationLanguages,
    voiceNormalizePunctuation,
    voiceNormalizeSpokenNumbers,
    voiceOutputMode,
    voiceRemoveFillerWords,
    voiceRemoveRepeatedPhrases,
    voiceRestoreClipboard,
    voiceTranslationMappings,
    voiceUseCustomDictionary,
    dictationLanguage,
    dictationLanguages,
    dictationLanguageShortcuts,
    dictationKey,
    livePreviewEnabled,
    indicatorPlacement,
    indicatorPlacementExternal,
    indicatorMaterial,
    hasCompletedOnboarding,
    enhancementEnabled,
    enhancementPresets,
    enhancementBlocklist,
    defaultPresetID,
    rewriteKey,
    rewriteMode,
    autoCleanupLevel,
    dictationStyle,
    transcriptHistoryEnabled,
    transcriptHistory,
    notesLocation,
    notesCloudContainer,
    notetakerCapturesSystemAudio,
    notetakerCapturesMicrophone,
    notetakerMaximumMinutes,
    notetakerLiveTranscript,
    notetakerOffersToRecordCalls,
    notetakerKeepsAudio,
    notesAutomaticSummary,
    meetingBriefEnabled,
    meetingCoachEnabled,
    meetingBriefOrigin,
    calendarEnabled,
    calendarArming,
    calendarWritesBlocks,
    coachEnabled,
    coachDecidesToday,
    tasksFindInNewNotes,
    tasksAskBeforeAdding,
    notesCleanUpAfterTasks,
    notesArchiveTaskOnly,
    notesDeleteOldArchived,
    setupIntent,
    appLastUpdateCheck,
    appStagedUpdateVersion,
    appSkippedUpdateVersion,
    appLastAppliedUpdateVersion,
    appUpdateReminderLastShown,
    insightsDeviceID,
    insightsLocalPayload,
    iCloudSyncEnabled,
    launchAtLogin
};

struct SettingsKeyInfo {
    SettingsKey key;
    QString rawValue;
    bool mirrored;  // copied to the synced key-value store
};

namespace SettingsKeys {
// All cases, in declaration order.
std::span<const SettingsKeyInfo> all();
QString rawValue(SettingsKey key);
// Exact, case-sensitive match; any other text gives none.
std::optional<SettingsKey> fromRaw(const QString& text);
bool isMirrored(SettingsKey key);

// With a text stores it; with none removes the key.
void writeString(const std::optional<QString>& text, SettingsKey key, Preferences& prefs);
// The stored object when it is a date; none otherwise.
std::optional<QDateTime> readDate(SettingsKey key, const Preferences& prefs);
// The given default when nothing is stored (or registered); otherwise the stored flag.
bool readBool(bool defaultValue, SettingsKey key, const Preferences& prefs);
// Registers the start-up defaults (eleven flags, all true). Called once during start-up.
void registerDefaults(Preferences& prefs);
} // namespace SettingsKeys

} // namespace tessaline
