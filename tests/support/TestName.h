#pragma once
#include <cctype>
#include <string>
#include <string_view>

// A GoogleTest name from a case's name: letters, digits and '_' only.
inline std::string TestName(std::string_view name)
{
    std::string result(name);
    for (char& ch : result)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return result;
}
