#pragma once
#include <string>

struct LoadOptions {
    std::string hexPath;
    std::string port = "COM1";
    bool verify = false;
    bool simulate = false;
    double connectTimeoutS = 0; // 0: wait until interrupted
    double replyTimeoutS = 0; // 0: wait until interrupted
    std::string tracePath;
    bool quiet = false;
};
