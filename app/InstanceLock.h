// The lock that makes a program the running one: a write lock of an open file
// description on the whole of the file beside the socket, held for the program's
// whole life. The kernel lets go of it when the last descriptor of it closes,
// however the program ends. Where the file system has no record locks at all,
// there is none to take: the socket alone then decides (see SingleInstance.h).
//
// A program that could neither hand over nor take the lock waits for it on a
// thread of its own (LockWaiter), blocked in the kernel, so the wait costs
// nothing while the other program runs.
#pragma once

#include "app/Descriptor.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace qmk {

class InstanceLock {
  public:
    enum class Take {
        Taken,   // this program holds it (also when it did before)
        Held,    // another program holds it
        NoLocks, // the file system has no record locks
        Failed,  // the lock file cannot be had
    };

    // An empty path: there is no lock to take.
    explicit InstanceLock(QByteArray path) : path_(std::move(path)) {}

    // Takes the lock without waiting.
    Take take();
    bool isHeld() const { return fd_.valid(); }
    // A lock that a LockWaiter took.
    void adopt(Descriptor locked) { fd_ = std::move(locked); }
    void release() { fd_.reset(); }
    // The file at the lock's path is still the very one held (device and inode):
    // a cleaner of the folder may have removed it, and a later launch made anew.
    bool stillAtItsPath() const;

    // Whether a program holds the lock at the path, asked without taking it even
    // for a moment, so that the question never keeps a starting program from it.
    // False also where there are no locks.
    static bool heldAt(const QByteArray& path);

  private:
    QByteArray path_;
    Descriptor fd_;
};

// Waits for the lock at the path on a thread of its own; `taken` comes on this
// object's thread once it holds the lock, and never where there are no locks.
// Destroying it ends the wait.
class LockWaiter : public QObject {
    Q_OBJECT

  public:
    explicit LockWaiter(QByteArray path, QObject* parent = nullptr);
    ~LockWaiter() override;

    // The lock, once `taken` came; empty before and after.
    Descriptor takeLock();

  signals:
    void taken();

  private:
    void wait();

    const QByteArray path_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    Descriptor locked_; // under mutex_
    std::promise<void> ended_;
    std::future<void> endedFuture_;
    std::thread thread_;
};

} // namespace qmk
