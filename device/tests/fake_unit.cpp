/*
 * Plays one unit's driver interface over three Unix stream sockets, with a single background
 * thread doing the socket work. The constructor creates the sockets and starts Serve, which
 * accepts connections, answers version requests and hands each command on the pipes to
 * ServeCommand. That reads the wrapper and any outgoing data, asks the script for a reply, then
 * sends data and status back. Test threads share only the command list with it, under lock_.
 */
#include "fake_unit.h"

#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vrt4700::test {
namespace {

using namespace proto;

// Returns a listening socket, or -1 when bind or listen fails. A socket file left at the path
// would make bind fail, so it is unlinked first.
int Listen(const std::string &path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Blocking full-length I/O that gives up when `stop` becomes readable.
bool Transfer(int fd, int stop, bool read, void *buffer, std::size_t length) {
    auto *bytes = static_cast<uint8_t *>(buffer);
    std::size_t done = 0;
    while (done < length) {
        pollfd fds[2] = {{fd, short(read ? POLLIN : POLLOUT), 0}, {stop, POLLIN, 0}};
        // The stop descriptor is checked first, so a stop wins even when the peer is ready too.
        if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process.
        const ssize_t n = read ? recv(fd, bytes + done, length - done, 0)
                               : send(fd, bytes + done, length - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

FakeUnit::FakeUnit(const std::string &interfacePath, Script script, uint32_t driverVersion)
    : path_(interfacePath), script_(std::move(script)), driverVersion_(driverVersion) {
    mkdir(path_.c_str(), 0700);
    listeners_[0] = Listen(path_ + "/" + kControlName);
    listeners_[1] = Listen(path_ + "/" + kReadPipeName);
    listeners_[2] = Listen(path_ + "/" + kWritePipeName);
    stop_ = eventfd(0, EFD_CLOEXEC);
    // Started last, because Serve reads the listeners and stop_ without a lock.
    thread_ = std::thread(&FakeUnit::Serve, this);
}

FakeUnit::~FakeUnit() {
    const uint64_t one = 1;
    // Serve and Transfer poll stop_ but never read it, so this one write keeps it readable for
    // each later wait.
    [[maybe_unused]] ssize_t n = write(stop_, &one, sizeof one);
    thread_.join();
    for (int fd : listeners_)
        close(fd);
    close(stop_);
    unlink((path_ + "/" + kControlName).c_str());
    unlink((path_ + "/" + kReadPipeName).c_str());
    unlink((path_ + "/" + kWritePipeName).c_str());
    // rmdir removes only an empty directory, so the socket files have to go first.
    rmdir(path_.c_str());
}

std::vector<FakeCommand> FakeUnit::Commands() const {
    std::lock_guard lock(lock_);
    return commands_;
}

void FakeUnit::ClearCommands() {
    std::lock_guard lock(lock_);
    commands_.clear();
}

void FakeUnit::Serve() {
    std::vector<int> controls;
    int in = -1, out = -1; // PIPE01 (host writes) and PIPE00 (host reads)
    for (;;) {
        std::vector<pollfd> fds = {{stop_, POLLIN, 0},
                                   {listeners_[0], POLLIN, 0},
                                   {listeners_[1], POLLIN, 0},
                                   {listeners_[2], POLLIN, 0}};
        // Taken before the accepts below, so it matches the poll list: a pipe accepted in this
        // round is first polled in the next.
        const bool serving = in >= 0 && out >= 0;
        if (serving)
            fds.push_back({in, POLLIN, 0});
        for (int c : controls)
            fds.push_back({c, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0 || (fds[0].revents & POLLIN))
            break;
        if (fds[1].revents & POLLIN)
            controls.push_back(accept4(listeners_[0], nullptr, nullptr, SOCK_CLOEXEC));
        if (fds[2].revents & POLLIN) {
            const int fd = accept4(listeners_[1], nullptr, nullptr, SOCK_CLOEXEC);
            if (out >= 0)
                close(out);
            out = fd;
        }
        if (fds[3].revents & POLLIN) {
            const int fd = accept4(listeners_[2], nullptr, nullptr, SOCK_CLOEXEC);
            if (in >= 0)
                close(in);
            in = fd;
        }
        // Entries 0 to 3 are stop_ and the listeners; control connections start at 4, or at 5 when
        // the pipe entry is present.
        std::size_t next = 4;
        if (serving) {
            if (fds[next].revents & (POLLIN | POLLHUP) && !ServeCommand(in, out)) {
                // Both pipes go together, so the host must reconnect both before another command
                // is served.
                close(in);
                close(out);
                in = out = -1;
            }
            ++next;
        }
        // Bounded by the poll list, not by controls, which may have just gained a connection that
        // has no entry here.
        for (std::size_t i = next; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            uint8_t code[4];
            if (recv(fds[i].fd, code, 4, MSG_WAITALL) != 4) {
                close(fds[i].fd);
                std::erase(controls, fds[i].fd);
                continue;
            }
            uint8_t version[4];
            PutLe32(version, driverVersion_);
            if (GetLe32(code) == IOCTL_GET_DRIVER_VERSION)
                send(fds[i].fd, version, 4, MSG_NOSIGNAL);
        }
    }
    for (int c : controls)
        close(c);
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
}

// False makes Serve drop both pipes.
bool FakeUnit::ServeCommand(int in, int out) {
    uint8_t wrapper[kCommandWrapperSize];
    if (!Transfer(in, stop_, true, wrapper, sizeof wrapper))
        return false;
    FakeCommand command;
    command.tag = GetLe32(wrapper + kCwTag);
    command.dataLength = GetLe32(wrapper + kCwDataLength);
    command.fromUnit = wrapper[kCwFlags] & kFlagDataIn;
    command.block.assign(wrapper + kCwBlock, wrapper + kCwBlock + wrapper[kCwBlockLength]);
    if (!command.fromUnit && command.dataLength) {
        command.dataIn.resize(command.dataLength);
        if (!Transfer(in, stop_, true, command.dataIn.data(), command.dataLength))
            return false;
    }
    // Runs on the serving thread without lock_ held, so a script may call Commands(); the current
    // command is not listed yet.
    FakeReply reply = script_(command);
    {
        std::lock_guard lock(lock_);
        // Recorded before any answer goes out, so a host that has its reply finds the command in
        // Commands().
        commands_.push_back(command);
    }
    if (reply.silent) {
        // Hold the host until it gives up or the fake ends.
        pollfd fds[2] = {{in, POLLIN, 0}, {stop_, POLLIN, 0}};
        poll(fds, 2, -1);
        return false;
    }
    if (command.fromUnit && command.dataLength) {
        // Also cuts a longer reply: with 10 bytes asked, 4 scripted bytes gain six of 0xFF and 12
        // lose two.
        reply.data.resize(command.dataLength, 0xFF);
        if (!Transfer(out, stop_, false, reply.data.data(), command.dataLength))
            return false;
    }
    uint8_t status[kStatusWrapperSize] = {};
    std::memcpy(status, reply.wrongSignature ? "VRTX" : "VRTS", 4);
    // Flipping the lowest bit always gives a different tag, such as 7 for 6.
    PutLe32(status + kSwTag, reply.wrongTag ? command.tag ^ 1 : command.tag);
    PutLe32(status + kSwUnitWords, reply.unitWords);
    PutLe16(status + kSwUnitStatus, reply.unitStatus);
    status[kSwErrorStatus] = reply.errorStatus;
    PutLe16(status + kSwPhase, reply.phase);
    return Transfer(out, stop_, false, status, sizeof status);
}

} // namespace vrt4700::test
