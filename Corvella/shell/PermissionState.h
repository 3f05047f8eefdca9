#pragma once

namespace corvella {

// Which permission, if any, keeps dictation from working.
enum class PermissionState { ready, microphoneMissing, accessibilityMissing };

}  // namespace corvella
