#pragma once
// What every advice on a port that cannot be used must hold, on every platform: the port as the
// user gave it, what is wrong, what to do, and the system's own words where it has some.

#include "cli/PortAdvice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct AdviceCase {
    const char* name;
    std::string portText;
    PortFailure failure;
    bool setupFailed = false;
    std::vector<std::string> says; // what is wrong and what to do, each a part of the advice
};

inline void ExpectAdvice(const AdviceCase& c)
{
    const std::string advice = PortAdvice(c.portText, c.failure, c.setupFailed);
    SCOPED_TRACE(std::string(c.name) + ": " + advice);
    EXPECT_NE(advice.find(c.portText), std::string::npos) << "names the port";
    if (!c.failure.systemText.empty()) {
        EXPECT_NE(advice.find(c.failure.systemText), std::string::npos) << "carries the system's words";
    }
    for (const std::string& part : c.says)
        EXPECT_NE(advice.find(part), std::string::npos) << "says: " << part;
    EXPECT_EQ(advice.find("()"), std::string::npos);
    EXPECT_NE(advice.back(), ' ');
}
