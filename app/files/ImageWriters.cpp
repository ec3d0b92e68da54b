// The picture files: a Windows BMP of 24 bits per pixel written field by field, and a baseline
// JPEG through libjpeg. Both report a file that cannot be created, written or closed completely.
#include "files/ScreenImage.h"

#include <array>
#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include <jpeglib.h>

namespace lumetrace::files {

namespace {

// 96 dots per inch, the resolution the picture is drawn at.
constexpr std::uint32_t kPixelsPerMetre = 3780;
constexpr int kDotsPerInch = 96;

constexpr std::uint32_t kBmpFileHeaderSize = 14;
constexpr std::uint32_t kBmpInfoHeaderSize = 40;
constexpr std::uint32_t kBmpPixelOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
constexpr std::uint16_t kBmpBitsPerPixel = 24;
constexpr std::uint32_t kBmpUncompressed = 0; // BI_RGB

// An output file with one owner: closed on every path, and Close() tells whether everything
// written reached the file.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path &path) : file_(std::fopen(path.c_str(), "wb")) {}
    ~OutputFile() {
        if (file_ != nullptr)
            std::fclose(file_);
    }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    explicit operator bool() const { return file_ != nullptr; }
    std::FILE *Get() const { return file_; }
    bool Write(const void *data, std::size_t size) { return std::fwrite(data, 1, size, file_) == size; }
    bool Close() {
        const bool clean = std::ferror(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return clean && closed;
    }

private:
    std::FILE *file_;
};

// Little-endian fields of the BMP headers.
class FieldWriter {
public:
    explicit FieldWriter(unsigned char *out) : out_(out) {}
    void U16(std::uint16_t v) {
        *out_++ = static_cast<unsigned char>(v);
        *out_++ = static_cast<unsigned char>(v >> 8);
    }
    void U32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8)
            *out_++ = static_cast<unsigned char>(v >> shift);
    }

private:
    unsigned char *out_;
};

// libjpeg ends an error by calling error_exit, which must not return: it jumps back into
// EncodeJpeg, whose frame holds nothing that needs a destructor.
struct JpegErrorManager {
    jpeg_error_mgr base; // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf escape;
};

[[noreturn]] void LeaveJpeg(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrorManager *>(cinfo->err)->escape, 1);
}

// Warnings are not printed; a failure is reported to the caller by the result.
void SilenceJpeg(j_common_ptr) {}

// RGB32 pixels are 32-bit words 0xffRRGGBB; libjpeg-turbo reads them in their memory order.
constexpr J_COLOR_SPACE kRgb32Layout =
    std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

bool EncodeJpeg(const QImage &image, std::FILE *file, int quality) {
    jpeg_compress_struct cinfo{};
    JpegErrorManager error{};
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = LeaveJpeg;
    error.base.output_message = SilenceJpeg;
    if (setjmp(error.escape) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = kRgb32Layout;
    jpeg_set_defaults(&cinfo); // baseline Huffman coding, three components (YCbCr)
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.density_unit = 1; // dots per inch
    cinfo.X_density = kDotsPerInch;
    cinfo.Y_density = kDotsPerInch;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

bool WriteBmp(const QImage &picture, const std::filesystem::path &path) {
    if (picture.isNull())
        return false;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    const int width = image.width(), height = image.height();
    // Rows of three bytes per pixel, each padded to a multiple of four bytes.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
    const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(height);
    if (kBmpPixelOffset + pixelBytes > std::numeric_limits<std::uint32_t>::max())
        return false;

    std::array<unsigned char, kBmpPixelOffset> header{};
    FieldWriter field(header.data());
    // BITMAPFILEHEADER
    field.U16(0x4D42); // "BM"
    field.U32(static_cast<std::uint32_t>(kBmpPixelOffset + pixelBytes));
    field.U16(0);
    field.U16(0);
    field.U32(kBmpPixelOffset);
    // BITMAPINFOHEADER; a positive height: the rows are stored bottom-up
    field.U32(kBmpInfoHeaderSize);
    field.U32(static_cast<std::uint32_t>(width));
    field.U32(static_cast<std::uint32_t>(height));
    field.U16(1); // planes
    field.U16(kBmpBitsPerPixel);
    field.U32(kBmpUncompressed);
    field.U32(static_cast<std::uint32_t>(pixelBytes));
    field.U32(kPixelsPerMetre);
    field.U32(kPixelsPerMetre);
    field.U32(0); // colours used: no palette
    field.U32(0); // important colours

    OutputFile file(path);
    if (!file || !file.Write(header.data(), header.size()))
        return false;
    std::vector<unsigned char> row(static_cast<std::size_t>(stride), 0);
    for (int y = height - 1; y >= 0; --y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<unsigned char>(qBlue(pixels[x]));
            row[3 * x + 1] = static_cast<unsigned char>(qGreen(pixels[x]));
            row[3 * x + 2] = static_cast<unsigned char>(qRed(pixels[x]));
        }
        if (!file.Write(row.data(), row.size()))
            return false;
    }
    return file.Close();
}

bool WriteJpeg(const QImage &picture, const std::filesystem::path &path, int quality) {
    if (picture.isNull())
        return false;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return false;
    OutputFile file(path);
    if (!file)
        return false;
    const bool encoded = EncodeJpeg(image, file.Get(), quality);
    const bool closed = file.Close();
    return encoded && closed;
}

} // namespace lumetrace::files
