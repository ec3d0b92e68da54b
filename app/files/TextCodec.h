// The program's files are text in code page 932 (Shift-JIS) with CR LF line ends, so that a set
// of files written here opens in the unit's other installations and the other way round. Inside
// the program texts are UTF-8; these functions convert at the file's edge through iconv.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lumetrace::files {

// A text that has no form in the other encoding (a character code page 932 lacks, or bytes that
// are not valid in the source encoding).
class TextCodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UTF-8 to code page 932. Throws TextCodecError on a character code page 932 cannot hold.
std::string EncodeCp932(std::string_view utf8);
// Code page 932 to UTF-8. Throws TextCodecError on bytes that are not code page 932.
std::string DecodeCp932(std::string_view cp932);

} // namespace lumetrace::files
