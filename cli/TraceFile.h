#pragma once
#include "serial/PortTrace.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

// Writes every byte sent and received, with the time since the start and the direction, as
// hex text: one line per transfer.
class TraceFile {
public:
    bool Open(const std::string& path);
    PortTrace Sink();

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};
