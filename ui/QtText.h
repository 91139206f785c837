#pragma once
#include <QString>

#include <string_view>

// The loader's texts are UTF-8; the toolkit's are QString.
inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
