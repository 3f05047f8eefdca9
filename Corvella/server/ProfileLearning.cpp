#include "Corvella/server/ProfileLearning.h"

namespace corvella::ProfileLearning {

QCoro::Task<std::optional<QString>> fillFromNotes(ProfileOwner& owner,
                                                  std::function<QString(const Profile&)> draftingInput,
                                                  std::function<QCoro::Task<Draft>(QString)> draftProfile,
                                                  Outcome* outcome) {
    // A profile that says what the person does is never drafted here.
    if (!owner.profile().whatYouDo.trimmed().isEmpty()) co_return std::nullopt;
    const Profile current = owner.profile();
    if (!current.hasBlankDraftedField()) {
        if (outcome) *outcome = Outcome::nothingToFill;
        co_return std::nullopt;
    }
    auto drafting = draftProfile(draftingInput(current));
    const Draft draft = co_await std::move(drafting);
    if (!draft.profile) {
        if (outcome) *outcome = Outcome::failed;
        co_return draft.failure;
    }
    // Merged against the profile as it is now: answers typed meanwhile stay.
    owner.updateProfile(*draft.profile);
    if (outcome) *outcome = Outcome::filled;
    co_return std::nullopt;
}

}  // namespace corvella::ProfileLearning
