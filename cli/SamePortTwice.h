#pragma once
#include <string>
#include <vector>

// One port cannot serve two targets: a gang given the same port twice (also as COM1 and
// /dev/ttyS0, or as a by-id link and its device) would open it once and then find it held by
// itself. Returns what to tell the user about the first port given twice, or empty. Names that
// lead to no device are compared as the paths they name.
std::string SamePortTwice(const std::vector<std::string>& portTexts);
