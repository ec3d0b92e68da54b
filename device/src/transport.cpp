#include "transport.h"

#include "shared_state.h"
#include "vrt4700.h"
#include "vrt4700_protocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vrt4700 {
namespace {

using namespace proto;

// The interface path found last, shared by all slots and used only while a slot opens.
constexpr std::size_t kPathBufferSize = 256;
char g_pathBuffer[kPathBufferSize];
std::mutex g_openLock;

// Why each entry was refused in the last search, one line "path: reason" each, so that
// a caller can tell the user why no unit opened. Plain storage under the open lock: the
// search runs inside exports that must not throw.
constexpr std::size_t kSearchLogSize = 8192;
char g_searchLog[kSearchLogSize];
std::size_t g_searchLogLength = 0;

// The transport's debug texts go to standard output only.
__attribute__((format(printf, 1, 2))) void Debug(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// A search for an interface starts with an empty log.
void BeginSearch() {
    g_searchLogLength = 0;
    g_searchLog[0] = '\0';
}

// Logs why `path` was refused. A slot's open searches once for the control socket and
// once for each pipe, so a refusal already in the log is not repeated.
__attribute__((format(printf, 2, 3))) void Refuse(const std::string &path, const char *format, ...) {
    char line[PATH_MAX + 128];
    int used = std::snprintf(line, sizeof line, "%s: ", path.c_str());
    if (used < 0 || static_cast<std::size_t>(used) >= sizeof line - 2)
        return;
    va_list args;
    va_start(args, format);
    const int reason = std::vsnprintf(line + used, sizeof line - used - 1, format, args);
    va_end(args);
    if (reason < 0)
        return;
    used = static_cast<int>(std::strlen(line));
    line[used++] = '\n';
    line[used] = '\0';
    if (std::strstr(g_searchLog, line) || g_searchLogLength + used >= kSearchLogSize)
        return;
    std::memcpy(g_searchLog + g_searchLogLength, line, static_cast<std::size_t>(used) + 1);
    g_searchLogLength += static_cast<std::size_t>(used);
}

// The driver interface directory and everything in it must belong to this user: a
// directory or socket that another user owns could impersonate the unit.
bool OwnedBy(const struct stat &st) {
    return st.st_uid == geteuid();
}

// Connects to the Unix stream socket at `path`; the connection is non-blocking. A path
// that is refused is logged with the reason.
int ConnectSocket(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        Refuse(path, "socket path too long (%zu bytes, at most %zu)", path.size(),
               sizeof address.sun_path - 1);
        errno = ENAMETOOLONG;
        return -1;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        const int error = errno;
        Refuse(path, "%s", std::strerror(error));
        errno = error;
        return -1;
    }
    if (!S_ISSOCK(st.st_mode)) {
        Refuse(path, "not a socket");
        errno = EACCES;
        return -1;
    }
    if (!OwnedBy(st)) {
        Refuse(path, "owned by another user (uid %lu)", static_cast<unsigned long>(st.st_uid));
        errno = EACCES;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        const int error = errno;
        // A unit that another host holds refuses connections until it is let go.
        Refuse(path, "cannot connect: %s", std::strerror(error));
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int SelectDirectory(const struct dirent *entry) {
    return std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
}

// Finds the first present interface that opens, in name order, leaves its path in the
// path buffer and returns its control connection; -1 when none opens.
int FindAndOpenInterface() {
    const std::string directory = DriverDirectory();
    struct stat st {};
    if (lstat(directory.c_str(), &st) != 0) {
        const int error = errno;
        Refuse(directory, "%s", std::strerror(error));
        errno = error;
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        Refuse(directory, "not a directory");
        errno = EACCES;
        return -1;
    }
    if (!OwnedBy(st)) {
        Refuse(directory, "owned by another user (uid %lu)", static_cast<unsigned long>(st.st_uid));
        errno = EACCES;
        return -1;
    }
    struct dirent **entries = nullptr;
    const int count = scandir(directory.c_str(), &entries, SelectDirectory, alphasort);
    if (count < 0) {
        const int error = errno;
        Refuse(directory, "cannot be read: %s", std::strerror(error));
        errno = error;
        return -1;
    }
    int control = -1;
    int lastError = ENOENT;
    for (int index = 0; index < count; ++index) {
        const std::string path = directory + "/" + entries[index]->d_name;
        if (lstat(path.c_str(), &st) != 0) {
            Refuse(path, "%s", std::strerror(errno));
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            Refuse(path, "not an interface entry (not a directory)");
            continue;
        }
        if (!OwnedBy(st)) {
            Refuse(path, "owned by another user (uid %lu)", static_cast<unsigned long>(st.st_uid));
            continue;
        }
        if (path.size() >= kPathBufferSize) {
            Refuse(path, "path too long (%zu bytes, at most %zu)", path.size(), kPathBufferSize - 1);
            continue;
        }
        std::snprintf(g_pathBuffer, kPathBufferSize, "%s", path.c_str());
        Debug("Attempting to open %s\n", g_pathBuffer);
        control = ConnectSocket(std::string(g_pathBuffer) + "/" + kControlName);
        if (control >= 0)
            break;
        lastError = errno;
        Debug("FAILED to open %s\n", g_pathBuffer);
    }
    for (int index = 0; index < count; ++index)
        std::free(entries[index]);
    std::free(entries);
    if (control < 0)
        errno = lastError;
    return control;
}

// Opens one of the pipes of the interface that opens first.
int OpenPipe(const char *name) {
    const int probe = FindAndOpenInterface();
    if (probe < 0) {
        Debug("Failed to GetUsbDeviceFileName err - %d\n", errno);
        return -1;
    }
    close(probe); // only the path is wanted
    const std::size_t used = std::strlen(g_pathBuffer);
    if (used + 1 + std::strlen(name) >= kPathBufferSize) {
        Refuse(std::string(g_pathBuffer) + "/" + name, "path too long");
        Debug("Failed to open handle - possibly long filename\n");
        return -1;
    }
    std::snprintf(g_pathBuffer + used, kPathBufferSize - used, "/%s", name);
    Debug("completeDeviceName = (%s)\n", g_pathBuffer);
    const int fd = ConnectSocket(g_pathBuffer);
    if (fd < 0)
        Debug("Failed to open (%s) = %d", g_pathBuffer, errno);
    else
        Debug("Opened successfully.\n\n");
    return fd;
}

// The pipe transfer: moves `length` bytes, counting them in `done` as they go.
uint32_t TransferFor(int fd, int abortFd, bool read, uint8_t *bytes, std::size_t length, std::size_t &done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTransferLimitMs);
    while (done < length) {
        const ssize_t n = read ? recv(fd, bytes + done, length - done, MSG_DONTWAIT)
                               : send(fd, bytes + done, length - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0)
            return VRT4700_ERR_TRANSFER_FAIL; // the unit closed the pipe
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return VRT4700_ERR_TRANSFER_FAIL;
        // The transfer is pending: wait for the pipe, the abort event or the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return VRT4700_ERR_TRANSFER_TIMEOUT;
        pollfd fds[2] = {{fd, static_cast<short>(read ? POLLIN : POLLOUT), 0}, {abortFd, POLLIN, 0}};
        const int ready = poll(fds, abortFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return VRT4700_ERR_TRANSFER_FAIL;
        }
        if (ready == 0)
            return VRT4700_ERR_TRANSFER_TIMEOUT;
        if (abortFd >= 0 && (fds[1].revents & POLLIN))
            return VRT4700_ERR_TRANSFER_CANCEL;
        if (fds[0].revents & POLLNVAL)
            return VRT4700_ERR_TRANSFER_FAIL;
    }
    return 0;
}

} // namespace

bool CopySearchLog(char *text, uint32_t size) {
    std::lock_guard lock(g_openLock);
    // Whole lines that fit, and the terminating NUL.
    std::size_t fits = 0;
    for (std::size_t end = 0; end < g_searchLogLength; ++end)
        if (g_searchLog[end] == '\n' && end + 1 < size)
            fits = end + 1;
    std::memcpy(text, g_searchLog, fits);
    text[fits] = '\0';
    return fits == g_searchLogLength;
}

uint32_t PipeTransfer(int fd, int abortFd, bool read, void *buffer, std::size_t length, std::size_t *moved) {
    std::size_t done = 0;
    const uint32_t code = TransferFor(fd, abortFd, read, static_cast<uint8_t *>(buffer), length, done);
    if (moved)
        *moved = done;
    return code;
}

void ReadDriverVersion(int control) {
    Fd own;
    if (control < 0) {
        std::lock_guard lock(g_openLock);
        BeginSearch();
        own.Reset(FindAndOpenInterface());
        if (!own.Valid())
            return;
        control = own.Get();
    }
    uint8_t request[4];
    PutLe32(request, IOCTL_GET_DRIVER_VERSION);
    uint8_t reply[4] = {};
    if (PipeTransfer(control, -1, false, request, sizeof request) == 0 &&
        PipeTransfer(control, -1, true, reply, sizeof reply) == 0)
        Shared().driverVersion = GetLe32(reply);
}

TransportChannel::~TransportChannel() {
    Close();
}

uint32_t TransportChannel::Open(uint32_t unit) {
    std::lock_guard openLock(g_openLock);
    if (control_.Valid())
        return VRT4700_ERR_IN_USE;
    BeginSearch();
    control_.Reset(FindAndOpenInterface());
    if (!control_.Valid()) {
        Debug("Failed to open (%s) = %d", g_pathBuffer, errno);
        return VRT4700_ERR_NO_DEVICE;
    }
    Debug("DeviceName = (%s)\n", g_pathBuffer);

    if (Shared().driverVersion == 0)
        ReadDriverVersion(control_.Get());

    if (readPipe_.Valid() || writePipe_.Valid()) {
        CloseHandles();
        return VRT4700_ERR_IN_USE;
    }
    readPipe_.Reset(OpenPipe(kReadPipeName));
    writePipe_.Reset(readPipe_.Valid() ? OpenPipe(kWritePipeName) : -1);
    if (!PipesOpen()) {
        CloseHandles();
        return VRT4700_ERR_NO_DEVICE;
    }

    unitByte_ = static_cast<uint8_t>(unit);
    owedCount_ = 0;
    outOfStep_ = false;
    semaphore_.Reset();
    stop_ = false;
    if (!abort_.Create()) {
        CloseHandles();
        return VRT4700_ERR_SYSTEM;
    }
    {
        std::lock_guard lock(queueLock_);
        head_ = nullptr;
        accepting_ = true;
    }
    try {
        worker_ = std::thread(&TransportChannel::Worker, this);
    } catch (...) {
        abort_.Close();
        CloseHandles();
        return VRT4700_ERR_SYSTEM;
    }
    return 0;
}

void TransportChannel::CloseHandles() {
    control_.Reset();
    readPipe_.Reset();
    writePipe_.Reset();
}

uint32_t TransportChannel::Close() {
    if (worker_.joinable()) {
        stop_ = true;
        abort_.Set();
        semaphore_.Release();
        worker_.join();
    }
    abort_.Close();
    semaphore_.Reset();
    uint32_t result = 0;
    if (!control_.Valid())
        result = VRT4700_ERR_INVALID_DEVICENO;
    control_.Reset();
    if (!PipesOpen()) {
        result = VRT4700_ERR_INVALID_DEVICENO;
    } else {
        ReleasePipes();
        readPipe_.Reset();
        writePipe_.Reset();
    }
    return result;
}

void TransportChannel::ReleasePipes() {
    // The ends of both pipes toward the unit close first; the unit answers by closing
    // its ends, and only then is the interface free for the next open. Whatever the unit
    // still sends meanwhile is read and dropped, so that it never stalls on a full pipe.
    shutdown(writePipe_.Get(), SHUT_WR);
    shutdown(readPipe_.Get(), SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTransferLimitMs);
    uint8_t sink[4096];
    for (;;) {
        const ssize_t n = recv(readPipe_.Get(), sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return; // the unit let go
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        pollfd fd{readPipe_.Get(), POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) == 0)
            return;
    }
}

void TransportChannel::Abort() {
    stop_ = true;
    abort_.Set();
    semaphore_.Release();
}

uint32_t TransportChannel::Run(CommandRequest &request) {
    if (!readPipe_.Valid() && !writePipe_.Valid())
        return VRT4700_ERR_INVALID_DEVICENO;
    {
        std::lock_guard lock(queueLock_);
        if (!accepting_)
            return VRT4700_ERR_TRANSFER_CANCEL; // the slot is closing
        if (!semaphore_.Release())
            return VRT4700_ERR_SYSTEM; // 32 requests wait already
        request.next = nullptr;
        CommandRequest **tail = &head_;
        while (*tail)
            tail = &(*tail)->next;
        *tail = &request;
    }
    request.completion.Wait();
    uint32_t result = request.result;
    if (result == 0 && request.errorStatus != 0)
        result = VRT4700_ERR_DEVICE + request.errorStatus * 65536u;
    return result;
}

CommandRequest *TransportChannel::TakeHead() {
    std::lock_guard lock(queueLock_);
    CommandRequest *request = head_;
    if (request)
        head_ = request->next;
    return request;
}

void TransportChannel::Worker() {
    pthread_setname_np(pthread_self(), "vrt4700-cmd");
    // The pause after each command paces the unit; keep the kernel from stretching it.
    prctl(PR_SET_TIMERSLACK, 1UL);
    for (;;) {
        semaphore_.Acquire();
        if (stop_)
            break;
        CommandRequest *request = TakeHead();
        if (!request)
            continue;
        Execute(*request);
        request->completion.Set();
        if (stop_)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Requests still queued would wait for ever: they end as abandoned.
    std::lock_guard lock(queueLock_);
    accepting_ = false;
    while (CommandRequest *request = head_) {
        head_ = request->next;
        request->result = VRT4700_ERR_TRANSFER_CANCEL;
        request->completion.Set();
    }
}

void TransportChannel::Execute(CommandRequest &request) {
    if (outOfStep_)
        DiscardPending();
    uint8_t wrapper[kCommandWrapperSize] = {};
    std::memcpy(wrapper + kCwSignature, kCommandSignature, 4);
    tagCounter_ = (tagCounter_ + 1) & 0xFFFFFFu;
    const uint32_t tag = (uint32_t(uint8_t(~unitByte_)) << 24) | tagCounter_;
    PutLe32(wrapper + kCwTag, tag);
    PutLe32(wrapper + kCwDataLength, request.dataLength);
    wrapper[kCwFlags] = request.direction == 1 ? kFlagDataIn : 0;
    wrapper[kCwBlockLength] = request.blockLength;
    std::memcpy(wrapper + kCwBlock, request.block,
                std::min<std::size_t>(request.blockLength, kMaxBlockLength));
    request.result = 0;

    uint32_t code = PipeTransfer(writePipe_.Get(), abort_.Get(), false, wrapper, sizeof wrapper);
    if (code == 0 && request.dataLength != 0 && !request.data)
        code = VRT4700_ERR_INTERNAL;
    if (code == 0 && request.dataLength != 0 && request.direction != 1)
        code = PipeTransfer(writePipe_.Get(), abort_.Get(), false, request.data, request.dataLength);
    uint8_t status[kStatusWrapperSize] = {};
    if (code == 0)
        code = ReadAnswer(request, tag, status);
    if (code != 0) {
        request.result = code;
        return;
    }
    request.unitWords = GetLe32(status + kSwUnitWords);
    request.unitStatus = GetLe16(status + kSwUnitStatus);
    request.errorStatus = status[kSwErrorStatus];
    request.phase = GetLe16(status + kSwPhase);
}

uint32_t TransportChannel::ReadAnswer(CommandRequest &request, uint32_t tag, uint8_t *status) {
    const bool dataIn = request.direction == 1 && request.dataLength != 0;
    bool answered = false;
    uint32_t code = SettleOwed(request, tag, status, answered);
    if (code == VRT4700_ERR_TRANSFER_TIMEOUT)
        Owe(tag, dataIn ? request.dataLength : 0, status, 0);
    if (code != 0 || answered)
        return code;

    std::size_t dataHave = 0, statusHave = 0;
    if (dataIn)
        code = PipeTransfer(readPipe_.Get(), abort_.Get(), true, request.data, request.dataLength, &dataHave);
    if (code == 0)
        code = PipeTransfer(readPipe_.Get(), abort_.Get(), true, status, kStatusWrapperSize, &statusHave);
    if (code == VRT4700_ERR_TRANSFER_TIMEOUT)
        Owe(tag, dataIn ? request.dataLength - static_cast<uint32_t>(dataHave) : 0, status, statusHave);
    if (code != 0)
        return code;
    // A wrong signature or tag fails the command. The status wrapper may also have been
    // one that nothing here waited for any more; whatever follows it is dropped before
    // the next command.
    if (std::memcmp(status + kSwSignature, kStatusSignature, 4) != 0 || GetLe32(status + kSwTag) != tag) {
        outOfStep_ = true;
        return VRT4700_ERR_TRANSFER_FAIL;
    }
    return 0;
}

uint32_t TransportChannel::SettleOwed(const CommandRequest &request, uint32_t tag, uint8_t *status,
                                      bool &answered) {
    answered = false;
    uint8_t sink[4096];
    while (owedCount_ > 0) {
        OwedAnswer &owed = owed_[0];
        // The rest of a data stage cut short by the time limit: raw words, dropped.
        while (owed.dataLeft > 0) {
            std::size_t got = 0;
            const uint32_t code = PipeTransfer(readPipe_.Get(), abort_.Get(), true, sink,
                                               std::min<std::size_t>(owed.dataLeft, sizeof sink), &got);
            owed.dataLeft -= static_cast<uint32_t>(got);
            if (code != 0)
                return code;
        }
        std::size_t got = 0;
        const uint32_t code = PipeTransfer(readPipe_.Get(), abort_.Get(), true, owed.status + owed.statusHave,
                                           kStatusWrapperSize - owed.statusHave, &got);
        owed.statusHave = static_cast<uint8_t>(owed.statusHave + got);
        if (code != 0)
            return code;
        const bool wrapper = std::memcmp(owed.status + kSwSignature, kStatusSignature, 4) == 0;
        const uint32_t owner = GetLe32(owed.status + kSwTag);
        if (wrapper && owner == owed.tag) {
            std::memmove(owed_, owed_ + 1, (owedCount_ - 1) * sizeof owed_[0]);
            --owedCount_;
            continue;
        }
        // The unit never answered the abandoned commands and answered this one instead,
        // which can be told only when no data stage comes ahead of its status wrapper.
        const bool dataIn = request.direction == 1 && request.dataLength != 0;
        if (wrapper && owner == tag && !dataIn) {
            std::memcpy(status, owed.status, kStatusWrapperSize);
            owedCount_ = 0;
            answered = true;
            return 0;
        }
        owedCount_ = 0;
        outOfStep_ = true;
        return VRT4700_ERR_TRANSFER_FAIL;
    }
    return 0;
}

void TransportChannel::Owe(uint32_t tag, uint32_t dataLeft, const uint8_t *status, std::size_t statusHave) {
    if (owedCount_ == kMaxOwed) {
        owedCount_ = 0;
        outOfStep_ = true;
        return;
    }
    OwedAnswer &owed = owed_[owedCount_++];
    owed.tag = tag;
    owed.dataLeft = dataLeft;
    owed.statusHave = static_cast<uint8_t>(statusHave);
    std::memcpy(owed.status, status, statusHave);
}

void TransportChannel::DiscardPending() {
    uint8_t sink[4096];
    for (;;) {
        const ssize_t n = recv(readPipe_.Get(), sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        break;
    }
    owedCount_ = 0;
    outOfStep_ = false;
}

} // namespace vrt4700
