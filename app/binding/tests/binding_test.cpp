// The library binding: loading and freeing, the fixed answers while nothing is loaded,
// libraries that lack an entry point, and round trips to the real libraries found by
// file name next to this executable.
#include "binding/mld6600fftw.h"
#include "binding/mld6600w.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace {

// Whether the library at path is mapped into the process.
bool IsMapped(const char *path) {
    // RTLD_NOLOAD yields a handle only when the library is already loaded and never loads it. A
    // successful call still raises the reference count, so the dlclose below is needed to keep
    // this check from holding the library in memory.
    void *module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (module != nullptr)
        dlclose(module);
    return module != nullptr;
}

// Calls the device wrappers with outputs preset to 7, so that both a wrong result and a stray
// write show up. It is used before a load, after a free and after a failed load, which must all
// look the same to callers.
void ExpectDeviceWrappersIdle() {
    uint32_t a = 7, b = 7, c = 7, words[2] = {7, 7}, mode[VRT4700_MODE_FIELDS] = {};
    uint16_t unit = 7;
    uint8_t info[26] = {};
    char log[4] = "77";
    // The calls all run while this array is being built; the loop below only compares the results
    // and names the wrapper that differs.
    const std::pair<const char *, int> results[] = {
        {"Vrt4700GetVersion", mld6600w::Vrt4700GetVersion(&a, &b)},
        {"Vrt4700Create", mld6600w::Vrt4700Create(&unit, 0, 0x464)},
        {"Vrt4700Close", mld6600w::Vrt4700Close(0)},
        {"Vrt4700GetDevInfo", mld6600w::Vrt4700GetDevInfo(0, info)},
        {"Vrt4700GetMemSize", mld6600w::Vrt4700GetMemSize(0, &a)},
        {"Vrt4700SetMode", mld6600w::Vrt4700SetMode(0, mode)},
        {"Vrt4700StartSampling", mld6600w::Vrt4700StartSampling(0, 0)},
        {"Vrt4700StopSampling", mld6600w::Vrt4700StopSampling(0)},
        {"Vrt4700GetStatus", mld6600w::Vrt4700GetStatus(0, &a, &b, &c)},
        {"Vrt4700GetData", mld6600w::Vrt4700GetData(0, 2, words)},
        {"Vrt4700GetEquData", mld6600w::Vrt4700GetEquData(0, &a)},
        {"Vrt4700GetSearchLog", mld6600w::Vrt4700GetSearchLog(log, sizeof log)},
    };
    for (const auto &[name, result] : results)
        EXPECT_EQ(result, 0) << name;
    EXPECT_EQ(mld6600w::Vrt4700GetLastError(0), 0xFFFFFFFFu);
    EXPECT_EQ(mld6600w::Vrt4700GetLastError(VRT4700_ANY_UNIT), 0xFFFFFFFFu);
    EXPECT_TRUE(a == 7 && b == 7 && c == 7 && unit == 7 && words[0] == 7 && log[0] == '7')
        << "outputs must stay untouched";
}

void ExpectFftWrappersIdle() {
    const Mld6600FftParams params{0, 0, 1000.0, 0.0};
    const uint32_t words[2] = {0, 0};
    double re[2] = {7, 7}, im[2] = {7, 7};
    EXPECT_EQ(mld6600fftw::Vrt4700InitFft(2, 1, 1), 0);
    EXPECT_EQ(mld6600fftw::Vrt4700CalcFft(&params, words, re, im), 0);
    EXPECT_EQ(re[0], 7.0);
}

class Binding : public ::testing::Test {
protected:
    // The bindings are global to the process, so a library left loaded by one test would make the
    // next test's load return false. Freeing an unloaded binding returns true, so tests that have
    // already freed theirs pass here too.
    void TearDown() override {
        EXPECT_TRUE(mld6600w::Vrt4700FreeLibrary());
        EXPECT_TRUE(mld6600fftw::Vrt4700FftFreeLibrary());
    }
};

