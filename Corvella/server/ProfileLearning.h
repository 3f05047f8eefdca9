#pragma once

#include "Corvella/server/Profile.h"

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella {

// Drafts the blank "About you" answers from the user's notes, never over what they wrote.
namespace ProfileLearning {

enum class Outcome { failed, filled, nothingToFill };

// The owner of the current profile (the tasks library): read it, and merge a draft into it.
class ProfileOwner {
public:
    virtual ~ProfileOwner() = default;
    virtual Profile profile() const = 0;
    // Fills blank drafted fields from the draft and saves when that changed anything.
    virtual void updateProfile(const Profile& draft) = 0;
};

// What drafting gave: a profile, or the failure the task intelligence reported.
struct Draft {
    std::optional<Profile> profile;
    QString failure;
};

// Returns the failure of a failed draft, else none. `draftingInput` builds the material from a
// profile; `draftProfile` asks the server.
QCoro::Task<std::optional<QString>> fillFromNotes(ProfileOwner& owner,
                                                  std::function<QString(const Profile&)> draftingInput,
                                                  std::function<QCoro::Task<Draft>(QString)> draftProfile,
                                                  Outcome* outcome = nullptr);

}  // namespace ProfileLearning
}  // namespace corvella
