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

private:
    // Moves an unreadable file aside under a name no other file has; false when it stays.
    bool setAside() const;
};

}  // namespace corvella
