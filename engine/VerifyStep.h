#pragma once
#include "engine/LoaderState.h"

#include <cstdint>
#include <string>

// Compares one character of the expected image with the same position of the read-back image.
// Every character of the expected image is compared; one missing from the read-back image's data
// counts as a difference, and so does every data character beyond the expected image. At the end
// both images are closed and deleted.
void VerifyStep(LoaderState& state);

// "Reading now", "Verifying now", and at the end "All right" or "<n>errors"; untouched in phase 1.
void GetVerifyText(const LoaderState& state, std::string& text);

struct ProgressSnapshot {
    float count = 0.0f; // progressDone
    std::int32_t connected = 0; // handshakeDone
    std::int32_t loadActive = 0;
    std::int32_t percent = 0; // 100 * done / total, truncated; 0 while the total is 0
    std::string activity;
};
ProgressSnapshot TakeProgressSnapshot(const LoaderState& state);
std::int32_t ProgressPercent(float done, float total);
