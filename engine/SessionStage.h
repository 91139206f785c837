#pragma once
#include <cstdint>

// What a session's running action is doing, for a front end to say what the loader waits for.
// Idle between actions.
enum class SessionStage : std::uint8_t {
    Idle,
    WaitingForPowerUp, // Connect Target waits for the target's sync
    Erasing, // Start Loading writes the expected image and waits for the erase reply
    Loading, // records are being sent
    ReadingBack, // the target sends its image back
    Verifying, // the two images are compared
};
