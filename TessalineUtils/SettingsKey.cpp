#include "TessalineUtils/SettingsKey.h"

#include "TessalineUtils/Preferences.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace tessaline::SettingsKeys {

namespace {
const SettingsKeyInfo kKeys[] = {
    {SettingsKey::libraryOrganisationEnabled, u"library_organisation_enabled"_s, false},
    {SettingsKey::libraryLayout, u"library_layout"_s, false},
    {SettingsKey::libraryRoute, u"library_route"_s, false},
    {SettingsKey::lastLaunchedBuild, u"last_launched_build"_s, false},
    {SettingsKey::quickCaptureChord, u"quick_capture_chord"_s, false},
    {SettingsKey::searchNotesChord, u"search_notes_chord"_s, false},
    {SettingsKey::recordingChord, u"recording_chord"_s, false},
    {SettingsKey::askSuggestionChord, u"ask_suggestion_chord"_s, false},
    {SettingsKey::voiceActivationMode, u"voice_activation_mode"_s, false},
    {SettingsKey::voiceApplyIntentCorrections, u"voice_apply_intent_corrections"_s, true},
    {SettingsKey::voiceAudioDuckMode, u"voice_audio_duck_mode"_s, false},
    {SettingsKey::voiceCustomDictionary, u"voice_custom_dictionary"_s, true},
    {SettingsKey::voiceInputRanking, u"voice_input_ranking"_s, false},
    {SettingsKey::voiceLearnCorrections, u"voice_learn_corrections"_s, true},
    {SettingsKey::voiceLearnedDictionary, u"voice_learned_dictionary"_s, true},
    {SettingsKey::voiceLearnedEvidence, u"voice_learned_evidence"_s, false},
    {SettingsKey::voiceLearnedAudited, u"voice_learned_audited"_s, false},
    {SettingsKey::voiceLearnedRevoked, u"voice_learned_revoked"_s, true},
    {SettingsKey::voiceModelDownloadInProgress, u"voice_model_download_in_progress"_s, false},
    {SettingsKey::voiceModelInstalledVersion, u"voice_model_installed_version"_s, false},
    {SettingsKey::voiceModelLastUpdateCheck, u"voice_model_last_update_check"_s, false},
    {SettingsKey::voiceNormalizationLanguages, u"voice_normalization_languages"_s, true},
    {SettingsKey::voiceNormalizePunctuation, u"voice_normalize_punctuation"_s, true},
    {SettingsKey::voiceNormalizeSpokenNumbers, u"voice_normalize_spoken_numbers"_s, true},
    {SettingsKey::voiceOutputMode, u"voice_output_mode"_s, false},
    {SettingsKey::voiceRemoveFillerWords, u"voice_remove_filler_words"_s, true},
    {SettingsKey::voiceRemoveRepeatedPhrases, u"voice_remove_repeated_phrases"_s, true},
    {SettingsKey::voiceRestoreClipboard, u"voice_restore_clipboard"_s, false},
    {SettingsKey::voiceTranslationMappings, u"voice_translation_mappings"_s, true},
    {SettingsKey::voiceUseCustomDictionary, u"voice_use_custom_dictionary"_s, true},
    {SettingsKey::dictationLanguage, u"dictation_language"_s, true},
    {SettingsKey::dictationLanguages, u"dictation_languages"_s, true},
    {SettingsKey::dictationLanguageShortcuts, u"dictation_language_shortcuts"_s, true},
    {SettingsKey::dictationKey, u"dictation_key"_s, false},
    {SettingsKey::livePreviewEnabled, u"live_preview_enabled"_s, false},
    {SettingsKey::indicatorPlacement, u"indicator_placement"_s, false},
    {SettingsKey::indicatorPlacementExternal, u"indicator_placement_external"_s, false},
    {SettingsKey::indicatorMaterial, u"indicator_material"_s, false},
    {SettingsKey::hasCompletedOnboarding, u"has_completed_onboarding"_s, false},
    {SettingsKey::enhancementEnabled, u"enhancement_enabled"_s, true},
    {SettingsKey::enhancementPresets, u"enhancement_presets"_s, true},
    {SettingsKey::enhancementBlocklist, u"enhancement_blocklist"_s, false},
    {SettingsKey::defaultPresetID, u"default_preset_id"_s, true},
    {SettingsKey::rewriteKey, u"rewrite_key"_s, false},
    {SettingsKey::rewriteMode, u"rewrite_mode"_s, true},
    {SettingsKey::autoCleanupLevel, u"auto_cleanup_level"_s, true},
    {SettingsKey::dictationStyle, u"dictation_style"_s, false},
    {SettingsKey::transcriptHistoryEnabled, u"transcript_history_enabled"_s, false},
    {SettingsKey::transcriptHistory, u"transcript_history"_s, false},
    {SettingsKey::notesLocation, u"notes_location"_s, false},
    {SettingsKey::notesCloudContainer, u"notes_icloud_container"_s, false},
    {SettingsKey::notetakerCapturesSystemAudio, u"notetaker_captures_system_audio"_s, false},
    {SettingsKey::notetakerCapturesMicrophone, u"notetaker_captures_microphone"_s, false},
    {SettingsKey::notetakerMaximumMinutes, u"notetaker_maximum_minutes"_s, false},
    {SettingsKey::notetakerLiveTranscript, u"notetaker_live_transcript"_s, false},
    {SettingsKey::notetakerOffersToRecordCalls, u"notetaker_offers_to_record_calls"_s, false},
    {SettingsKey::notetakerKeepsAudio, u"notetaker_keeps_audio"_s, false},
    {SettingsKey::notesAutomaticSummary, u"notes_automatic_summary"_s, false},
    {SettingsKey::meetingBriefEnabled, u"meeting_brief_enabled"_s, true},
    {SettingsKey::meetingCoachEnabled, u"meeting_coach_enabled"_s, true},
    {SettingsKey::meetingBriefOrigin, u"meeting_brief_origin"_s, false},
    {SettingsKey::calendarEnabled, u"calendar_enabled"_s, false},
    {SettingsKey::calendarArming, u"calendar_arming"_s, false},
    {SettingsKey::calendarWritesBlocks, u"calendar_writes_blocks"_s, false},
    {SettingsKey::coachEnabled, u"coach_enabled"_s, true},
    {SettingsKey::coachDecidesToday, u"coach_decides_today"_s, true},
    {SettingsKey::tasksFindInNewNotes, u"tasks_find_in_new_notes"_s, false},
    {SettingsKey::tasksAskBeforeAdding, u"tasks_ask_before_adding"_s, true},
    {SettingsKey::notesCleanUpAfterTasks, u"notes_clean_up_after_tasks"_s, false},
    {SettingsKey::notesArchiveTaskOnly, u"notes_archive_task_only"_s, false},
    {SettingsKey::notesDeleteOldArchived, u"notes_delete_old_archived"_s, false},
    {SettingsKey::setupIntent, u"setup_intent"_s, true},
    {SettingsKey::appLastUpdateCheck, u"app_last_update_check"_s, false},
    {SettingsKey::appStagedUpdateVersion, u"app_staged_update_version"_s, false},
    {SettingsKey::appSkippedUpdateVersion, u"app_skipped_update_version"_s, false},
    {SettingsKey::appLastAppliedUpdateVersion, u"app_last_applied_update_version"_s, false},
    {SettingsKey::appUpdateReminderLastShown, u"app_update_reminder_last_shown"_s, false},
    {SettingsKey::insightsDeviceID, u"insights_device_id"_s, false},
    {SettingsKey::insightsLocalPayload, u"insights_local_payload"_s, false},
    {SettingsKey::iCloudSyncEnabled, u"icloud_sync_enabled"_s, false},
    {SettingsKey::launchAtLogin, u"launch_at_login"_s, false},
};
} // namespace

