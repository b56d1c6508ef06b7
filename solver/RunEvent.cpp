#include "solver/RunEvent.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

RunEvent::RunEvent(const std::string& dataFilePath) : dataFilePath_(dataFilePath) {}

RunEvent::~RunEvent() { release(); }

std::string RunEvent::eventName(const std::string& dataFilePath)
{
    std::string name = dataFilePath;
    for (char& c : name) {
        if (c == '\\')
            c = '/';
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

std::string RunEvent::lockName(const std::string& dataFilePath)
{
    int error = 0;
    return lockName(dataFilePath, &error);
}

std::string RunEvent::lockName(const std::string& dataFilePath, int* error)
{
    const std::string::size_type slash = dataFilePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : dataFilePath.substr(0, slash);
    const std::string name = slash == std::string::npos ? dataFilePath : dataFilePath.substr(slash + 1);
    // The folder is what the paths through links and other spellings have in common: its
    // device and inode, which a rename of the folder keeps as well.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) {
        *error = errno;
        return {};
    }
    // 64-bit FNV-1a: stable across processes and builds, unlike std::hash.
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](const void* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            h ^= static_cast<const unsigned char*>(bytes)[i];
            h *= 1099511628211ull;
        }
    };
    const std::uint64_t device = st.st_dev, inode = st.st_ino;
    mix(&device, sizeof device);
    mix(&inode, sizeof inode);
    const std::string event = eventName(name);
    mix(event.data(), event.size());
    char file[40];
    std::snprintf(file, sizeof file, "morv-run-%016llX.lock", static_cast<unsigned long long>(h));
    return file;
}

bool RunEvent::acquire()
{
    if (lock_.held())
        return true;
    acquireError_ = 0;
    int error = 0;
    const std::string name = lockName(dataFilePath_, &error);
    if (name.empty()) {
        lock_ = RLockFile(); // no lock file said anything this time
        acquireError_ = error;
        return false;
    }
    // Each take opens the files anew, its own open file descriptions, so a second RunEvent of
    // the same file in this process is refused exactly like one in another process.
    switch (lock_.take(name)) {
    case RLockFile::Take::Taken:
        return true;
    case RLockFile::Take::Held:
        return false;
    case RLockFile::Take::Failed:
        acquireError_ = lock_.error();
        return false;
    }
    return false;
}

void RunEvent::release() { lock_.release(); }

std::string RunEvent::refusalText() const
{
    const RLockFile::Finding& found = lock_.found();
    if (acquireError_ == 0)
        return found.path.empty() ? std::string("Already in execution ?")
                                  : "Already in execution ? (" + found.ownerText("the run's lock") + ")";
    if (found.path.empty())
        return std::string("cannot open the run lock: ") + std::strerror(acquireError_);
    return "cannot open the run lock: " + found.reason + "; " + found.ownerText("the run's lock");
}

void RunEvent::set()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    cond_.notify_all();
}

void RunEvent::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

void RunEvent::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this] { return signalled_; });
}

bool RunEvent::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, timeout, [this] { return signalled_; });
}

bool RunEvent::isSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}
