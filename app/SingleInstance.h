// One running program per user: a later launch hands the files named on its
// command line to the running one, which takes them in as documents to open,
// and the launch ends. This file is the road through start-up; the pieces are
//     InstancePlace.h     where the socket and its lock live, and who may meet
//     InstanceLock.h      the lock that makes a program the running one
//     HandOver.h          a later launch's side: the request and its answer
//     InstanceListener.h  the running program's side: listening and answering
//     HandOverRequest.h   the request's format and bounds
//
// Start-up:
//     SingleInstance instance;
//     switch (instance.start(files)) { ... }  // handed over, listening, or alone
//     connect(&instance, &SingleInstance::filesOpened, ...);  // later launches' files
// A launch that can neither hand over nor listen (no private folder, another
// user's listener, a running program that does not answer) converts its files
// itself. Where the running program does not answer, it waits for that one's
// lock, and once it has it (that program ended), it listens: later launches
// then join it rather than starting a second program.
//
// The running program is the one that holds the lock beside the socket, for its
// whole life. Only the holder makes, replaces or removes the socket, so a program
// still setting its socket up is never taken for one that is gone: a launch that
// finds the lock held waits for the socket. A launch that the running program
// hangs up on without an answer has handed nothing over, and goes round again.
//
// Where the file system has no record locks at all, the socket alone decides, as
// a plain bind is exclusive; only a program slow between taking the socket's
// name and listening on it can then be taken for one that is gone.
#pragma once

#include "app/HandOver.h"
#include "app/InstanceListener.h"
#include "app/InstanceLock.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>

#include <memory>

namespace qmk {

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    enum class Role { HandedOver, Listening, Alone };

    static QByteArray defaultSocketPath();
    static QByteArray lockPathFor(const QByteArray& socketPath);

    // An empty path: this program neither hands over nor listens.
    explicit SingleInstance(QByteArray socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    const QByteArray& socketPath() const { return socketPath_; }

    // Start-up: becomes the running program (Listening), or hands the files to it
    // (HandedOver: this program then ends), waiting for one that is still setting
    // its socket up. Alone when neither can be done, or a termination signal came
    // before the files were taken: this program then converts them itself, or ends.
    // Alone without a termination signal, it listens once the lock is free.
    Role start(const QByteArrayList& files, int timeoutMs = 3000);

    // Hands the files to the running program (see HandOver::send). True only when
    // a program of this user took them. Blocks this thread.
    bool forwardToRunning(const QByteArrayList& files, int timeoutMs = 3000) const;

    // Becomes the running program: takes the lock and listens for later launches.
    // False when another program holds the lock, a live program that holds none
    // listens (one of an earlier version), or the socket cannot be made.
    bool listen();
    bool isListening() const { return listener_.isOpen(); }

  signals:
    // One list per later launch (see InstanceListener::filesOpened).
    void filesOpened(const QByteArrayList& files);

  private:
    Role settle(const QByteArrayList& files, int timeoutMs);
    void listenOnceFree();

    QByteArray socketPath_;
    InstanceLock lock_;
    // The file system has record locks; false once one could not be had at all.
    bool locksHere_ = true;
    InstanceListener listener_;
    std::unique_ptr<LockWaiter> waiter_;
};

} // namespace qmk
