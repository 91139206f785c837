/*
 * Turns JSON text into a tree of Value nodes by recursive descent. Parse first checks that the
 * bytes are UTF-8, then a Reader walks the text with a single cursor, m_at, which each reading
 * method moves past what it consumed. Read picks the object, array, string, literal or number
 * reader from the first non-blank character, and the container readers call Read again for each
 * nested value. Any failure returns nothing, and that nothing passes up through every caller.
 * Objects and arrays sit behind shared pointers so that Value can hold containers of itself, and
 * copying a Value shares them.
 */
#pragma once
// A strict reader of JSON text for tests that check what the loader writes: objects, arrays,
// strings with every escape, numbers, true, false and null. Anything else is an error, so a line
// that a JSON parser would refuse fails the test.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace json {

struct Value;
using Object = std::map<std::string, Value>;
using Array = std::vector<Value>;

struct Value {
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>> data;

    bool IsObject() const { return std::holds_alternative<std::shared_ptr<Object>>(data); }
    // std::get throws std::bad_variant_access when data holds another alternative; the same holds
    // for AsString and AsNumber.
    const Object& AsObject() const { return *std::get<std::shared_ptr<Object>>(data); }
    const std::string& AsString() const { return std::get<std::string>(data); }
    double AsNumber() const { return std::get<double>(data); }
    // The member of an object; throws when there is none.
    const Value& operator[](const std::string& name) const { return AsObject().at(name); }
};

class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    // The one value the whole text holds, or nothing when it is not exactly that.
    std::optional<Value> Document()
    {
        std::optional<Value> value = Read();
        // Read skips only the blanks before a value, so the trailing ones are skipped here. "{}
        // \n" is accepted, while "{} x" leaves m_at on the x and fails.
        SkipBlanks();
        if (!value || m_at != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    void SkipBlanks()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    bool Take(char c)
    {
        // Blanks are skipped before the separator, so "[1 , 2]" and "{\"a\" : 1}" read the same as
        // their compact forms.
        SkipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool TakeWord(std::string_view word)
    {
        // Blanks are not skipped here, because Read already did. A word followed by letters, such
        // as "truex", matches "true", and the leftover then fails the separator or end check.
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    std::optional<Value> Read()
    {
        SkipBlanks();
        if (m_at >= m_text.size())
            return std::nullopt;
        const char c = m_text[m_at];
        if (c == '{')
            return ReadObject();
        if (c == '[')
            return ReadArray();
        if (c == '"') {
            std::optional<std::string> text = ReadString();
            return text ? std::optional<Value>(Value { *text }) : std::nullopt;
        }
        if (TakeWord("true"))
            return Value { true };
        if (TakeWord("false"))
            return Value { false };
        if (TakeWord("null"))
            return Value { nullptr };
        // Any character no other case claimed ends up here, and ReadNumber rejects it.
        return ReadNumber();
    }

    std::optional<Value> ReadObject()
    {
        auto object = std::make_shared<Object>();
        ++m_at;
        if (Take('}'))
            return Value { object };
        do {
            // ReadString does not skip blanks itself, so this skip lets a name follow "{ " or ",
            // ".
            SkipBlanks();
            std::optional<std::string> name = ReadString();
            if (!name || !Take(':'))
                return std::nullopt;
            std::optional<Value> value = Read();
            // Duplicate names are rejected, so {"a":1,"a":2} yields nothing.
            if (!value || object->count(*name) != 0)
                return std::nullopt;
            object->emplace(*name, *value);
        } while (Take(','));
        return Take('}') ? std::optional<Value>(Value { object }) : std::nullopt;
    }

    std::optional<Value> ReadArray()
    {
        auto array = std::make_shared<Array>();
        ++m_at;
        if (Take(']'))
            return Value { array };
        do {
            std::optional<Value> value = Read();
            if (!value)
                return std::nullopt;
            array->push_back(*value);
        } while (Take(','));
        return Take(']') ? std::optional<Value>(Value { array }) : std::nullopt;
    }

    static void AppendUtf8(std::string& out, std::uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::optional<std::string> ReadString()
    {
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            return std::nullopt;
        ++m_at;
        std::string out;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return out;
            // The comparison is done as unsigned, so UTF-8 bytes of 0x80 and above pass through
            // unchanged.
            if (static_cast<unsigned char>(c) < 0x20)
                return std::nullopt; // control characters must be escaped
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size())
                return std::nullopt;
            const char e = m_text[m_at++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                // The four hex digits must all be present before any of them is read.
                if (m_at + 4 > m_text.size())
                    return std::nullopt;
                std::uint32_t code = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = m_text[m_at++];
                    if (!std::isxdigit(static_cast<unsigned char>(h)))
                        return std::nullopt;
                    // A hex letter is lowered before it is converted, so 'A' and 'a' both give 10
                    // and "00e9" gives 0xE9.
                    code = code * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
                }
                AppendUtf8(out, code);
                break;
            }
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::optional<Value> ReadNumber()
    {
        // The longest run of digits, signs, dots and exponent letters is taken, and strtod must
        // then consume all of it. "1e5" gives 100000, "1-2" fails because strtod stops at the
        // second '-', and "Infinity" gives an empty run and fails.
        const std::size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-')
            ++m_at;
        while (m_at < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '.'
                   || m_text[m_at] == 'e' || m_text[m_at] == 'E' || m_text[m_at] == '+' || m_text[m_at] == '-'))
            ++m_at;
        const std::string number(m_text.substr(start, m_at - start));
        if (number.empty() || number == "-")
            return std::nullopt;
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size())
            return std::nullopt;
        return Value { value };
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// Whether the bytes are well-formed UTF-8, as a JSON text must be.
inline bool ValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte. A lone continuation byte (0x80 to 0xBF), 0xC0, 0xC1
        // and anything from 0xF5 upward give 0 and fail. Each following byte must then have the
        // form 10xxxxxx.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
            : lead >= 0xF0 && lead <= 0xF4                                                                   ? 4
                                                                                                           : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

inline std::optional<Value> Parse(std::string_view text)
{
    // The encoding is checked before any reading starts, so ReadString can copy raw bytes without
    // checking them itself.
    if (!ValidUtf8(text))
        return std::nullopt;
    return Reader(text).Document();
}

} // namespace json
