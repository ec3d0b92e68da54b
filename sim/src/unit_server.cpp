#include "unit_server.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace vrt4700::sim {

using namespace vrt4700::proto;

namespace {

constexpr int kBacklog = 16;
// One chunk is 16384 words of 4 bytes, so 65536 bytes, which is what the constructor reserves in
// out_.
constexpr std::size_t kStreamChunkWords = 16384;
constexpr std::size_t kInputBuffer = 64 * 1024;

enum Which { kControl = 0, kPipe0 = 1, kPipe1 = 2 };

std::string SocketPath(const std::string &folder, Which which) {
    static const char *const names[] = {kControlName, kReadPipeName, kWritePipeName};
    return folder + "/" + names[which];
}

// Returns a listening descriptor, or -1 with the reason in error. The unlink is needed because
// bind fails on an existing socket file, so the caller must first know that nobody serves this
// path. The socket does not block, which lets AcceptOn drain its queue until accept reports
// EAGAIN.
int MakeListener(const std::string &path, std::string &error) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero: with a 108-byte sun_path, 107 characters
    // fit and 108 do not.
    if (path.size() >= sizeof(addr.sun_path)) {
        error = "socket path too long: " + path;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "socket: " + std::string(std::strerror(errno));
        return -1;
    }
    // The mode is set before listen, so no connection can succeed while the file still has its
    // default permissions.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
        // The message is built before close, which may change errno.
        error = path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether something listens on the socket at `path` (a leftover socket file does not).
bool AnswersConnect(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // This socket blocks, unlike the listeners, so a full queue makes connect wait instead of
    // failing as if nobody listened.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return answered;
}

// Negative means no descriptor, and closing resets to it, so a second call on the same variable
// does nothing.
void CloseFd(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

UnitServer::UnitServer(int index, std::string path, const UnitOptions &options, UnitModel::Clock clock,
                       std::function<void(int, const ModeFields &)> onMode)
    : index_(index), path_(std::move(path)), model_(options, std::move(clock)), onMode_(std::move(onMode)) {
    inBuf_.resize(kInputBuffer);
    words_.resize(kStreamChunkWords);
    out_.reserve(kStreamChunkWords * 4);
}

UnitServer::~UnitServer() {
    Stop();
}

// On failure, whatever was already made stays until Stop, which the destructor also calls. An
// existing folder is accepted but not marked as created, so Stop leaves it in place.
bool UnitServer::Start(std::string &error) {
    if (::mkdir(path_.c_str(), 0700) == 0) {
        createdFolder_ = true;
    } else {
        struct stat st {};
        if (errno != EEXIST || ::stat(path_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = path_ + ": " + std::strerror(errno);
            return false;
        }
    }
    // This has to precede MakeListener, which would unlink the socket file of a process still
    // serving it.
    if (AnswersConnect(SocketPath(path_, kControl))) {
        error = path_ + ": served by another process";
        return false;
    }
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        error = "eventfd: " + std::string(std::strerror(errno));
        return false;
    }
    // Set before the first socket is made, so Stop also removes an incomplete set.
    madeSockets_ = true;
    listenControl_ = MakeListener(SocketPath(path_, kControl), error);
    if (listenControl_ >= 0)
        listenPipe0_ = MakeListener(SocketPath(path_, kPipe0), error);
    if (listenPipe0_ >= 0)
        listenPipe1_ = MakeListener(SocketPath(path_, kPipe1), error);
    // Checking the last one is enough: each listener is tried only after the one before succeeded,
    // and otherwise stays -1.
    if (listenPipe1_ < 0)
        return false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

// The thread is joined before anything is closed, because it owns the connections and listeners. A
// second call finds descriptors at -1 and flags cleared and does nothing more. It must not run on
// the serving thread, for example from onMode, since a thread cannot join itself.
void UnitServer::Stop() {
    stop_ = true;
    Wake();
    if (thread_.joinable())
        thread_.join();
    {
        // Taking the mutex closes the gap between a waiter testing stop_ and going to sleep;
        // without it this notification could be missed.
        std::lock_guard lock(syncMu_);
        syncCv_.notify_all();
    }
    CloseFd(listenControl_);
    CloseFd(listenPipe0_);
    CloseFd(listenPipe1_);
    for (ControlConn &c : controls_)
        CloseFd(c.fd);
    controls_.clear();
    CloseFd(pipe0_);
    CloseFd(pipe1_);
    held_ = false;
    CloseFd(wakeFd_);
    // After a Start that gave up because another process serves the folder, this flag is still
    // false and that process keeps its files.
    if (madeSockets_)
        for (Which w : {kControl, kPipe0, kPipe1})
            ::unlink(SocketPath(path_, w).c_str());
    madeSockets_ = false;
    // rmdir removes only an empty folder, so it comes after the unlinks.
    if (createdFolder_) {
        ::rmdir(path_.c_str());
        createdFolder_ = false;
    }
}

// Wakes add up in the eventfd counter, so several before the next poll are consumed by one read.
// The result can be ignored: a write is refused only when the counter is nearly full, and then the
// descriptor is readable anyway.
void UnitServer::Wake() {
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof(one));
    }
}

// The flag is set before the wake, so the thread finds it when poll returns.
void UnitServer::SendLateReply() {
    sendLate_ = true;
    Wake();
}

// The plan must be changed in the model before this call. Each call takes a number, and the loop
// publishes the highest number it has served: with 2 applied, request 3 waits until syncApplied_
// reaches 3. The wait ends after five seconds at the latest. On the serving thread it returns at
// once, as it would otherwise wait for itself.
void UnitServer::ApplyFaultPlan() {
    if (!thread_.joinable() || std::this_thread::get_id() == thread_.get_id())
        return;
    std::unique_lock lock(syncMu_);
    const uint64_t wanted = ++syncRequested_;
    Wake();
    syncCv_.wait_for(lock, std::chrono::seconds(5), [&] { return syncApplied_ >= wanted || stop_; });
}

// Accepts until the queue is empty. The first connection to a pipe takes it and later ones are
// closed; held_ becomes true only when both pipes are taken, so one pipe alone does not hold the
// unit.
void UnitServer::AcceptOn(int listener, int which) {
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (which == kControl) {
            ControlConn c;
            c.fd = fd;
            controls_.push_back(std::move(c));
        } else {
            int &pipe = which == kPipe0 ? pipe0_ : pipe1_;
            if (pipe >= 0)
                ::close(fd); // that pipe is taken
            else
                pipe = fd;
        }
    }
    held_ = pipe0_ >= 0 && pipe1_ >= 0;
}

