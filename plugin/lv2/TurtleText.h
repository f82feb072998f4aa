#pragma once

#include <string>
#include <string_view>

namespace TurtleText
{
/** The text as a Turtle string literal, quotes included: a quote, a backslash and the control
    characters are escaped, so that any label (a preset's name, a user's text) reads back as given.
*/
inline std::string quoted (std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result = "\"";

    for (const char c : text)
    {
        switch (c)
        {
            case '"':
                result += "\\\"";
                break;
            case '\\':
                result += "\\\\";
                break;
            case '\n':
                result += "\\n";
                break;
            case '\r':
                result += "\\r";
                break;
            case '\t':
                result += "\\t";
                break;
            default:
                if ((unsigned char) c < 0x20 || c == 0x7f)
                    result += std::string ("\\u00") + hex[((unsigned char) c) >> 4] + hex[c & 0xf];
                else
                    result += c;
        }
    }

    return result + "\"";
}
} // namespace TurtleText
