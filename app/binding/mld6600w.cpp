// Loading the device library with dlopen and binding its entry points with dlsym.
#include "binding/mld6600w.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

namespace mld6600w {
namespace {

// Loads the device library at run time and forwards calls to it through function pointers kept in
// one shared record. A load opens the module, collects the pointers in a local record and
// publishes it whole only when the required names are all present. The wrappers then decide by the
// module handle alone, so that handle must be set together with the pointers and cleared only when
// the library has really been closed. OpenModule and CloseModule hold no state of their own and
// serve the FFT binding as well.
struct Binding {
    void *module = nullptr;
    // decltype takes only the type from the header's declaration and does not evaluate the
    // operand, so naming the function here creates no link dependency on the library.
    decltype(&::Vrt4700GetVersion) getVersion = nullptr;
    decltype(&::Vrt4700Create) create = nullptr;
    decltype(&::Vrt4700Close) close = nullptr;
    decltype(&::Vrt4700GetDevInfo) getDevInfo = nullptr;
    decltype(&::Vrt4700GetMemSize) getMemSize = nullptr;
    decltype(&::Vrt4700SetMode) setMode = nullptr;
    decltype(&::Vrt4700StartSampling) startSampling = nullptr;
    decltype(&::Vrt4700StopSampling) stopSampling = nullptr;
    decltype(&::Vrt4700GetStatus) getStatus = nullptr;
    decltype(&::Vrt4700GetData) getData = nullptr;
    decltype(&::Vrt4700GetEquData) getEquData = nullptr;
    decltype(&::Vrt4700GetLastError) getLastError = nullptr;
    decltype(&::Vrt4700GetSearchLog) getSearchLog = nullptr; // absent from older libraries
};

Binding binding;

// The cast target is deduced from the field, so the pointer has the declared signature. The
// compiler cannot check that the name string belongs to that field; each pair must be kept
// matching by hand. A missing symbol leaves null in the field.
template <typename Function> bool Find(void *module, const char *name, Function &entry) {
    entry = reinterpret_cast<Function>(dlsym(module, name));
    return entry != nullptr;
}

} // namespace

void *OpenModule(const char *fileName) noexcept {
    // Null has to be stopped here: dlopen(nullptr) succeeds with a handle for the main program
    // itself.
    if (fileName == nullptr || *fileName == '\0')
        return nullptr;
    if (std::strchr(fileName, '/') == nullptr) {
        char path[PATH_MAX];
        // readlink does not terminate its result, so one byte is held back for the zero written
        // below.
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length > 0) {
            path[length] = '\0';
            const char *slash = std::strrchr(path, '/');
            // Length of the folder part including its slash: for "/opt/app/run" the last slash is
            // at index 8, so folder is 9 and the file name replaces "run".
            const std::size_t folder = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
            const std::size_t name = std::strlen(fileName);
            // The strict comparison leaves room for the terminating zero, which the name + 1 bytes
            // copied below include.
            if (folder + name < sizeof path) {
                std::memcpy(path + folder, fileName, name + 1);
                // RTLD_NOW makes a library with unresolved functions fail here instead of at a
                // later call.
                if (void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL))
                    return module;
            }
        }
    }
    // Reached for a name with a slash, and as the fallback when the executable's path is
    // unavailable, the joined path is too long or the folder holds no loadable copy.
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

bool Vrt4700LoadLibrary() noexcept {
    return Vrt4700LoadLibrary(kLibraryFileName);
}

