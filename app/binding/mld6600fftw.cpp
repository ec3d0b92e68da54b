// Loading the FFT library with dlopen and binding its entry points with dlsym.
#include "binding/mld6600fftw.h"

#include "binding/mld6600w.h"

#include <dlfcn.h>

namespace mld6600fftw {
namespace {

// Loads the FFT library at run time and forwards two calls to it. A load fills a local record and
// copies it over the shared one only once both symbols are found, so the wrappers, which test just
// the module handle, never meet a null entry pointer. They return 0 until a load succeeds and
// again after a successful free.
struct Binding {
    void *module = nullptr;
    decltype(&::Vrt4700InitFft) initFft = nullptr;
    decltype(&::Vrt4700CalcFft) calcFft = nullptr;
};

Binding binding;

template <typename Function> bool Find(void *module, const char *name, Function &entry) {
    entry = reinterpret_cast<Function>(dlsym(module, name));
    return entry != nullptr;
}

} // namespace

bool Vrt4700FftLoadLibrary() noexcept {
    return Vrt4700FftLoadLibrary(kLibraryFileName);
}

bool Vrt4700FftLoadLibrary(const char *fileName) noexcept {
    if (binding.module != nullptr)
        return false;
    void *module = mld6600w::OpenModule(fileName);
    if (module == nullptr)
        return false;
    Binding found;
    if (!Find(module, "Vrt4700InitFft", found.initFft) || !Find(module, "Vrt4700CalcFft", found.calcFft)) {
        // Drops the reference OpenModule took. The shared record has not been written yet, so it
        // still reads as not loaded and a later load can be tried.
        dlclose(module);
        return false;
    }
    found.module = module;
    binding = found;
    return true;
}

// The entry pointers stay; the wrappers test the handle only.
bool Vrt4700FftFreeLibrary() noexcept {
    return mld6600w::CloseModule(binding.module);
}

void *Vrt4700FftLibraryHandle() noexcept {
    return binding.module;
}

int Vrt4700InitFft(int32_t n, int32_t m, int32_t t) noexcept {
    return binding.module ? binding.initFft(n, m, t) : 0;
}

int Vrt4700CalcFft(const void *params24, const uint32_t *words, double *resultRe, double *resultIm) noexcept {
    return binding.module ? binding.calcFft(params24, words, resultRe, resultIm) : 0;
}

} // namespace mld6600fftw
