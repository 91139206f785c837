#pragma once
#include <ctime>

// The local time of a moment, safe from several threads at once (the ports of a gang name their
// working files at the same time).
std::tm LocalTime(std::time_t moment);
