/*
 * Checks the conversion between UTF-8 and code page 932 in both directions, including its
 * refusals, and the cursor that hands out a text line by line for either kind of line end.
 */
#include "files/TextCodec.h"
#include "files/LineCursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumetrace::files {
namespace {

// The characters of the files' captions, as the bytes code page 932 gives them.
TEST(TextCodec, CaptionCharactersRoundTrip) {
    struct Case {
        std::string utf8;
        std::string cp932;
    };
    const std::vector<Case> cases = {
        {"\"≪CH1≫\"", "\"\x81\xE1"
                      "CH1\x81\xE2\""},
        {"ΔT", "\x83\xA2T"},
        {"未満", "\x96\xA2\x96\x9E"},
        {"plain 1.00", "plain 1.00"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EncodeCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(DecodeCp932(c.cp932), c.utf8) << c.utf8;
    }
}

TEST(TextCodec, RefusesWhatHasNoForm) {
    EXPECT_THROW(EncodeCp932("\xF0\x9F\x98\x80"), TextCodecError); // an emoji
    // 0x81 opens a two-byte character, so alone at the end of the text it must throw.
    EXPECT_THROW(DecodeCp932("\x81"), TextCodecError);             // half a two-byte character
}

TEST(LineCursor, CrLfBareLfAndLastLine) {
    LineCursor cursor("a,1\r\n\r\nb\nlast");
    std::vector<std::string> lines;
    std::string_view line;
    while (cursor.Next(line))
        lines.emplace_back(line);
    // An empty line in the middle is handed out and counted, and "last" counts as a line although
    // no line end follows it.
    EXPECT_EQ(lines, (std::vector<std::string>{"a,1", "", "b", "last"}));
    EXPECT_TRUE(cursor.AtEnd());
    EXPECT_EQ(cursor.LinesRead(), 4);
}

} // namespace
} // namespace lumetrace::files