TEST_F(Binding, WrappersAnswerFixedValuesWhileNotLoaded) {
    EXPECT_EQ(mld6600w::Vrt4700LibraryHandle(), nullptr);
    ExpectDeviceWrappersIdle();
    ExpectFftWrappersIdle();
    EXPECT_TRUE(mld6600w::Vrt4700FreeLibrary());
    EXPECT_TRUE(mld6600fftw::Vrt4700FftFreeLibrary());

    // Once a library has been bound and freed again, only the handle decides.
    ASSERT_TRUE(mld6600w::Vrt4700LoadLibrary(FAKE_DEVICE_LIBRARY));
    ASSERT_TRUE(mld6600w::Vrt4700FreeLibrary());
    EXPECT_EQ(mld6600w::Vrt4700LibraryHandle(), nullptr);
    EXPECT_FALSE(IsMapped(FAKE_DEVICE_LIBRARY));
    // The entry pointers still hold addresses inside the unmapped library, so a wrapper that
    // skipped the handle test would jump to them.
    ExpectDeviceWrappersIdle();
    ASSERT_TRUE(mld6600fftw::Vrt4700FftLoadLibrary());
    ASSERT_TRUE(mld6600fftw::Vrt4700FftFreeLibrary());
    EXPECT_EQ(mld6600fftw::Vrt4700FftLibraryHandle(), nullptr);
    ExpectFftWrappersIdle();
}

// The fake library gives each function its own code in the last three digits and, for some, adds
// the arguments in thousands. A name paired with the wrong field, or arguments passed in the wrong
// order, therefore changes the number.
TEST_F(Binding, EachDeviceWrapperReachesItsOwnEntryPoint) {
    ASSERT_TRUE(mld6600w::Vrt4700LoadLibrary(FAKE_DEVICE_LIBRARY));
    uint32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(mld6600w::Vrt4700GetVersion(&a, &b), 101);
    EXPECT_EQ(a, 0xD0D0u);
    EXPECT_EQ(b, 0xF0F0u);
    uint16_t unit = 0;
    EXPECT_EQ(mld6600w::Vrt4700Create(&unit, 40, 2), 102);
    // The fake stores window + messageBase: 40 + 2.
    EXPECT_EQ(unit, 42);
    EXPECT_EQ(mld6600w::Vrt4700Close(3), 3103);
    uint8_t info[26] = {};
    EXPECT_EQ(mld6600w::Vrt4700GetDevInfo(5, info), 104);
    // Index 25 is the last byte of the 26-byte record.
    EXPECT_EQ(info[25], 5);
    EXPECT_EQ(mld6600w::Vrt4700GetMemSize(6, &a), 105);
    EXPECT_EQ(a, 6u);
    uint32_t mode[VRT4700_MODE_FIELDS] = {};
    mode[VRT4700_MODE_PULSE_WIDTH] = 9; // the last field: the whole record reaches the library
    // 106 + (9 - 2) * 1000: the pulse width field less the unit number.
    EXPECT_EQ(mld6600w::Vrt4700SetMode(2, mode), 7106);
    // 107 + (1 * 10 + 4) * 1000; with the two arguments exchanged it would be 41107.
    EXPECT_EQ(mld6600w::Vrt4700StartSampling(1, 4), 14107);
    EXPECT_EQ(mld6600w::Vrt4700StopSampling(2), 2108);
    // The fake writes unit, unit + 1 and unit + 2, so exchanged output pointers would show.
    EXPECT_EQ(mld6600w::Vrt4700GetStatus(7, &a, &b, &c), 109);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 8u);
    EXPECT_EQ(c, 9u);
    uint32_t words[3] = {};
    EXPECT_EQ(mld6600w::Vrt4700GetData(4, 2, words), 110);
    EXPECT_EQ(words[1], 4u);
    // Only two words were requested, so the third must keep its 0.
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(mld6600w::Vrt4700GetEquData(8, &a), 111);
    EXPECT_EQ(a, 8u);
    EXPECT_EQ(mld6600w::Vrt4700GetLastError(3), 3112u);
    char log[4] = {};
    // The fake writes 'a' + size % 26, so size 3 gives 'd'. Passing 3 for a buffer of 4 shows that
    // the caller's number is what arrives.
    EXPECT_EQ(mld6600w::Vrt4700GetSearchLog(log, 3), 113);
    EXPECT_EQ(log[0], 'd');
}

