// One program per workspace on the Qt desktop: the running program listens on a
// local socket named after its workspace, and a second one asks it to come to the front.
// A plain Unix socket watched by Qt's event loop: the start does not load a network library.
#ifdef ZORBEL_WITH_QT

#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>
#include <cstring>
#include <vector>

#include "app/workspace_lock.h"
#include "host/core/file_descriptor.h"
#include "host/data/file_key.h"

namespace app {

namespace {

const char* const kRaise = "raise\n";

// One name per user and workspace, in the folder for temporary files.
std::string socketPath(const std::filesystem::path& workspace) {
    QByteArray key = QByteArray::fromStdString(host::data::fileKey(workspace));
    QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    QString name = QString("zorbel-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
    return (QDir::tempPath() + "/" + name).toStdString();
}

// The socket address of `path`; false when the path does not fit one.
bool addressOf(const std::string& path, sockaddr_un* a) {
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    if (path.size() >= sizeof a->sun_path) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size());
    return true;
}

}  // namespace

struct InstanceServer::Impl {
    host::FileDescriptor listener;
    std::string path;
    std::unique_ptr<QSocketNotifier> incoming;
    std::function<void()> raise;

    // A second program's request: a connection that says "raise".
    void accept() {
        host::FileDescriptor peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!peer.valid()) return;
        // The request is in the socket once the peer is connected; a peer
        // that says nothing in a moment is not waited for longer.
        pollfd p{peer.get(), POLLIN, 0};
        char text[64];
        ssize_t got = ::poll(&p, 1, 200) > 0 ? ::read(peer.get(), text, sizeof text - 1) : -1;
        if (got <= 0) return;
        text[got] = '\0';
        if (std::strstr(text, "raise") && raise) raise();
    }
};

InstanceServer::InstanceServer(const std::filesystem::path& workspace, std::function<void()> raise)
    : impl_(std::make_unique<Impl>()) {
    impl_->raise = std::move(raise);
    impl_->path = socketPath(workspace);
    sockaddr_un a;
    if (!addressOf(impl_->path, &a)) return;  // then a second program only shows its box
    host::FileDescriptor s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.valid()) return;
    // This program holds the workspace's lock: a socket left there belongs to one that died.
    ::unlink(impl_->path.c_str());
    // Only this user may connect: the socket is made without rights for others.
    const mode_t before = ::umask(077);
    const bool bound = ::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::umask(before);
    if (!bound || ::listen(s.get(), 4) != 0) return;
    impl_->listener = std::move(s);
    impl_->incoming = std::make_unique<QSocketNotifier>(impl_->listener.get(), QSocketNotifier::Read);
    Impl* m = impl_.get();
    QObject::connect(impl_->incoming.get(), &QSocketNotifier::activated, [m] { m->accept(); });
}

InstanceServer::~InstanceServer() {
    if (!impl_->listener.valid()) return;
    impl_->incoming.reset();
    impl_->listener.reset();
    ::unlink(impl_->path.c_str());
}

bool askToRaise(const std::filesystem::path& workspace) {
    sockaddr_un a;
    if (!addressOf(socketPath(workspace), &a)) return false;
    host::FileDescriptor s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid() || ::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    // The request stays in the socket for the running program to read when it gets to it.
    const ssize_t n = static_cast<ssize_t>(std::strlen(kRaise));
    return ::send(s.get(), kRaise, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
}

void tellAlreadyRunning(const std::filesystem::path& workspace, int argc, char** argv) {
    std::unique_ptr<QApplication> own;
    static char name[] = "zorbel";
    static char* fallback[] = {name, nullptr};
    static int count = argc > 0 && argv ? argc : 1;
    if (!QCoreApplication::instance()) own = std::make_unique<QApplication>(count, argc > 0 && argv ? argv : fallback);
    askToRaise(workspace);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::information(nullptr, "Zorbel", kAlreadyRunning);
}

}  // namespace app

#endif  // ZORBEL_WITH_QT
