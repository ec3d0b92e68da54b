#include "driver/UnitDrv.h"

#include "acquisition/RecordBuffers.h"
#include "acquisition/RecordProcessing.h"
#include "acquisition/SettingsRules.h"
#include "acquisition/UnitStatus.h"
#include "binding/mld6600w.h"
#include "core/RunControl.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lumetrace {

using namespace acquisition;

TFormDrv::TFormDrv(QObject *parent) : QObject(parent) {
    // The library posts its notifications as 12-byte records into this pipe; the
    // receiving end is read on the GUI thread, in order with timers and user input.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        notifyRead_ = fds[0];
        notifyWrite_ = fds[1];
        notifier_ = std::make_unique<QSocketNotifier>(notifyRead_, QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &TFormDrv::OnNotification);
    }
}

TFormDrv::~TFormDrv() {
    notifier_.reset();
    if (notifyRead_ >= 0)
        close(notifyRead_);
    if (notifyWrite_ >= 0)
        close(notifyWrite_);
}

void TFormDrv::OnNotification() {
    uint32_t message[3];
    while (read(notifyRead_, message, sizeof message) == sizeof message) {
        if (message[0] == kMsgDataReady)
            WMDataReady(message[1], message[2]);
        else if (message[0] == kMsgAcqFailure)
            WMAcqFailure(message[1], message[2]);
    }
}

bool TFormDrv::Initialize() {
    if (!mld6600w::Vrt4700LoadLibrary())
        return false;
    DeviceNo = 0xFFFF;
    DriverVersion = LibraryVersion = MemoryType = 0xFFFFFFFF;
    StartArg = 0;
    UnitStatus = 0;
    BufferedCount = UnitFifoCount = EquPhase = 0;
    DevInfo.fill(0xFF);
    ModeRecord.fill(0);
    return true;
}

bool TFormDrv::Unload() {
    return mld6600w::Vrt4700FreeLibrary();
}

bool TFormDrv::ReadVersions() {
    return mld6600w::Vrt4700GetVersion(&DriverVersion, &LibraryVersion) != 0;
}

bool TFormDrv::OpenUnit() {
    return mld6600w::Vrt4700Create(&DeviceNo, notifyWrite_, kMessageBase) != 0;
}

bool TFormDrv::CloseUnit() {
    return mld6600w::Vrt4700Close(DeviceNo) != 0;
}

bool TFormDrv::ReadDevInfo() {
    return mld6600w::Vrt4700GetDevInfo(DeviceNo, DevInfo.data()) != 0;
}

bool TFormDrv::ReadMemSize() {
    return mld6600w::Vrt4700GetMemSize(DeviceNo, &MemoryType) != 0;
}

bool TFormDrv::SendMode() {
    return mld6600w::Vrt4700SetMode(DeviceNo, ModeRecord.data()) != 0;
}

bool TFormDrv::StartUnit() {
    const bool ok = mld6600w::Vrt4700StartSampling(DeviceNo, StartArg) != 0;
    if (run_)
        run_->ArmTick = TickCount();
    return ok;
}

bool TFormDrv::StopUnit() {
    return mld6600w::Vrt4700StopSampling(DeviceNo) != 0;
}

bool TFormDrv::ReadStatus() {
    UnitStatus = -1;
    BufferedCount = 0;
    UnitFifoCount = 0;
    uint32_t status = 0;
    const bool ok = mld6600w::Vrt4700GetStatus(DeviceNo, &status, &BufferedCount, &UnitFifoCount) != 0;
    if (ok)
        UnitStatus = static_cast<int32_t>(status);
    return ok;
}

bool TFormDrv::ReadData(uint32_t *raw) {
    const uint32_t count = std::min<uint32_t>(BufferedCount, kRecordBufferWords);
    return mld6600w::Vrt4700GetData(DeviceNo, count, raw) != 0;
}

bool TFormDrv::ReadEquPhase() {
    EquPhase = 0xFFFFFFFF;
    const bool ok = mld6600w::Vrt4700GetEquData(DeviceNo, &EquPhase) != 0;
    if (ok && EquPhase > 99)
        EquPhase = 99;
    return ok;
}

QString TFormDrv::ErrorText() const {
    const int systemError = errno;
    const uint32_t code = mld6600w::Vrt4700GetLastError(DeviceNo);
    if (code == 0xFFFFFFFF)
        return QStringLiteral("VRT4700_ERR_WRAPDLL");
    switch (code & 0xFFFF) {
    case 1:
        return QStringLiteral("VRT4700_ERR_SYSTEM (Error code: %1H)")
            .arg(QString::number(systemError, 16).toUpper());
    case 2:
        return QStringLiteral("VRT4700_ERR_NO_DEVICE");
    case 12:
        return QStringLiteral("VRT4700_ERR_DEVICE (Minor Error code: %1)").arg(code >> 16);
    default:
        break;
    }
    static const char *const kNames[] = {
        "VRT4700_ERR_IN_USE",        "VRT4700_ERR_INVALID_DEVICENO", "VRT4700_ERR_INVALID_ARGUMENT",
        "VRT4700_ERR_INTERNAL",      "VRT4700_ERR_TRANSFER_TIMEOUT", "VRT4700_ERR_TRANSFER_CANCEL",
        "VRT4700_ERR_TRANSFER_FAIL", "VRT4700_ERR_BUFF_OVERFLOW",    "VRT4700_ERR_MEMSIZE"};
    if (code >= 3 && code <= 11)
        return QString::fromLatin1(kNames[code - 3]);
    return QStringLiteral("Undefined Error (code: %1)").arg(static_cast<int32_t>(code));
}