TEST_F(Binding, AnOlderLibraryWithoutTheSearchLogStillBinds) {
    ASSERT_TRUE(mld6600w::Vrt4700LoadLibrary(FAKE_DEVICE_LIBRARY_NO_LOG));
    // 112 + 3 * 1000 can only come from the library, which proves that the load did bind despite
    // the missing symbol.
    EXPECT_EQ(mld6600w::Vrt4700GetLastError(3), 3112u);
    char log[4] = "77";
    EXPECT_EQ(mld6600w::Vrt4700GetSearchLog(log, sizeof log), 0);
    EXPECT_EQ(log[0], '7') << "the text must stay untouched";
}

TEST_F(Binding, SecondLoadFailsAndKeepsTheFirstBinding) {
    ASSERT_TRUE(mld6600w::Vrt4700LoadLibrary(FAKE_DEVICE_LIBRARY));
    void *const first = mld6600w::Vrt4700LibraryHandle();
    EXPECT_FALSE(mld6600w::Vrt4700LoadLibrary());
    // dlopen on a file that is already loaded would succeed and raise its reference count, so the
    // refusal has to come from the handle test made before opening.
    EXPECT_FALSE(mld6600w::Vrt4700LoadLibrary(FAKE_DEVICE_LIBRARY));
    EXPECT_EQ(mld6600w::Vrt4700LibraryHandle(), first);
    // The fake answers 112 for unit 0, whereas an unbound wrapper would give 0xFFFFFFFF.
    EXPECT_EQ(mld6600w::Vrt4700GetLastError(0), 112u) << "still bound to the first library";

    ASSERT_TRUE(mld6600fftw::Vrt4700FftLoadLibrary());
    void *const firstFft = mld6600fftw::Vrt4700FftLibraryHandle();
    EXPECT_FALSE(mld6600fftw::Vrt4700FftLoadLibrary());
    EXPECT_EQ(mld6600fftw::Vrt4700FftLibraryHandle(), firstFft);
    EXPECT_EQ(mld6600fftw::Vrt4700InitFft(8, 3, 4), 1);
}

TEST_F(Binding, LibraryThatCannotBeBoundLeavesNothingLoaded) {
    // This is the eleventh name looked up, so ten pointers have already been found and must be
    // discarded with the local record.
    EXPECT_FALSE(mld6600w::Vrt4700LoadLibrary(FAKE_DEVICE_LIBRARY_NO_EQU)); // lacks Vrt4700GetEquData
    EXPECT_EQ(mld6600w::Vrt4700LibraryHandle(), nullptr);
    // The null handle alone would not reveal a module left open on the failure path; this check
    // shows that dlclose ran.
    EXPECT_FALSE(IsMapped(FAKE_DEVICE_LIBRARY_NO_EQU));
    ExpectDeviceWrappersIdle();
    EXPECT_FALSE(mld6600fftw::Vrt4700FftLoadLibrary(FAKE_FFT_LIBRARY_OLD_NAMES)); // only the Mld6600 names
    EXPECT_EQ(mld6600fftw::Vrt4700FftLibraryHandle(), nullptr);
    EXPECT_FALSE(IsMapped(FAKE_FFT_LIBRARY_OLD_NAMES));
    ExpectFftWrappersIdle();
    // The bare name goes through the executable's folder and then the system search, while the one
    // with slashes is opened directly; both routes must fail cleanly.
    for (const char *missing : {"libvrt4700-absent.so", "/nonexistent/libvrt4700.so"}) {
        EXPECT_FALSE(mld6600w::Vrt4700LoadLibrary(missing)) << missing;
        EXPECT_FALSE(mld6600fftw::Vrt4700FftLoadLibrary(missing)) << missing;
    }
    EXPECT_EQ(mld6600w::Vrt4700LibraryHandle(), nullptr);
    EXPECT_EQ(mld6600fftw::Vrt4700FftLibraryHandle(), nullptr);

    // A failed load does not block the next one.
    EXPECT_TRUE(mld6600w::Vrt4700LoadLibrary(FAKE_DEVICE_LIBRARY));
}

