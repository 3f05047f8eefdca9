#pragma once

#include "Corvella/server/Profile.h"

#include <QString>

namespace corvella {

// Keeps one profile in "profile.json" inside `directory`.
struct ProfileStore {
    QString directory;
    tessaline::Clock* clock = &tessaline::Clock::system();

    // The stored profile; the empty one when there is no file or it cannot be read (an
    // unreadable file is set aside first).
    Profile load() const;
    // Writes the profile with `updatedAt` set to now. Never writes over an unreadable file that
    // could not be set aside.
    void save(const Profile& profile) const;

    QString filePath() const;

    // Before the file is replaced: an unreadable one is moved aside under a name no other file has and the
    // user is told where. False when it is unreadable and stays: it must not be written over.
    bool setAsideIfUnreadable() const;

private:
    bool setAside() const;
};

}  // namespace corvella