// Brings the three listeners in line with the current state and can be called at any time on the
// serving thread. Closing leaves the socket file behind, so a connect is refused rather than
// finding no file. A listener that cannot be remade stays at -1, and Loop tries again.
void UnitServer::SyncListeners() {
    const bool want = !stop_ && !model_.RefusingOpen() && !(pipe0_ >= 0 && pipe1_ >= 0);
    int *fds[] = {&listenControl_, &listenPipe0_, &listenPipe1_};
    for (int w = kControl; w <= kPipe1; ++w) {
        int &fd = *fds[w];
        if (want && fd < 0) {
            std::string error;
            fd = MakeListener(SocketPath(path_, static_cast<Which>(w)), error);
        } else if (!want && fd >= 0) {
            // Whoever got into the queue before the unit closed came while it was open:
            // a control connection is kept, a pipe taken if free.
            AcceptOn(fd, w);
            CloseFd(fd);
        }
    }
}

// Requests are 4-byte codes that may arrive split or joined: of 6 bytes, the first 4 form a
// request and 2 wait in c.in for the next call. An unknown code gets no answer. A closed
// connection is only marked with -1 here, because Loop is still walking controls_ by index.
void UnitServer::ServeControl(ControlConn &c, short revents) {
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        uint8_t buf[256];
        const ssize_t n = ::recv(c.fd, buf, sizeof(buf), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            CloseFd(c.fd);
            return;
        }
        // When recv had nothing to give, n is -1 and the loop body does not run.
        for (ssize_t i = 0; i < n; ++i) {
            c.in[c.inLen++] = buf[i];
            if (c.inLen == 4) {
                c.inLen = 0;
                if (GetLe32(c.in) == IOCTL_GET_DRIVER_VERSION) {
                    uint8_t v[4];
                    PutLe32(v, model_.DriverVersion());
                    c.out.insert(c.out.end(), v, v + 4);
                }
            }
        }
    }
    while (c.outPos < c.out.size()) {
        const ssize_t n =
            ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                CloseFd(c.fd);
            // The unsent rest stays behind outPos, which makes Loop ask for POLLOUT on this
            // connection.
            return;
        }
        c.outPos += static_cast<std::size_t>(n);
    }
    c.out.clear();
    c.outPos = 0;
}

void UnitServer::ReleasePipes() {
    inPos_ = inLen_ = 0;
    wrapperLen_ = 0;
    inDataPhase_ = false;
    dataOutLeft_ = 0;
    frame_ = CommandFrame{};
    out_.clear();
    outPos_ = 0;
    zeroLeft_ = 0;
    streamLeft_ = 0;
    statusPending_ = false;
    late_ = false;
    heldBack_ = false;
    sendLate_ = false;
    model_.ReleasedByHost();
    // The unit is reset and listens again before the holder sees its pipes close, so a
    // host that waits for that finds the unit free and opens it again at once.
    int pipe0 = std::exchange(pipe0_, -1);
    int pipe1 = std::exchange(pipe1_, -1);
    held_ = false;
    SyncListeners();
    CloseFd(pipe0);
    CloseFd(pipe1);
}

