/*
 * Carries out parsed host commands for one simulated unit and builds the status wrapper that
 * closes each answer. Execute counts the command, lets a planned fault intervene, then hands the
 * frame to ExecuteNormally, which either fills the Reply or refuses. Sample words for a read are
 * not in the Reply: it carries a count, and TakeWords fetches them from the acquisition
 * afterwards. The acquisition moves forward when a method passes it the clock's time. The public
 * methods here lock mu_, which is not recursive, so the private helpers expect it to be held and
 * must not call a public method.
 */
#include "unit_model.h"

#include <algorithm>
#include <cstring>

namespace vrt4700::sim {

using namespace vrt4700::proto;

namespace {

constexpr char kIdentification[] = "Brenx   VR-T4700        "; // vendor (8) and product (16)
// 24 characters plus the terminator; Inquiry copies exactly 24 bytes, so a shorter text would
// shift or cut the fields behind it.
static_assert(sizeof(kIdentification) == 25);

// The fixed words of the FixMin page.
constexpr uint32_t kFixMin32 = 0x4D4C4436;
constexpr uint16_t kFixMin16 = 0x6600;

// Payload size a mode select must carry for a page. 0 marks a page that cannot be written, which
// is how ModeSelect refuses the pages that VendorPage alone serves.
std::size_t PageLength(uint8_t page) {
    switch (page) {
    case PAGE_MODE:
        return kModeRecordSize;
    case PAGE_REG32:
    case PAGE_REG16:
    case PAGE_REG8:
    // These pages share one 8-byte layout, a 32-bit address and then the value; the narrower ones
    // leave the last bytes unread.
    case PAGE_EEPROM:
        return 8;
    case PAGE_DA:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// Decodes without judging: a bad signature is only recorded, for Execute to refuse. The block is
// copied at its full fixed size whatever blockLength says, so an oversized length cannot overrun
// the copy and is refused later. dataOut stays empty here.
CommandFrame ParseCommandWrapper(const uint8_t *w) {
    CommandFrame f;
    f.signatureOk = std::memcmp(w + kCwSignature, kCommandSignature, 4) == 0;
    f.tag = GetLe32(w + kCwTag);
    f.dataLength = GetLe32(w + kCwDataLength);
    f.dataIn = (w[kCwFlags] & kFlagDataIn) != 0;
    f.blockLength = w[kCwBlockLength];
    std::memcpy(f.block.data(), w + kCwBlock, kMaxBlockLength);
    return f;
}

UnitModel::UnitModel(const UnitOptions &options, Clock clock)
    : options_(options), clock_(std::move(clock)), acq_(options), mode_(DefaultModeFields()) {
    // An EEPROM as it leaves calibration: identity, per-range gain and offset trims, the
    // equivalent-time calibration; erased words elsewhere and device id 0.
    eeprom_.fill(0xFFFF);
    eeprom_[0] = 0x4700;
    eeprom_[1] = 0x0001;
    eeprom_[2] = options.firmwareVersion;
    eeprom_[3] = options.fpgaVersion;
    // Small, repeatable deviations around a midpoint: the first two groups stay within -32..31 of
    // 0x8000, the last two within -4..4 of 512. For k = 3 the first gives 111 % 64 - 32 = 15, so
    // 0x800F, and the third 39 % 9 - 4 = -1, so 511.
    for (int k = 0; k < 8; ++k) {
        eeprom_[16 + k] = static_cast<uint16_t>(0x8000 + (k * 37) % 64 - 32);
        eeprom_[24 + k] = static_cast<uint16_t>(0x8000 + (k * 53) % 64 - 32);
        eeprom_[32 + k] = static_cast<uint16_t>(512 + (k * 13) % 9 - 4);
        eeprom_[40 + k] = static_cast<uint16_t>(512 + (k * 7) % 9 - 4);
    }
    eeprom_[48] = static_cast<uint16_t>(options.equOffset);
    // The 32-bit scale takes two words, low half first: 0x00012345 is stored as 0x2345 and then
    // 0x0001.
    eeprom_[49] = static_cast<uint16_t>(options.equScale);
    eeprom_[50] = static_cast<uint16_t>(options.equScale >> 16);
    eeprom_[kDeviceIdAddress] = 0;
    da_.fill(0x8000);
}

// The order of the tests matters: a command uses up a skip only after it has matched the code and
// the sampling condition. With skip = 2, two matching commands pass and the third is hit.
FaultPlan UnitModel::TakeFault(uint8_t code) {
    if (plan_.fault == Fault::None || plan_.fault == Fault::RefuseOpen)
        return FaultPlan{};
    if (!plan_.anyCommand && code != plan_.command)
        return FaultPlan{};
    if (plan_.whileStopped && acq_.Sampling())
        return FaultPlan{};
    if (skipLeft_ > 0) {
        --skipLeft_;
        return FaultPlan{};
    }
    // Copied first because a one-time plan is erased before returning. Any other plan stays, and
    // with skipLeft_ now at 0 it hits each further match.
    const FaultPlan hit = plan_;
    if (plan_.once)
        plan_ = FaultPlan{};
    return hit;
}

Reply UnitModel::Execute(const CommandFrame &f) {
    std::lock_guard lock(mu_);
    Reply r;
    ++counters_.commands;
    if (!f.signatureOk) {
        // Nothing in the wrapper can be trusted, so no data phase is assumed either.
        r.errorStatus = kUnitErrInvalidCommand;
        return r;
    }
    const uint8_t code = f.block[0];
    if (code == CMD_STATUS)
        ++counters_.statusCommands;
    else if (code == CMD_READ)
        ++counters_.readCommands;
    else if (code == CMD_MODE_SELECT)
        ++counters_.modeSelects;

    // The counters above include commands hit by a fault. Cases that return below leave the unit's
    // state untouched, while those that break still run the command and only spoil how its answer
    // is sent.
    const FaultPlan fault = TakeFault(code);
    switch (fault.fault) {
    case Fault::NoReply:
        r.kind = Reply::Kind::Hold;
        return r;
    case Fault::DropConnection:
        r.kind = Reply::Kind::Drop;
        return r;
    case Fault::ErrorStatus:
        r.errorStatus = fault.errorStatus;
        // A status of 0 would read as success, so a plan without a code gets the invalid-field
        // one.
        if (r.errorStatus == 0)
            r.errorStatus = kUnitErrInvalidField;
        // A failed command still owes the host the whole data phase it announced.
        if (f.dataIn)
            r.zeroBytes = f.dataLength;
        return r;
    case Fault::WrongTag:
        r.wrongTag = true;
        break;
    case Fault::WrongSignature:
        r.wrongSignature = true;
        break;
    case Fault::LateReply:
        r.late = true;
        r.lateFrom = fault.lateFromByte;
        break;
    default:
        break;
    }
    ExecuteNormally(f, r);
    return r;
}

void UnitModel::ExecuteNormally(const CommandFrame &f, Reply &r) {
    // One reading of the clock serves the advance and a start or stop, so the acquisition is
    // brought up to the very instant at which the command acts.
    const uint64_t now = clock_();
    acq_.Advance(now);
    auto refuse = [&](uint8_t status) {
        r.errorStatus = status;
        r.streamWords = 0;
        r.data.clear();
        r.zeroBytes = f.dataIn ? f.dataLength : 0;
    };
    // The answer's bytes, cut or followed by zeros to the asked length (the zeros are not held).
    auto answer = [&](const uint8_t *bytes, std::size_t size) {
        // For a 32-byte page, a request for 16 bytes holds 16 and adds none; a request for 64
        // holds 32 and adds 32 zeros.
        const std::size_t held = std::min<std::size_t>(size, f.dataLength);
        r.data.assign(bytes, bytes + held);
        r.zeroBytes = f.dataLength - held;
    };
    const bool noData = f.dataLength == 0;
    // With no data phase the direction flag means nothing, so a zero-length request passes as a
    // read.
    const bool readsData = f.dataIn || noData;
    if (f.blockLength > kMaxBlockLength)
        return refuse(kUnitErrInvalidCommand);

    const uint8_t *b = f.block.data();
    switch (b[0]) {
    case CMD_STATUS:
        if (!noData)
            refuse(kUnitErrInvalidField);
        break;
    case CMD_INQUIRY: {
        if (!readsData)
            return refuse(kUnitErrInvalidField);
        const auto inquiry = Inquiry();
        answer(inquiry.data(), inquiry.size());
        break;
    }
    case CMD_START_STOP:
        if (!noData)
            return refuse(kUnitErrInvalidField);
        if (b[4] == 3) {
            startArgument_ = b[3];
            ++counters_.starts;
            acq_.Start(now);
        } else if (b[4] == 2) {
            ++counters_.stops;
            acq_.Stop(now);
        } else {
            refuse(kUnitErrInvalidField);
        }
        break;
    case CMD_MODE_SELECT:
        // The block repeats the list length high byte first, and it must agree with the wrapper:
        // bytes 1 and 4 mean 260.
        if (f.dataIn || f.dataLength != ((uint32_t(b[7]) << 8) | b[8]) || f.dataLength > kMaxDataOut)
            return refuse(kUnitErrInvalidField);
        ModeSelect(f, r);
        break;
    case CMD_READ: {
        // A 24-bit block count, high byte first, so 0, 1, 0 is 256 blocks. The 64-bit product
        // cannot wrap and match a wrong length by accident. Zero blocks with zero length is
        // accepted and streams nothing.
        const uint64_t blocks = (uint64_t(b[2]) << 16) | (uint64_t(b[3]) << 8) | b[4];
        if (!readsData || blocks * kBlockBytes != f.dataLength)
            return refuse(kUnitErrInvalidField);
        r.streamWords = blocks * kBlockWords;
        break;
    }
    case CMD_SELF_TEST:
        if (!noData)
            return refuse(kUnitErrInvalidField);
        // No test runs here; the arguments are stored, little-endian unlike the lengths above, and
        // SelfTestStatus derives its result from them.
        selfTest_.v1 = b[2];
        selfTest_.v2 = b[3];
        selfTest_.v3 = GetLe16(b + 4);
        selfTest_.v4 = GetLe32(b + 6);
        selfTest_.v5 = b[10];
        ++selfTest_.count;
        break;
    case CMD_VENDOR_READ: {
        if (!readsData)
            return refuse(kUnitErrInvalidField);
        bool ok = true;
        const auto page = VendorPage(b[2], GetLe32(b + 3), ok);
        if (!ok)
            return refuse(kUnitErrInvalidField);
        answer(page.data(), page.size());
        break;
    }
    default:
        refuse(kUnitErrInvalidCommand);
        break;
    }
}

void UnitModel::ModeSelect(const CommandFrame &f, Reply &r) {
    const std::vector<uint8_t> &list = f.dataOut;
    auto refuse = [&] { r.errorStatus = kUnitErrInvalidField; };
    if (list.size() < kModeListHeader + 2)
        return refuse();
    const uint8_t page = list[kModeListHeader];
    const std::size_t length = list[kModeListHeader + 1];
    // The page, its length byte and the list's real size must all agree; the reads through d below
    // rely on this and check no bounds themselves.
    if (PageLength(page) == 0 || length != PageLength(page) || list.size() != kModeListHeader + 2 + length)
        return refuse();
    const uint8_t *d = list.data() + kModeListHeader + 2;
    switch (page) {
    case PAGE_MODE: {
        // Decoded into a local so that a refused record leaves mode_ and the acquisition as they
        // were.
        ModeFields fields;
        for (std::size_t i = 0; i < fields.size(); ++i)
            fields[i] = GetLe32(d + 4 * i);
        if (!ModeFieldsValid(fields, options_.memoryType))
            return refuse();
        mode_ = fields;
        hasMode_ = true;
        acq_.SetMode(fields);
        r.acceptedMode = fields;
        break;
    }
    case PAGE_REG32:
        registers_[GetLe32(d)] = GetLe32(d + 4);
        break;
    case PAGE_REG16:
        registers_[GetLe32(d)] = GetLe16(d + 4);
        break;
    case PAGE_REG8:
        // All widths share one map, and a write replaces the whole entry: after 0x12345678, an
        // 8-bit write of 0xAB leaves 0xAB, not 0x123456AB.
        registers_[GetLe32(d)] = d[4];
        break;
    case PAGE_EEPROM: {
        const uint32_t address = GetLe32(d);
        if (address >= kEepromWords)
            return refuse();
        eeprom_[address] = GetLe16(d + 4);
        break;
    }
    case PAGE_DA: {
        const uint16_t channel = GetLe16(d);
        if (channel >= da_.size())
            return refuse();
        da_[channel] = GetLe16(d + 2);
        break;
    }
    }
}

// Built from the options, not the EEPROM, so EEPROM writes do not change what it reports.
std::array<uint8_t, kInquirySize> UnitModel::Inquiry() const {
    std::array<uint8_t, kInquirySize> q{};
    std::memcpy(q.data() + kInqDevInfo, kIdentification, 24);
    q[kInqDevInfo + 24] = options_.firmwareVersion;
    q[kInqDevInfo + 25] = options_.fpgaVersion;
    q[kInqMemoryType] = options_.memoryType;
    PutLe16(q.data() + kInqEquOffset, static_cast<uint16_t>(options_.equOffset));
    PutLe32(q.data() + kInqEquScale, options_.equScale);
    return q;
}

std::array<uint32_t, 3> UnitModel::SelfTestStatus() const {
    // Word 0: 2 = finished (0 before any test), with the test and sub-test numbers and the
    // fifth argument; word 1: passes run (the loop count, at least one); word 2: the test
    // pattern as read back, equal to the one written when the unit is healthy.
    if (selfTest_.count == 0)
        return {0, 0, 0};
    // Test 3, sub-test 1 and fifth argument 2 give 0x02010302.
    return {2u | (uint32_t(selfTest_.v1) << 8) | (uint32_t(selfTest_.v2) << 16) |
                (uint32_t(selfTest_.v5) << 24),
            std::max<uint32_t>(1, selfTest_.v3), selfTest_.v4};
}

std::array<uint8_t, kVendorReadSize> UnitModel::VendorPage(uint8_t page, uint32_t address, bool &ok) const {
    std::array<uint8_t, kVendorReadSize> out{};
    // Looks up without inserting, so reading a register never written gives 0 and creates no
    // entry.
    auto reg = [&](uint32_t a) {
        const auto it = registers_.find(a);
        return it == registers_.end() ? 0u : it->second;
    };
    ok = true;
    switch (page) {
    case PAGE_REG32:
        // Addresses count registers, not bytes: a read at 0x10 returns registers 0x10 to 0x17.
        for (uint32_t i = 0; i < 8; ++i)
            PutLe32(out.data() + 4 * i, reg(address + i));
        break;
    case PAGE_REG16:
        for (uint32_t i = 0; i < 16; ++i)
            PutLe16(out.data() + 2 * i, static_cast<uint16_t>(reg(address + i)));
        break;
    case PAGE_REG8:
        for (uint32_t i = 0; i < 32; ++i)
            out[i] = static_cast<uint8_t>(reg(address + i));
        break;
    case PAGE_EEPROM:
        if (address >= kEepromWords) {
            ok = false;
            break;
        }
        // A read that runs past the last word leaves the rest of the page zero instead of failing.
        for (uint32_t i = 0; i < 16 && address + i < kEepromWords; ++i)
            PutLe16(out.data() + 2 * i, eeprom_[address + i]);
        break;
    case PAGE_FIXMIN:
        PutLe32(out.data(), kFixMin32);
        PutLe16(out.data() + 4, kFixMin16);
        break;
    case PAGE_SELFTEST: {
        const auto st = SelfTestStatus();
        for (int i = 0; i < 3; ++i)
            PutLe32(out.data() + 4 * i, st[i]);
        break;
    }
    case PAGE_SSRAM:
        // Sample memory as left by the factory test: a fixed pattern of its byte address.
        for (uint32_t i = 0; i < kVendorReadSize; ++i)
            out[i] = static_cast<uint8_t>(((address + i) * 0x9E3779B1u) >> 24);
        break;
    default:
        ok = false;
        break;
    }
    return out;
}

void UnitModel::TakeWords(uint32_t *dst, std::size_t n) {
    std::lock_guard lock(mu_);
    acq_.Read(dst, n);
    counters_.wordsSent += n;
}

// Words ready, status and phase are those at this call, not at Execute, so a wrapper built after
// the data phase reflects what happened during it.
std::array<uint8_t, kStatusWrapperSize> UnitModel::StatusWrapper(uint32_t tag, const Reply &reply) {
    std::lock_guard lock(mu_);
    acq_.Advance(clock_());
    std::array<uint8_t, kStatusWrapperSize> s{};
    std::memcpy(s.data() + kSwSignature, kStatusSignature, 4);
    if (reply.wrongSignature)
        s[kSwSignature + 3] = 'X';
    // The mask is not zero, so the altered tag always differs from the real one.
    PutLe32(s.data() + kSwTag, reply.wrongTag ? tag ^ 0x00A5A5A5u : tag);
    PutLe32(s.data() + kSwUnitWords, acq_.WordsReady());
    PutLe16(s.data() + kSwUnitStatus, acq_.Status());
    s[kSwErrorStatus] = reply.errorStatus;
    PutLe16(s.data() + kSwPhase, acq_.RawPhase());
    return s;
}

// Registers, EEPROM, D/A values and any planned fault outlive the connection.
void UnitModel::ReleasedByHost() {
    std::lock_guard lock(mu_);
    acq_.Reset();
}

void UnitModel::InjectFault(const FaultPlan &plan) {
    std::lock_guard lock(mu_);
    plan_ = plan;
    skipLeft_ = plan.skip;
}

void UnitModel::ClearFault() {
    std::lock_guard lock(mu_);
    plan_ = FaultPlan{};
    skipLeft_ = 0;
}

bool UnitModel::RefusingOpen() const {
    std::lock_guard lock(mu_);
    // TakeFault never spends this kind of plan, so it holds until it is cleared or replaced, even
    // when marked once.
    return plan_.fault == Fault::RefuseOpen;
}

void UnitModel::SetSignal(Input input, const SignalSource &source) {
    std::lock_guard lock(mu_);
    acq_.SetSignal(input, source);
}

bool UnitModel::HasModeRecord() const {
    std::lock_guard lock(mu_);
    return hasMode_;
}

// Returns the power-up record until a mode select is accepted; HasModeRecord tells the two cases
// apart.
ModeFields UnitModel::LastModeRecord() const {
    std::lock_guard lock(mu_);
    return mode_;
}

UnitCounters UnitModel::Counters() const {
    std::lock_guard lock(mu_);
    // The record count is refreshed here, after catching up with the clock, which is why a const
    // method changes mutable members.
    acq_.Advance(clock_());
    counters_.records = acq_.RecordsCompleted();
    return counters_;
}

uint16_t UnitModel::Eeprom(uint32_t address) const {
    std::lock_guard lock(mu_);
    return address < eeprom_.size() ? eeprom_[address] : 0;
}

uint32_t UnitModel::Register(uint32_t address) const {
    std::lock_guard lock(mu_);
    const auto it = registers_.find(address);
    return it == registers_.end() ? 0 : it->second;
}

uint16_t UnitModel::DaValue(uint32_t channel) const {
    std::lock_guard lock(mu_);
    return channel < da_.size() ? da_[channel] : 0;
}

SelfTestArgs UnitModel::LastSelfTest() const {
    std::lock_guard lock(mu_);
    return selfTest_;
}

uint8_t UnitModel::LastStartArgument() const {
    std::lock_guard lock(mu_);
    return startArgument_;
}

// Does not advance the acquisition first, unlike UnitStatus, so it answers as of the last advance.
bool UnitModel::Sampling() const {
    std::lock_guard lock(mu_);
    return acq_.Sampling();
}

uint16_t UnitModel::UnitStatus() const {
    std::lock_guard lock(mu_);
    acq_.Advance(clock_());
    return acq_.Status();
}

} // namespace vrt4700::sim
