#pragma once

namespace corvella {

// The process-wide count of open windows that need a regular application (the library and the
// settings windows). On this desktop each window brings its own task-bar entry, so the count only
// answers whether any is open.
namespace OpenWindows {
int count();
void opened();
// Never below zero, so an unmatched close cannot make it negative.
void closed();
}  // namespace OpenWindows

}  // namespace corvella