TEST_F(Binding, RoundTripToTheDeviceLibrary) {
    char dir[] = "/tmp/lumetrace-binding-XXXXXX"; // mkdtemp gives mode 0700
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Set before the library is loaded, so that its search sees the new empty directory and the
    // result does not depend on devices present on the machine.
    ASSERT_EQ(setenv("VRT4700_DEVICE_DIR", dir, 1), 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);

    ASSERT_TRUE(mld6600w::Vrt4700LoadLibrary()) << mld6600w::kLibraryFileName;
    uint32_t driverVersion = 0, libraryVersion = 0;
    EXPECT_EQ(mld6600w::Vrt4700GetVersion(&driverVersion, &libraryVersion), 1);
    EXPECT_EQ(libraryVersion, 0x00010100u);
    uint16_t unit = VRT4700_ANY_UNIT;
    EXPECT_EQ(mld6600w::Vrt4700Create(&unit, pipeEnds[1], 0x464), 0) << "no unit in an empty directory";
    EXPECT_EQ(mld6600w::Vrt4700GetLastError(VRT4700_ANY_UNIT), VRT4700_ERR_NO_DEVICE);
    // The preset text makes the empty string expected below meaningful: the library must have
    // written the terminator itself.
    char log[64] = "untouched";
    EXPECT_EQ(mld6600w::Vrt4700GetSearchLog(log, sizeof log), 1);
    EXPECT_STREQ(log, "") << "an empty directory refuses nothing";
    // Freed before the pipe is closed, because the library was handed its write end. The directory
    // goes last, and rmdir removes it only if it is still empty.
    EXPECT_TRUE(mld6600w::Vrt4700FreeLibrary());

    close(pipeEnds[0]);
    close(pipeEnds[1]);
    unsetenv("VRT4700_DEVICE_DIR");
    rmdir(dir);
}

TEST_F(Binding, RoundTripToTheFftLibrary) {
    ASSERT_TRUE(mld6600fftw::Vrt4700FftLoadLibrary()) << mld6600fftw::kLibraryFileName;
    // Prepares the library for the four-point transform requested below.
    ASSERT_EQ(mld6600fftw::Vrt4700InitFft(4, 2, 2), 1);
    // Full scale 4096 mV, no offset: code c is (4 c - 2048) mV, so these are 1, 0, -1, 0 V.
    const Mld6600FftParams params{0, 0, 4096.0, 0.0};
    // 4 * 762 - 2048 = 1000 mV, 4 * 512 - 2048 = 0 and 4 * 262 - 2048 = -1000 mV: one cosine
    // period over four samples.
    const uint32_t words[4] = {762, 512, 262, 512};
    double re[4], im[4];
    ASSERT_EQ(mld6600fftw::Vrt4700CalcFft(&params, words, re, im), 1);
    // The plain transform sum of 1, 0, -1, 0 is 2 in bins 1 and 3 and 0 in bins 0 and 2. The
    // expected values are half of that, so a cosine of 1 V reads as 1.
    const double expected[4] = {0.0, 1.0, 0.0, 1.0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(re[k], expected[k], 1e-15) << "bin " << k;
        EXPECT_NEAR(im[k], 0.0, 1e-15) << "bin " << k;
    }
    EXPECT_TRUE(mld6600fftw::Vrt4700FftFreeLibrary());
    // The earlier initialisation no longer counts once the handle is gone.
    EXPECT_EQ(mld6600fftw::Vrt4700CalcFft(&params, words, re, im), 0);
}

} // namespace
