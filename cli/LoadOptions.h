#pragma once
#include <string>
#include <vector>

struct LoadOptions {
    std::string hexPath;
    std::vector<std::string> ports; // each --port in order; none means COM1
    bool verify = false;
    int simulated = 0; // built-in simulated targets in place of the ports
    double connectTimeoutS = 0; // 0: wait until interrupted
    double replyTimeoutS = 0; // 0: wait until interrupted
    std::string tracePath;
    std::string logPath; // --log: a JSON line per board; empty: none
    bool repeat = false; // board after board on each port
    int count = 0; // with repeat: stop after this many boards on each port; 0: until Ctrl-C
    std::string sysfsRoot; // where the ports' adapter settings are found; empty: /sys
    bool quiet = false;
};