std::span<const SettingsKeyInfo> all() { return kKeys; }

QString rawValue(SettingsKey key) { return kKeys[static_cast<int>(key)].rawValue; }

bool isMirrored(SettingsKey key) { return kKeys[static_cast<int>(key)].mirrored; }

std::optional<SettingsKey> fromRaw(const QString& text) {
    static const QHash<QString, SettingsKey> byText = [] {
        QHash<QString, SettingsKey> map;
        for (const auto& info : kKeys) map.insert(info.rawValue, info.key);
        return map;
    }();
    auto it = byText.constFind(text);
    if (it == byText.constEnd()) return std::nullopt;
    return *it;
}

void writeString(const std::optional<QString>& text, SettingsKey key, Preferences& prefs) {
    if (text)
        prefs.setValue(rawValue(key), *text);
    else
        prefs.remove(rawValue(key));
}

std::optional<QDateTime> readDate(SettingsKey key, const Preferences& prefs) { return prefs.date(rawValue(key)); }

bool readBool(bool defaultValue, SettingsKey key, const Preferences& prefs) {
    return prefs.boolValue(rawValue(key), defaultValue);
}

void registerDefaults(Preferences& prefs) {
    QVariantMap defaults;
    for (SettingsKey key : {SettingsKey::voiceNormalizePunctuation, SettingsKey::voiceUseCustomDictionary,
                            SettingsKey::transcriptHistoryEnabled, SettingsKey::notetakerCapturesMicrophone,
                            SettingsKey::notetakerLiveTranscript, SettingsKey::notetakerOffersToRecordCalls,
                            SettingsKey::notetakerKeepsAudio, SettingsKey::notesAutomaticSummary,
                            SettingsKey::calendarWritesBlocks, SettingsKey::iCloudSyncEnabled,
                            SettingsKey::notetakerCapturesSystemAudio})
        defaults.insert(rawValue(key), true);
    prefs.registerDefaults(defaults);
}

} // namespace tessaline::SettingsKeys
