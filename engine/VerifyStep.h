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

// The percent shown: 100 * done / total, truncated toward zero; 0 while the total is 0.
std::int32_t ProgressPercent(float done, float total);
