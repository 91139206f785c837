#pragma once
#include <string>

// The longest wait the time-limit options take: a day.
inline constexpr double kLongestWaitS = 86400.0;

// Empty when text is a number of seconds above 0 and at most a day, else what is wrong with it.
std::string CheckWaitSeconds(const std::string& text);