bool UnitServer::OutputBusy() const {
    return outPos_ < out_.size() || zeroLeft_ > 0 || streamLeft_ > 0 || statusPending_;
}

// Loop leaves out POLLOUT in this state; a writable pipe would otherwise make poll return over and
// over with nothing to send.
bool UnitServer::OutputStalled() const {
    return late_ && answerSent_ >= lateFrom_ && OutputBusy();
}

void UnitServer::FlushOutput() {
    while (pipe0_ >= 0) {
        if (outPos_ == out_.size()) {
            out_.clear();
            outPos_ = 0;
            if (zeroLeft_ > 0) {
                const std::size_t m =
                    static_cast<std::size_t>(std::min<uint64_t>(zeroLeft_, kStreamChunkWords * 4));
                out_.assign(m, 0);
                zeroLeft_ -= m;
            } else if (streamLeft_ > 0) {
                const std::size_t m =
                    static_cast<std::size_t>(std::min<uint64_t>(streamLeft_, kStreamChunkWords));
                model_.TakeWords(words_.data(), m);
                streamLeft_ -= m;
                out_.resize(m * 4);
                static_assert(std::endian::native == std::endian::little, "sample words go out as they lie");
                std::memcpy(out_.data(), words_.data(), m * 4);
            } else if (statusPending_) {
                const auto status = model_.StatusWrapper(statusTag_, statusReply_);
                out_.assign(status.begin(), status.end());
                statusPending_ = false;
            } else {
                late_ = false;
                return;
            }
        }
        std::size_t length = out_.size() - outPos_;
        if (late_) {
            if (answerSent_ >= lateFrom_) {
                if (!sendLate_.exchange(false)) {
                    heldBack_ = true;
                    return;
                }
                late_ = false;
                heldBack_ = false;
            } else {
                length = static_cast<std::size_t>(std::min<uint64_t>(length, lateFrom_ - answerSent_));
            }
        }
        const ssize_t n = ::send(pipe0_, out_.data() + outPos_, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                ReleasePipes();
            return;
        }
        outPos_ += static_cast<std::size_t>(n);
        answerSent_ += static_cast<uint64_t>(n);
    }
}

void UnitServer::HandleFrame() {
    Reply r = model_.Execute(frame_);
    if (r.acceptedMode && onMode_)
        onMode_(index_, *r.acceptedMode);
    if (r.kind == Reply::Kind::Hold)
        return; // never answered; the host gives up on it
    if (r.kind == Reply::Kind::Drop) {
        ReleasePipes();
        return;
    }
    out_.assign(r.data.begin(), r.data.end());
    outPos_ = 0;
    zeroLeft_ = r.zeroBytes;
    streamLeft_ = r.streamWords;
    statusPending_ = true;
    statusTag_ = frame_.tag;
    late_ = r.late;
    lateFrom_ = r.lateFrom;
    answerSent_ = 0;
    r.data.clear();
    statusReply_ = std::move(r);
    FlushOutput();
}

// Returns true after one complete command and false when the buffer ran out first. Partial
// wrappers and data phases carry over to the next call. HandleFrame may release the pipes and
// reset these members, so both paths return right after it.
bool UnitServer::ConsumeInput() {
    while (inPos_ < inLen_) {
        if (!inDataPhase_) {
            const std::size_t take = std::min(kCommandWrapperSize - wrapperLen_, inLen_ - inPos_);
            std::memcpy(wrapper_ + wrapperLen_, inBuf_.data() + inPos_, take);
            wrapperLen_ += take;
            inPos_ += take;
            if (wrapperLen_ < kCommandWrapperSize)
                return false;
            wrapperLen_ = 0;
            frame_ = ParseCommandWrapper(wrapper_);
            if (HasDataOut(frame_)) {
                inDataPhase_ = true;
                dataOutLeft_ = frame_.dataLength;
                continue;
            }
            HandleFrame();
            return true;
        }
        const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(dataOutLeft_, inLen_ - inPos_));
        // Data beyond the limit is counted but not kept: with 60 KiB stored and 10 KiB arriving, 4
        // KiB are added and all 10 are taken off dataOutLeft_. The inner min keeps the subtraction
        // from wrapping.
        const std::size_t keep = std::min(take, kMaxDataOut - std::min(kMaxDataOut, frame_.dataOut.size()));
        frame_.dataOut.insert(frame_.dataOut.end(), inBuf_.begin() + inPos_, inBuf_.begin() + inPos_ + keep);
        inPos_ += take;
        dataOutLeft_ -= take;
        if (dataOutLeft_ == 0) {
            inDataPhase_ = false;
            HandleFrame();
            return true;
        }
    }
    return false;
}

