#include "lv2/TurtleText.h"

#include <gtest/gtest.h>

// Labels reach the bundle's description as Turtle string literals: whatever a name holds, the
// literal ends where the name does and reads back as the name.
TEST (TurtleText, QuotesEscapeWhatWouldEndOrBreakTheLiteral)
{
    const struct
    {
        std::string_view text, literal;
    } cases[] = {
        { "Punchy Drums", R"("Punchy Drums")" },
        { "", R"("")" },
        { R"(12" Mix)", R"("12\" Mix")" },
        { R"(A\B)", R"("A\\B")" },
        { "Two\nLines\r\tEnd", R"("Two\nLines\r\tEnd")" },
        { std::string_view ("\x01\x1f\x7f", 3), R"("\u0001\u001F\u007F")" },
        { "Über −1 dB", "\"Über −1 dB\"" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TurtleText::quoted (c.text), c.literal) << c.text;
}
