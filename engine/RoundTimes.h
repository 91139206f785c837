#pragma once

// Seconds the board of a round spent in each stage, for the board's record.
struct RoundTimes {
    double powerUp = 0; // waiting for the target's sync
    double erase = 0; // the expected image and the erase
    double load = 0;
    double readBack = 0;
    double verify = 0;
};
