/*
 * Wraps the device library's calls in methods that keep their latest results as fields, and turns
 * the library's pipe messages into Qt signals. Initialize loads the library and OpenUnit fills in
 * DeviceNo, which the later calls pass on. A notification travels from the pipe through
 * OnNotification and a WM method to DataReady or AcqFailure. FetchRecord combines ReadStatus,
 * StopUnit and ReadData, with BufferedCount carrying the word count between them.
 */
#include "driver/UnitDrv.h"

#include "acquisition/RecordBuffers.h"
#include "binding/mld6600w.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace lumetrace {

using namespace acquisition;

// The starting point is arbitrary and wall clock changes have no effect, so only the difference of
// two values has a meaning.
int64_t TickCount() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TFormDrv::TFormDrv(QObject *parent) : QObject(parent) {
    // The library posts its notifications as 12-byte records into this pipe; the
    // receiving end is read on the GUI thread, in order with timers and user input.
    int fds[2];
    // O_NONBLOCK lets the loop in OnNotification end on an empty pipe instead of stalling the GUI
    // thread. If no pipe can be made, both ends stay -1 and there is no notifier.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        notifyRead_ = fds[0];
        notifyWrite_ = fds[1];
        notifier_ = std::make_unique<QSocketNotifier>(notifyRead_, QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, &TFormDrv::OnNotification);
    }
}

TFormDrv::~TFormDrv() {
    // The notifier goes first, so that it never watches a descriptor that is already closed.
    notifier_.reset();
    if (notifyRead_ >= 0)
        close(notifyRead_);
    if (notifyWrite_ >= 0)
        close(notifyWrite_);
}

void TFormDrv::OnNotification() {
    uint32_t message[3];
    // One activation may stand for several records, so reading goes on until a full 12 bytes no
    // longer arrive. Records with another message number are dropped.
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

bool TFormDrv::SendMode(const ModeRecordWords &record) {
    ModeRecord = record;
    return mld6600w::Vrt4700SetMode(DeviceNo, ModeRecord.data()) != 0;
}

bool TFormDrv::StartUnit() {
    const bool ok = mld6600w::Vrt4700StartSampling(DeviceNo, StartArg) != 0;
    ArmTick = TickCount();
    return ok;
}

bool TFormDrv::StopUnit() {
    return mld6600w::Vrt4700StopSampling(DeviceNo) != 0;
}

bool TFormDrv::ReadStatus() {
    // Reset before the call so that values of an earlier read do not linger; a UnitStatus of -1
    // marks a failed read.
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
    // The caller's buffer needs room for this many words, never more than kRecordBufferWords.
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
    // Saved before the next library call can change it; for the same reason ErrorText belongs
    // directly after the call that failed.
    const int systemError = errno;
    const uint32_t code = mld6600w::Vrt4700GetLastError(DeviceNo);
    if (code == 0xFFFFFFFF)
        return QStringLiteral("VRT4700_ERR_WRAPDLL");
    // The low 16 bits select the case and the high 16 carry the minor code: 0x0005000C gives 12
    // and 5.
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
    // Code 3 takes the first name and code 11 the last, so the table must stay in code order.
    if (code >= 3 && code <= 11)
        return QString::fromLatin1(kNames[code - 3]);
    return QStringLiteral("Undefined Error (code: %1)").arg(static_cast<int32_t>(code));
}

QStringList TFormDrv::SearchLog() const {
    std::array<char, 8192> text{};
    mld6600w::Vrt4700GetSearchLog(text.data(), static_cast<uint32_t>(text.size()));
    return QString::fromLocal8Bit(text.data()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TFormDrv::WMDataReady(uint32_t, uint32_t lParam) {
    if (lParam == VRT4700_NOTIFY_TAG)
        emit DataReady();
}

void TFormDrv::WMAcqFailure(uint32_t, uint32_t lParam) {
    if (lParam == VRT4700_NOTIFY_TAG)
        emit AcqFailure();
}

FetchResult TFormDrv::FetchRecord(uint32_t recordLength, uint32_t *raw) {
    if (!ReadStatus())
        return FetchResult::StatusFailed;
    if (recordLength > BufferedCount)
        return FetchResult::Incomplete;
    // Only a complete record gets this far; the earlier returns do not stop the unit. ReadData
    // takes its count from BufferedCount, which is therefore lowered first: with 5000 words
    // waiting and a recordLength of 4000, at most 4000 are requested.
    StopUnit();
    BufferedCount = recordLength;
    return ReadData(raw) ? FetchResult::Taken : FetchResult::TakenEmpty;
}

} // namespace lumetrace