void TFormDrv::SetVoltDiv(uint32_t ch1, uint32_t ch2) {
    ModeRecord[0] = ch1;
    ModeRecord[1] = ch2;
}
void TFormDrv::SetPositions(int ch1Position, int ch2Position) {
    ModeRecord[2] = static_cast<uint32_t>(500 - ch1Position);
    ModeRecord[3] = static_cast<uint32_t>(500 - ch2Position);
}
void TFormDrv::SetCouplings(uint32_t ch1, uint32_t ch2) {
    ModeRecord[4] = ch1;
    ModeRecord[5] = ch2;
}
void TFormDrv::SetMemory(uint32_t sizeCode, uint32_t intervalNs) {
    ModeRecord[6] = sizeCode;
    ModeRecord[7] = intervalNs;
}
void TFormDrv::SetBandwidths(uint32_t ch1, uint32_t ch2) {
    ModeRecord[8] = ch1;
    ModeRecord[9] = ch2;
}
void TFormDrv::SetEquMode(bool on) {
    ModeRecord[10] = on ? 1 : 0;
}
void TFormDrv::SetRollMode(bool on) {
    ModeRecord[11] = on ? 1 : 0;
}
void TFormDrv::SetTrigMode(uint32_t mode) {
    ModeRecord[12] = mode & 0x7F;
}
void TFormDrv::SetTrigSource(uint32_t source) {
    ModeRecord[13] = source;
}
void TFormDrv::SetTrigCoupling(uint32_t coupling) {
    ModeRecord[14] = coupling;
}
void TFormDrv::SetTrigSlope(uint32_t slope) {
    ModeRecord[15] = slope;
}
void TFormDrv::SetTrigLevel(int level) {
    ModeRecord[16] = static_cast<uint32_t>(500 - level);
}
void TFormDrv::SetTrigPosition(uint32_t position) {
    ModeRecord[17] = position;
}
void TFormDrv::SetTrigDelay(bool on, uint32_t count) {
    ModeRecord[18] = on ? count : 0;
}
void TFormDrv::SetPulse(bool on, uint32_t condition, uint32_t widthNs) {
    ModeRecord[19] = on ? condition : 0;
    ModeRecord[20] = widthNs;
}

void TFormDrv::WMDataReady(uint32_t, uint32_t lParam) {
    if (lParam != VRT4700_NOTIFY_TAG || !run_ || run_->Mode() == RunMode::Stopped ||
        run_->Values().rollActive)
        return;
    const uint32_t recordLength = static_cast<uint32_t>(run_->RecordLength());
    ReadStatus();
    if (recordLength > BufferedCount)
        return; // the record is not complete
    StopUnit();
    BufferedCount = recordLength;
    run_->Records().RawDelivered(ReadData(run_->Records().Raw()) ? BufferedCount : 0);

    RunControl &run = *run_;
    SettingsValues &values = run.Settings().Stored();
    CouplingFlags &flags = run.Flags();
    uint32_t *view = run.Records().View();
    if (flags.clearPending) {
        run.RecordCount = 0;
        FillEmpty(view, kRecordBufferWords);
        run.Records().Equ().Clear();
        flags.clearPending = false;
    }
    // The ground substitution of a grounded channel is made as the record is written to the view.
    GroundCodes ground;
    ground.ch1Grounded = values.couplingSel[0] == kCouplingGnd;
    ground.g1 = GroundCode(values.position[0]);
    ground.ch2Grounded = values.couplingSel[1] == kCouplingGnd;
    ground.g2 = GroundCode(values.position[1]);
    if (!values.equActive || IsAutoStatus(UnitStatus)) {
        // A real-time record, or an untriggered one that cannot be placed on the 100 ps grid.
        CopyRealTimeRecord(run.Records().Raw(), view, static_cast<int>(recordLength), ground);
        if (values.equActive)
            values.equShowsRealTime = true;
    } else {
        if (values.equShowsRealTime) {
            FillEmpty(view, kRecordBufferWords);
            run.Records().Equ().Clear();
            values.equShowsRealTime = false;
        }
        ReadEquPhase();
        // Merges into EquRecord and writes its gap-filled view, refilling only what the record
        // changed since the previous one.
        run.Records().Equ().Merge(run.Records().Raw(), values.trigPosition, static_cast<int>(recordLength),
                                  static_cast<int>(std::min<uint32_t>(EquPhase, 99)), view, ground);
    }
    run.HasRecord = true;
    if (run.ShowFft)
        run.FftPending = true;
    run.AfterRecord();
    run.RepaintDisplay();
    ++run.RecordCount;

    if (values.runMode == RunMode::Single) {
        const bool sample = values.waveFormMode == kWaveFormSample;
        const bool stop =
            (!values.equActive && sample) || (values.equActive && run.RecordCount == 200) ||
            (!values.equActive && !sample &&
             (run.RecordCount == values.acqCount || (values.acqCount == -1 && run.RecordCount == 512)));
        if (stop) {
            run.A_StopExecute();
            return;
        }
    }
    if (!StartUnit())
        run.ReportDeviceError(QStringLiteral("サンプリング開始"));
    else
        run.TimerStatus().start();
}

void TFormDrv::WMAcqFailure(uint32_t, uint32_t lParam) {
    if (lParam == VRT4700_NOTIFY_TAG && run_ && run_->Mode() != RunMode::Stopped)
        run_->ReportDeviceError(QStringLiteral("データ取得"));
}

} // namespace lumetrace
