#pragma once
#include "serial/PortTrace.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

// Writes every byte sent and received, with the time since the start and the direction, as
// hex text: one line per transfer.
//
// A trace that cannot be written is never lost silently: Open fails when the file takes not even
// its header, and a failure later on (a disk that fills up during the load) is remembered, ends
// the writing, and is reported by Close. The load itself goes on either way.
class TraceFile {
public:
    bool Open(const std::string& path);
    PortTrace Sink();

    // False once anything could not be written; the file then holds less than the exchange.
    bool Complete() const { return !m_failed; }
    // errno of the first failure, 0 when none.
    int LastErrno() const { return m_errno; }
    // Writes out the rest and closes. False when the trace is not complete (LastErrno says why).
    [[nodiscard]] bool Close();

private:
    void Fail();

    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> m_file;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    bool m_failed = false;
    int m_errno = 0;
};