bool Vrt4700LoadLibrary(const char *fileName) noexcept {
    // Loading over a live handle would lose the only copy of it, and the first library could no
    // longer be closed.
    if (binding.module != nullptr)
        return false;
    void *module = OpenModule(fileName);
    if (module == nullptr)
        return false;
    // Looked up in this order; the handle is kept only when every name is found.
    Binding found;
    if (!Find(module, "Vrt4700GetVersion", found.getVersion) ||
        !Find(module, "Vrt4700Create", found.create) || !Find(module, "Vrt4700Close", found.close) ||
        !Find(module, "Vrt4700GetDevInfo", found.getDevInfo) ||
        !Find(module, "Vrt4700GetMemSize", found.getMemSize) ||
        !Find(module, "Vrt4700SetMode", found.setMode) ||
        !Find(module, "Vrt4700StartSampling", found.startSampling) ||
        !Find(module, "Vrt4700StopSampling", found.stopSampling) ||
        !Find(module, "Vrt4700GetStatus", found.getStatus) ||
        !Find(module, "Vrt4700GetData", found.getData) ||
        !Find(module, "Vrt4700GetEquData", found.getEquData) ||
        !Find(module, "Vrt4700GetLastError", found.getLastError)) {
        dlclose(module);
        return false;
    }
    // The result is ignored on purpose: when the symbol is missing the pointer stays null, which
    // Vrt4700GetSearchLog tests for itself.
    Find(module, "Vrt4700GetSearchLog", found.getSearchLog);
    found.module = module;
    // Replacing the whole record also overwrites a search log pointer left from a library bound
    // earlier.
    binding = found;
    return true;
}

bool CloseModule(void *&module) noexcept {
    if (module == nullptr)
        return true;
    // The handle is cleared only after dlclose reports success, so after a refusal the wrappers
    // keep working and the close can be repeated.
    if (dlclose(module) != 0)
        return false;
    module = nullptr;
    return true;
}

// The entry pointers stay; the wrappers test the handle only.
bool Vrt4700FreeLibrary() noexcept {
    return CloseModule(binding.module);
}

void *Vrt4700LibraryHandle() noexcept {
    return binding.module;
}

int Vrt4700GetVersion(uint32_t *driverVersion, uint32_t *libraryVersion) noexcept {
    return binding.module ? binding.getVersion(driverVersion, libraryVersion) : 0;
}
int Vrt4700Create(uint16_t *unitNo, intptr_t window, uint32_t messageBase) noexcept {
    return binding.module ? binding.create(unitNo, window, messageBase) : 0;
}
int Vrt4700Close(uint32_t unitNo) noexcept {
    return binding.module ? binding.close(unitNo) : 0;
}
int Vrt4700GetDevInfo(uint32_t unitNo, uint8_t *devInfo26) noexcept {
    return binding.module ? binding.getDevInfo(unitNo, devInfo26) : 0;
}
int Vrt4700GetMemSize(uint32_t unitNo, uint32_t *memoryType) noexcept {
    return binding.module ? binding.getMemSize(unitNo, memoryType) : 0;
}
int Vrt4700SetMode(uint32_t unitNo, const uint32_t *modeRecord21) noexcept {
    return binding.module ? binding.setMode(unitNo, modeRecord21) : 0;
}
int Vrt4700StartSampling(uint32_t unitNo, uint32_t startArg) noexcept {
    return binding.module ? binding.startSampling(unitNo, startArg) : 0;
}
int Vrt4700StopSampling(uint32_t unitNo) noexcept {
    return binding.module ? binding.stopSampling(unitNo) : 0;
}
int Vrt4700GetStatus(uint32_t unitNo, uint32_t *status, uint32_t *buffered, uint32_t *unitWords) noexcept {
    return binding.module ? binding.getStatus(unitNo, status, buffered, unitWords) : 0;
}
int Vrt4700GetData(uint32_t unitNo, uint32_t count, uint32_t *dest) noexcept {
    return binding.module ? binding.getData(unitNo, count, dest) : 0;
}
int Vrt4700GetEquData(uint32_t unitNo, uint32_t *phase) noexcept {
    return binding.module ? binding.getEquData(unitNo, phase) : 0;
}
uint32_t Vrt4700GetLastError(uint32_t unitNo) noexcept {
    return binding.module ? binding.getLastError(unitNo) : 0xFFFFFFFFu;
}
int Vrt4700GetSearchLog(char *text, uint32_t size) noexcept {
    return binding.module && binding.getSearchLog ? binding.getSearchLog(text, size) : 0;
}

} // namespace mld6600w
