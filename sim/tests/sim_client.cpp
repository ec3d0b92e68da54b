/*
 * Lets a test play the host side of the unit protocol over Unix stream sockets, one frame at a
 * time. Open connects a control socket and two pipes. Each command then goes out as a wrapper on
 * pipe1_, moves its data on pipe1_ or pipe0_, and ends with a status wrapper on pipe0_. That order
 * matters because data and status share pipe0_ with nothing between them, so bytes left unread
 * would be taken for the next reply. Failures come back as false, a short count or received =
 * false, never as a test assertion.
 */
#include "sim_client.h"

#include "vrt4700_protocol.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vrt4700::sim::testing {

using namespace vrt4700::proto;

TempDir::TempDir() {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array. If
    // it fails, path_ stays empty and the destructor removes nothing.
    char name[] = "/tmp/vrt4700-simtest-XXXXXX";
    if (::mkdtemp(name))
        path_ = name; // mkdtemp makes it 0700
}

TempDir::~TempDir() {
    // With an error_code, remove_all reports a file system failure there instead of throwing out
    // of the destructor.
    std::error_code ec;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}

int ConnectUnix(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The >= keeps one byte for the terminating null: with the 108-byte sun_path of Linux, 107
    // characters fit and 108 are refused.
    if (path.size() >= sizeof(addr.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0) {
        // close may change errno, so the reason connect failed is kept across it for the caller.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

std::size_t RecvFor(int fd, uint8_t *buf, std::size_t n, int timeoutMs) {
    std::size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        // The timeout starts afresh for each chunk, so a slow but steady peer can keep the call
        // going well past timeoutMs.
        if (::poll(&p, 1, timeoutMs) <= 0)
            break;
        const ssize_t r = ::recv(fd, buf + got, n - got, 0);
        if (r <= 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

bool SendAll(int fd, const uint8_t *buf, std::size_t n) {
    while (n > 0) {
        // A send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error return rather than a SIGPIPE that would end the test process.
        const ssize_t r = ::send(fd, buf, n, MSG_NOSIGNAL);
        if (r <= 0)
            return false;
        buf += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool PeerClosed(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    uint8_t b;
    // recv returns 0 at end of stream. If data is waiting instead, this takes one byte of it, so
    // the stream is no longer aligned to a frame afterwards.
    return ::recv(fd, &b, 1, MSG_DONTWAIT) == 0 || (p.revents & (POLLHUP | POLLERR));
}

// Sends the request code as four little-endian bytes and reads four back. A result of 0 also
// stands for a failed exchange.
uint32_t DriverVersionOver(int controlFd) {
    uint8_t code[4];
    PutLe32(code, IOCTL_GET_DRIVER_VERSION);
    uint8_t reply[4] = {};
    if (!SendAll(controlFd, code, 4) || RecvFor(controlFd, reply, 4, 5000) != 4)
        return 0;
    return GetLe32(reply);
}

RawHost::~RawHost() {
    Close();
}

bool RawHost::Open(const std::string &interfacePath) {
    control_ = ConnectUnix(interfacePath + "/" + kControlName);
    if (control_ < 0)
        return false;
    pipe0_ = ConnectUnix(interfacePath + "/" + kReadPipeName);
    pipe1_ = ConnectUnix(interfacePath + "/" + kWritePipeName);
    // Both pipes are tried before the check; Close skips whichever is still -1, so a half-made
    // connection leaves no descriptor behind.
    if (pipe0_ < 0 || pipe1_ < 0) {
        Close();
        return false;
    }
    return true;
}

void RawHost::Close() {
    // Going through pointers lets each member be reset to -1. A second Close, or the destructor
    // after an explicit one, then cannot close a number the system has since given to another
    // file.
    for (int *fd : {&pipe1_, &pipe0_, &control_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void RawHost::ClosePipe1() {
    if (pipe1_ >= 0)
        ::close(pipe1_);
    pipe1_ = -1;
}

bool RawHost::SendWrapper(const char signature[4], uint32_t tag, uint32_t dataLength, uint8_t flags,
                          const std::vector<uint8_t> &block) {
    uint8_t w[kCommandWrapperSize] = {};
    std::memcpy(w + kCwSignature, signature, 4);
    PutLe32(w + kCwTag, tag);
    PutLe32(w + kCwDataLength, dataLength);
    w[kCwFlags] = flags;
    w[kCwBlockLength] = static_cast<uint8_t>(block.size());
    // The copy stops at kMaxBlockLength so it cannot run past the block field; after a shorter
    // block the zeros from the initialiser remain.
    std::memcpy(w + kCwBlock, block.data(), std::min(block.size(), kMaxBlockLength));
    return SendAll(pipe1_, w, sizeof(w));
}

StatusReply RawHost::ReadStatus(int timeoutMs) {
    StatusReply s;
    uint8_t b[kStatusWrapperSize];
    if (RecvFor(pipe0_, b, sizeof(b), timeoutMs) != sizeof(b))
        return s;
    s.received = true;
    // A wrong signature does not stop the decoding: the other fields are still filled in, and the
    // caller has to look at signatureOk.
    s.signatureOk = std::memcmp(b + kSwSignature, kStatusSignature, 4) == 0;
    s.tag = GetLe32(b + kSwTag);
    s.unitWords = GetLe32(b + kSwUnitWords);
    s.status = GetLe16(b + kSwUnitStatus);
    s.error = b[kSwErrorStatus];
    s.phase = GetLe16(b + kSwPhase);
    return s;
}

StatusReply RawHost::Command(const std::vector<uint8_t> &block, uint32_t dataLength, bool in,
                             const std::vector<uint8_t> &out, std::vector<uint8_t> *dataIn, int timeoutMs) {
    // The top byte is fixed at 0xFF and the low 24 bits count up from 0x100, so the first tag is
    // 0xFF000101. The mask keeps a wrapping counter out of the top byte. The reply's tag is not
    // compared here; lastTag lets the test do that.
    lastTag = (0xFFu << 24) | (++counter_ & 0xFFFFFF);
    if (!SendWrapper(kCommandSignature, lastTag, dataLength, in ? kFlagDataIn : 0, block))
        return {};
    if (dataLength > 0) {
        if (in) {
            std::vector<uint8_t> sink;
            // Data nobody asked for is still read into sink, because the status wrapper comes
            // behind it on the same pipe.
            std::vector<uint8_t> &target = dataIn ? *dataIn : sink;
            target.assign(dataLength, 0);
            if (RecvFor(pipe0_, target.data(), dataLength, timeoutMs) != dataLength)
                return {};
        } else if (!SendAll(pipe1_, out.data(), out.size())) {
            return {};
        }
    }
    return ReadStatus(timeoutMs);
}

StatusReply RawHost::ModeSelectPage(uint8_t page, const std::vector<uint8_t> &pageData) {
    std::vector<uint8_t> list(kModeListHeader, 0);
    list.push_back(page);
    list.push_back(static_cast<uint8_t>(pageData.size()));
    list.insert(list.end(), pageData.begin(), pageData.end());
    // The length counts header, page code, size byte and data, and goes into the command high byte
    // first: 300 bytes become 0x01, 0x2C.
    const auto n = static_cast<uint16_t>(list.size());
    return Command({CMD_MODE_SELECT, 0, 0, 0, 0, 0, 0, uint8_t(n >> 8), uint8_t(n), 0}, n, false, list);
}

StatusReply RawHost::SetMode(const ModeFields &mode) {
    std::vector<uint8_t> page(kModeRecordSize);
    for (std::size_t i = 0; i < mode.size(); ++i)
        PutLe32(page.data() + 4 * i, mode[i]);
    return ModeSelectPage(PAGE_MODE, page);
}

StatusReply RawHost::VendorRead(uint8_t page, uint32_t address, std::vector<uint8_t> &data) {
    std::vector<uint8_t> block = {CMD_VENDOR_READ, 0, page, 0, 0, 0, 0, 0, 32, 0};
    // The address fills bytes 3 to 6 in little-endian order, unlike the big-endian counts in the
    // other commands.
    PutLe32(block.data() + 3, address);
    return Command(block, 32, true, {}, &data);
}

// A block is 64 bytes, or 16 words, and the count travels as 24 bits, high byte first: 1,024
// blocks are sent as 0x00, 0x04, 0x00 and return 16,384 words. After a failed transfer words may
// hold zeros, so check the reply first.
StatusReply RawHost::Read(uint32_t blocks, std::vector<uint32_t> &words) {
    std::vector<uint8_t> bytes;
    const StatusReply s =
        Command({CMD_READ, 0, uint8_t(blocks >> 16), uint8_t(blocks >> 8), uint8_t(blocks), 0}, blocks * 64,
                true, {}, &bytes);
    words.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = GetLe32(bytes.data() + 4 * i);
    return s;
}

bool RawHost::ReadWords(std::size_t count, std::vector<uint32_t> &words) {
    words.clear();
    std::vector<uint32_t> part;
    while (words.size() < count) {
        // With 20,000 words to fetch this asks for 1,024 blocks, then 226. A count that is not a
        // multiple of 16 would end up asking for 0 blocks and never finish.
        const std::size_t blocks = std::min<std::size_t>((count - words.size()) / 16, kMaxReadBlocks);
        const StatusReply s = Read(static_cast<uint32_t>(blocks), part);
        if (!s.received || s.error != 0)
            return false;
        words.insert(words.end(), part.begin(), part.end());
    }
    return true;
}

StatusReply RawHost::WaitStatus(uint16_t status, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    StatusReply s;
    // The status is asked for at least once, even with a timeout of 0. On timeout the last reply
    // is returned, so callers must compare its status themselves. A lost reply ends the wait at
    // once.
    do {
        s = Status();
        if (!s.received || s.status == status)
            return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return s;
}

} // namespace vrt4700::sim::testing
