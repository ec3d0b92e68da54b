#include "shared_state.h"

#include "vrt4700_protocol.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrt4700 {
namespace {

// Plain storage: used from the library's load and unload hooks only.
SharedValues g_local{};
SharedValues *g_shared = &g_local;
int g_blockFd = -1; // open for as long as this process holds its lock on the block
char g_name[64];

// A few rounds are enough: another round is needed only when the last holder removed
// the block while this process was waiting for its lock.
constexpr int kAttachRounds = 8;

void MakeSharedName() {
    // FNV-1a of the directory keeps the name short and free of slashes.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : proto::DriverDirectory()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    std::snprintf(g_name, sizeof g_name, "/vrt4700-%lu-%016llx", static_cast<unsigned long>(geteuid()),
                  static_cast<unsigned long long>(hash));
}

// Takes, converts or gives up this process's record lock on the first byte of the block.
// The locks belong to the process, so a forked child holds none of its parent's, and
// the kernel releases them when the process ends. Only `wait` blocks.
bool LockBlock(int fd, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    while (fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Opens the named block and locks it: a write lock when no other process holds one
// (`alone`), else a read lock once the process that is setting the block up has
// finished. -1 when the block cannot be used; -2 when it was removed while waiting.
int OpenAndLockBlock(bool &alone) {
    const int fd = shm_open(g_name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    // A block that someone else owns is not ours to trust.
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    alone = LockBlock(fd, F_WRLCK, false);
    if (!alone && !LockBlock(fd, F_RDLCK, true)) {
        close(fd);
        return -1;
    }
    // The last holder removes the name before it lets go; a block without a name is
    // no longer the one that the next process finds.
    if (fstat(fd, &st) != 0 || st.st_nlink == 0) {
        close(fd);
        return -2;
    }
    if (st.st_size < static_cast<off_t>(sizeof(SharedValues)) &&
        (!alone || ftruncate(fd, sizeof(SharedValues)) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

uint32_t AttachShared() {
    MakeSharedName();
    for (int round = 0; round < kAttachRounds; ++round) {
        bool alone = false;
        const int fd = OpenAndLockBlock(alone);
        if (fd == -2)
            continue;
        if (fd < 0)
            break;
        void *map = mmap(nullptr, sizeof(SharedValues), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            close(fd);
            break;
        }
        g_shared = static_cast<SharedValues *>(map);
        g_blockFd = fd;
        if (!alone)
            return g_shared->attachCount.fetch_add(1) + 1;
        // Nobody else holds the block: start it afresh, then let the others in.
        g_shared->driverVersion = 0;
        g_shared->attachCount = 1;
        LockBlock(fd, F_RDLCK, false);
        return 1;
    }
    g_local.driverVersion = 0;
    g_local.attachCount = 1;
    return 1;
}

void DetachShared() {
    g_shared->attachCount.fetch_sub(1);
    if (g_shared == &g_local)
        return;
    // Only the last holder gets the write lock; it removes the name while it still
    // holds the lock, so nobody attaches to a block on its way out.
    if (LockBlock(g_blockFd, F_WRLCK, false))
        shm_unlink(g_name);
    munmap(g_shared, sizeof(SharedValues));
    g_shared = &g_local;
    close(g_blockFd); // drops the lock
    g_blockFd = -1;
}

SharedValues &Shared() {
    return *g_shared;
}

} // namespace vrt4700
