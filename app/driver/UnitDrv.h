// TFormDrv: the driver façade. It owns the opened unit: every call into the device
// library goes through one of its methods; it holds the unit's state and the mode
// record the settings are written into, receives the library's notifications on the
// GUI thread, fetches and merges records, and turns error codes into texts.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace lumetrace {

class RunControl;

inline constexpr uint32_t kMessageBase = 0x464;
inline constexpr uint32_t kMsgDataReady = kMessageBase + 1;  // 0x465
inline constexpr uint32_t kMsgAcqFailure = kMessageBase + 2; // 0x466

class TFormDrv : public QObject {
    Q_OBJECT
public:
    explicit TFormDrv(QObject *parent = nullptr);
    ~TFormDrv() override;

    // The main window's acquisition side, which the record handler works with.
    void SetRunControl(RunControl *runControl) { run_ = runControl; }

    // Device calls: true when the library call succeeded.
    bool Initialize(); // loads the device library; sets the initial state on success
    bool Unload();
    bool ReadVersions();
    bool OpenUnit();
    bool CloseUnit();
    bool ReadDevInfo();
    bool ReadMemSize();
    bool SendMode();
    bool StartUnit();
    bool StopUnit();
    bool ReadStatus();
    bool ReadData(uint32_t *raw); // BufferedCount words into raw
    bool ReadEquPhase();

    // The text for the unit's last error.
    QString ErrorText() const;

    // Mode record setters, called in field order before SendMode.
    void SetVoltDiv(uint32_t ch1, uint32_t ch2);
    void SetPositions(int ch1Position, int ch2Position);
    void SetCouplings(uint32_t ch1, uint32_t ch2);
    void SetMemory(uint32_t sizeCode, uint32_t intervalNs);
    void SetBandwidths(uint32_t ch1, uint32_t ch2);
    void SetEquMode(bool on);
    void SetRollMode(bool on);
    void SetTrigMode(uint32_t mode);
    void SetTrigSource(uint32_t source);
    void SetTrigCoupling(uint32_t coupling);
    void SetTrigSlope(uint32_t slope);
    void SetTrigLevel(int level);
    void SetTrigPosition(uint32_t position);
    void SetTrigDelay(bool on, uint32_t count);
    void SetPulse(bool on, uint32_t condition, uint32_t widthNs);

    // The two notifications, as the message loop delivers them.
    void WMDataReady(uint32_t wParam, uint32_t lParam);
    void WMAcqFailure(uint32_t wParam, uint32_t lParam);

    // State.
    uint16_t DeviceNo = 0xFFFF;
    uint32_t DriverVersion = 0xFFFFFFFF;
    uint32_t LibraryVersion = 0xFFFFFFFF;
    uint32_t MemoryType = 0xFFFFFFFF;
    uint32_t StartArg = 0;
    int32_t UnitStatus = 0;
    uint32_t BufferedCount = 0;
    uint32_t UnitFifoCount = 0;
    uint32_t EquPhase = 0;
    std::array<uint8_t, 26> DevInfo{};
    std::array<uint32_t, 21> ModeRecord{};

private:
    void OnNotification();

    RunControl *run_ = nullptr;
    int notifyRead_ = -1;  // the window handle's receiving end
    int notifyWrite_ = -1; // the window handle given to the library
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace lumetrace
