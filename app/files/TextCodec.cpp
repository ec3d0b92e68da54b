#include "files/TextCodec.h"

#include <cerrno>
#include <iconv.h>

namespace lumetrace::files {

namespace {

// One conversion descriptor per call: iconv_t keeps shift state and is not to be shared
// between threads, and the files convert few and short texts (labels), never sample lines.
class Converter {
public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw TextCodecError(std::string("no conversion from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    std::string Convert(std::string_view in) {
        std::string out(in.size() * 2 + 8, '\0');
        char *src = const_cast<char *>(in.data());
        std::size_t srcLeft = in.size();
        std::size_t done = 0;
        while (true) {
            char *dst = out.data() + done;
            std::size_t dstLeft = out.size() - done;
            const std::size_t r = iconv(cd_, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
            done = out.size() - dstLeft;
            if (r != static_cast<std::size_t>(-1) && srcLeft == 0)
                break;
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG)
                throw TextCodecError("text has no form in the target encoding");
            out.resize(out.size() * 2);
        }
        out.resize(done);
        return out;
    }

private:
    iconv_t cd_;
};

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

// glibc's "CP932" is Microsoft's code page 932 (with its mapping of the wave dash, the minus and
// the other characters where it differs from plain Shift-JIS), which is what the files hold.
std::string EncodeCp932(std::string_view utf8) {
    if (IsAscii(utf8))
        return std::string(utf8);
    return Converter("CP932", "UTF-8").Convert(utf8);
}

std::string DecodeCp932(std::string_view cp932) {
    if (IsAscii(cp932))
        return std::string(cp932);
    return Converter("UTF-8", "CP932").Convert(cp932);
}

} // namespace lumetrace::files
