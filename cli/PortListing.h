#pragma once
#include "serial/PortList.h"

#include <string>
#include <vector>

// dk4xx-load --list-ports: one line per port, its path and what it is, then its by-id names
// indented below it; "no serial ports found" when there are none.
std::string PortListingText(const std::vector<PortInfo>& ports);

// Prints the listing of this machine's ports and returns the exit status (always 0).
int ListPorts();
