// One interface entry of the driver interface directory: the folder with the sockets
// "control", "PIPE00" and "PIPE01", served by one thread that blocks in poll().
//
// The control socket answers the driver-version request. A host that connects to both
// pipes holds the unit: from then on the unit's listening sockets are closed, so that a
// connect to any of them fails, until either pipe connection of the holder ends (closes
// or shuts down its side). The unit then listens again before it closes its own ends of
// the pipes, so a host that waits for them to close can open the unit again at once. A
// second connection to a pipe that is held is closed at once.
#pragma once

#include "unit_model.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vrt4700::sim {

class UnitServer {
public:
    UnitServer(int index, std::string path, const UnitOptions &options, UnitModel::Clock clock,
               std::function<void(int, const ModeFields &)> onMode);
    ~UnitServer();
    UnitServer(const UnitServer &) = delete;
    UnitServer &operator=(const UnitServer &) = delete;

    // Creates the folder and the sockets and starts the thread.
    bool Start(std::string &error);
    // Ends the thread, closes every connection and removes the sockets and the folder.
    void Stop();

    const std::string &Path() const { return path_; }
    UnitModel &Model() { return model_; }
    bool PipesHeld() const { return held_.load(); }
    void Wake();
    // Lets go of an answer that a LateReply fault holds back.
    void SendLateReply();
    bool ReplyHeldBack() const { return heldBack_.load(); }
    // Makes the thread look at the fault plan again and waits until it has opened or
    // closed its listening sockets accordingly.
    void ApplyFaultPlan();

private:
    struct ControlConn {
        int fd = -1;
        uint8_t in[4] = {};
        std::size_t inLen = 0;
        std::vector<uint8_t> out;
        std::size_t outPos = 0;
    };

    void Loop();
    void SyncListeners();
    void AcceptOn(int listener, int which);
    void ServeControl(ControlConn &c, short revents);
    void ReleasePipes();
    void PumpInput();
    bool ConsumeInput();
    void HandleFrame();
    bool OutputBusy() const;
    bool OutputStalled() const; // a LateReply fault holds the rest of the answer back
    void FlushOutput();

    const int index_;
    const std::string path_;
    UnitModel model_;
    std::function<void(int, const ModeFields &)> onMode_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> held_{false};
    std::atomic<bool> heldBack_{false}; // an answer waits for SendLateReply
    std::atomic<bool> sendLate_{false}; // SendLateReply was called
    std::mutex syncMu_;
    std::condition_variable syncCv_;
    uint64_t syncRequested_ = 0, syncApplied_ = 0;
    int wakeFd_ = -1;
    bool createdFolder_ = false;
    bool madeSockets_ = false; // only then are the socket files this unit's to remove

    // Owned by the thread once it runs.
    int listenControl_ = -1, listenPipe0_ = -1, listenPipe1_ = -1;
    std::vector<ControlConn> controls_;
    int pipe0_ = -1, pipe1_ = -1;

    // Command input from PIPE01.
    std::vector<uint8_t> inBuf_;
    std::size_t inPos_ = 0, inLen_ = 0;
    uint8_t wrapper_[proto::kCommandWrapperSize] = {};
    std::size_t wrapperLen_ = 0;
    CommandFrame frame_;
    uint64_t dataOutLeft_ = 0;
    bool inDataPhase_ = false;

    // Answer output to PIPE00.
    std::vector<uint8_t> out_;
    std::size_t outPos_ = 0;
    uint64_t zeroLeft_ = 0; // zero bytes of the data phase still to send, ahead of any stream
    uint64_t streamLeft_ = 0;
    std::vector<uint32_t> words_;
    bool statusPending_ = false;
    uint32_t statusTag_ = 0;
    Reply statusReply_;
    // LateReply: the answer under way stops once `answerSent_` reaches `lateFrom_`.
    bool late_ = false;
    uint64_t lateFrom_ = 0;
    uint64_t answerSent_ = 0;
};

} // namespace vrt4700::sim
