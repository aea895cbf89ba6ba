// The running program's side of the hand-over: it listens on the socket, takes
// each launch's request (HandOverRequest.h) within the bounds below, answers 'K'
// and only then hands the names on. Only the holder of the lock makes a listener
// (see SingleInstance.h).
#pragma once

#include "app/Descriptor.h"
#include "app/HandOverRequest.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>

#include <list>
#include <memory>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace qmk {

class InstanceListener : public QObject {
    Q_OBJECT

  public:
    // Connections held at once; a new one beyond them replaces the oldest.
    static constexpr int kMaxConnections = 16;
    // A launch sends its whole request at once: a connection whose next part is
    // not complete this long after it came, or after the part before, goes.
    static constexpr int kRequestMs = 2000;
    // And the whole request, however many parts it has, this long after it came.
    static constexpr int kWholeRequestMs = 10000;
    // What the names of unfinished requests hold, all connections together: a
    // request at its bound still fits when it comes alone, and the peers that
    // would take more than this go.
    static constexpr qint64 kMaxHeldBytes = kMaxRequestBytes;

    explicit InstanceListener(QByteArray socketPath, QObject* parent = nullptr);
    ~InstanceListener() override;

    // Makes the socket and listens on it. A socket left by a program that ended
    // without removing it is replaced; a live listener is left alone (false). The
    // socket carries the sticky bit, so that a cleaner of the runtime folder
    // leaves it.
    bool open();
    bool isOpen() const { return listener_.valid(); }
    // Stops listening; every connection goes unanswered.
    void close();
    // Removes the socket that this listener made, if it is still the one there
    // (device and inode).
    void removeSocket();

  signals:
    // One list per launch, in the order they arrive, its files in the order that
    // launch named them; an empty list for a launch without files.
    void filesOpened(const QByteArrayList& files);

  private:
    struct Connection;

    void closeListener();
    void acceptConnections();
    void rest();
    qint64 heldByRequests() const;
    void readFrom(Connection* c);
    void answer(Connection* c);
    void drop(Connection* c);

    QByteArray socketPath_;
    Descriptor listener_;
    // The socket this program made, while it has one.
    dev_t boundDevice_ = 0;
    ino_t boundInode_ = 0;
    bool bound_ = false;
    QSocketNotifier* accepting_ = nullptr;
    // Brings the listener back after the descriptors ran out or it failed.
    QTimer* retry_ = nullptr;
    std::list<std::unique_ptr<Connection>> connections_; // oldest first
};

} // namespace qmk
