// Reading a text file's lines from a buffer that holds the whole file. Lines end with CR LF in
// the program's files; a bare LF (a file edited on another system) and a last line without an
// end are accepted too. The lines are views into the buffer, in its encoding (code page 932):
// numbers and the separators are ASCII, so a reader that takes only numbers needs no decoding.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumetrace::files {

class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    // The next line without its line end; false at the end of the text.
    bool Next(std::string_view &line) {
        if (pos_ >= text_.size())
            return false;
        const std::size_t end = text_.find('\n', pos_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        line = text_.substr(pos_, stop - pos_);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        ++lineNumber_;
        return true;
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    // Bytes consumed so far, and how many lines were taken.
    std::size_t Offset() const { return pos_; }
    int LinesRead() const { return lineNumber_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int lineNumber_ = 0;
};

} // namespace lumetrace::files
