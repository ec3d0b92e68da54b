// TFormDrv: the driver façade. It owns the opened unit: every call into the device
// library goes through one of its methods; it holds the unit's state and the mode
// record last sent, receives the library's notifications on the GUI thread and passes
// them on, reads a buffered record into the caller's raw buffer, and turns error codes
// into texts. What happens to a record is run control's business: the façade knows
// nothing of it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "vrt4700.h"

#include <array>
#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace lumetrace {

inline constexpr uint32_t kMessageBase = 0x464;
inline constexpr uint32_t kMsgDataReady = kMessageBase + 1;  // 0x465
inline constexpr uint32_t kMsgAcqFailure = kMessageBase + 2; // 0x466

using ModeRecordWords = std::array<uint32_t, VRT4700_MODE_FIELDS>;

// What a data-ready notification found in the library.
enum class FetchResult {
    Taken,        // the unit was stopped and the whole record read into the raw buffer
    TakenEmpty,   // the unit was stopped, but reading the record failed: nothing was delivered
    Incomplete,   // the library does not hold the whole record yet
    StatusFailed, // the status read failed
};

class TFormDrv : public QObject {
    Q_OBJECT
public:
    explicit TFormDrv(QObject *parent = nullptr);
    ~TFormDrv() override;

    // Device calls: true when the library call succeeded.
    bool Initialize(); // loads the device library; sets the initial state on success
    bool Unload();
    bool ReadVersions();
    bool OpenUnit();
    bool CloseUnit();
    bool ReadDevInfo();
    bool ReadMemSize();
    bool SendMode(const ModeRecordWords &record); // keeps the record as ModeRecord
    bool StartUnit();                             // and notes the time in ArmTick
    bool StopUnit();
    bool ReadStatus();
    bool ReadData(uint32_t *raw); // BufferedCount words into raw
    bool ReadEquPhase();
    // After a data-ready notification: reads the status and, when the library holds
    // recordLength words, stops the unit and reads them into raw.
    FetchResult FetchRecord(uint32_t recordLength, uint32_t *raw);

    // The text for the unit's last error.
    QString ErrorText() const;
    // Why the last search found no unit: one line per refused interface entry ("path: reason").
    QStringList SearchLog() const;

    // The two notifications, as the message loop delivers them; a message without the
    // library's tag is not one of them.
    void WMDataReady(uint32_t wParam, uint32_t lParam);
    void WMAcqFailure(uint32_t wParam, uint32_t lParam);

signals:
    // The library holds a whole record (or believes so: FetchRecord tells).
    void DataReady();
    // The library's poll worker failed.
    void AcqFailure();

public:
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
    std::array<uint8_t, VRT4700_DEVINFO_SIZE> DevInfo{};
    ModeRecordWords ModeRecord{};
    int64_t ArmTick = 0; // steady-clock milliseconds of the last StartUnit

private:
    void OnNotification();

    int notifyRead_ = -1;  // the window handle's receiving end
    int notifyWrite_ = -1; // the window handle given to the library
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Milliseconds of a steady clock, the system's tick count.
int64_t TickCount();

} // namespace lumetrace