// The condition is tested anew after each command, which may have started an answer or released
// the pipes. Commands that arrived behind it stay in inBuf_ or in the socket.
void UnitServer::PumpInput() {
    while (pipe1_ >= 0 && !OutputBusy()) {
        if (inPos_ == inLen_) {
            const ssize_t n = ::recv(pipe1_, inBuf_.data(), inBuf_.size(), 0);
            if (n == 0) {
                ReleasePipes();
                return;
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    ReleasePipes();
                return;
            }
            inPos_ = 0;
            inLen_ = static_cast<std::size_t>(n);
        }
        ConsumeInput();
    }
}

void UnitServer::Loop() {
    std::vector<pollfd> fds;
    while (!stop_) {
        {
            std::lock_guard lock(syncMu_);
            // Reading the number and updating the listeners under one lock ensures that a
            // published number covers the plan set before that request.
            const uint64_t requested = syncRequested_;
            SyncListeners();
            syncApplied_ = requested;
        }
        syncCv_.notify_all();
        fds.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        const int listeners[] = {listenControl_, listenPipe0_, listenPipe1_};
        int listenAt[3] = {-1, -1, -1};
        bool missing = false;
        for (int w = 0; w < 3; ++w) {
            if (listeners[w] >= 0) {
                listenAt[w] = static_cast<int>(fds.size());
                fds.push_back({listeners[w], POLLIN, 0});
            } else if (!model_.RefusingOpen() && !held_) {
                missing = true; // could not be made again; try once more shortly
            }
        }
        const std::size_t firstControl = fds.size();
        // Counted before AcceptOn can add connections, which have no entry in fds yet.
        const std::size_t controls = controls_.size();
        for (const ControlConn &c : controls_)
            fds.push_back({c.fd, static_cast<short>(POLLIN | (c.outPos < c.out.size() ? POLLOUT : 0)), 0});
        int pipe0At = -1, pipe1At = -1;
        if (pipe0_ >= 0) {
            pipe0At = static_cast<int>(fds.size());
            const bool sending = OutputBusy() && !OutputStalled();
            fds.push_back({pipe0_, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0});
        }
        if (pipe1_ >= 0) {
            pipe1At = static_cast<int>(fds.size());
            // With no events requested, poll still reports POLLHUP and POLLERR, so a vanished host
            // is noticed during an answer.
            const bool wantInput = !OutputBusy() && inPos_ == inLen_;
            fds.push_back({pipe1_, static_cast<short>(wantInput ? POLLIN : 0), 0});
        }
        if (::poll(fds.data(), fds.size(), missing ? 100 : -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents) {
            uint64_t v;
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &v, sizeof(v));
        }
        if (stop_)
            break;
        if (OutputStalled() && sendLate_)
            FlushOutput();

        for (int w = 0; w < 3; ++w)
            if (listenAt[w] >= 0 && (fds[listenAt[w]].revents & POLLIN))
                AcceptOn(listeners[w], w); // refusing means closing the listener, see SyncListeners
        SyncListeners(); // a host that now holds both pipes closes the unit to others at once

        for (std::size_t i = 0; i < controls; ++i) {
            const short re = fds[firstControl + i].revents;
            if (re && controls_[i].fd >= 0)
                ServeControl(controls_[i], re);
        }
        std::erase_if(controls_, [](const ControlConn &c) { return c.fd < 0; });

        // Earlier steps may have released or replaced the pipe, so the polled descriptor must
        // still be the current one.
        if (pipe0At >= 0 && pipe0_ == fds[pipe0At].fd) {
            const short re = fds[pipe0At].revents;
            if (re & (POLLIN | POLLHUP | POLLERR)) {
                // The host never sends on this pipe; what comes is dropped, and its end
                // means the host has let go.
                uint8_t sink[512];
                const ssize_t n = ::recv(pipe0_, sink, sizeof(sink), 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    ReleasePipes();
            }
            if (pipe0_ >= 0 && (re & POLLOUT))
                FlushOutput();
        }
        if (pipe1At >= 0 && pipe1_ >= 0 && pipe1_ == fds[pipe1At].fd && fds[pipe1At].revents) {
            if (!OutputBusy() || (fds[pipe1At].revents & (POLLHUP | POLLERR))) {
                if (OutputBusy()) {
                    // The host is gone while an answer was still going out.
                    ReleasePipes();
                } else {
                    PumpInput();
                }
            }
        }
        // Commands left in inBuf_ raise no poll event, so once an answer is finished they must be
        // picked up here or they would wait indefinitely.
        if (pipe1_ >= 0 && !OutputBusy() && inPos_ < inLen_)
            PumpInput();
    }
}

} // namespace vrt4700::sim
