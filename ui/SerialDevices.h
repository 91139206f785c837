#pragma once
#include <filesystem>
#include <string>
#include <vector>

// The serial devices present on this machine, as the port box lists them after "COM30": USB
// serial adapters (ttyUSB*), USB modems and boards (ttyACM*), each in numeric order, then the
// stable names under serial/by-id. All as full paths below devRoot.
std::vector<std::string> SerialDevicesPresent(const std::filesystem::path& devRoot = "/dev");
