#pragma once
#include <string>

// This machine's name, for the board log; empty when the system does not say.
std::string HostName();
