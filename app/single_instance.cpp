// One program per workspace on the Qt desktop: the running program listens on a
// local socket named after its workspace, and a second one asks it to come to the front.
#ifdef ZORBEL_WITH_QT

#include "app/single_instance.h"

#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>

#include "app/workspace_lock.h"
#include "host/data/file_key.h"

namespace app {

namespace {

const char* const kRaise = "raise\n";

// One name per user and workspace.
QString serverName(const std::filesystem::path& workspace) {
    QByteArray key = QByteArray::fromStdString(host::data::fileKey(workspace));
    QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16);
    return QString("zorbel-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

}  // namespace

struct InstanceServer::Impl {
    QLocalServer server;
    std::function<void()> raise;
};

InstanceServer::InstanceServer(const std::filesystem::path& workspace, std::function<void()> raise)
    : impl_(std::make_unique<Impl>()) {
    impl_->raise = std::move(raise);
    QString name = serverName(workspace);
    // This program holds the workspace's lock: a socket left there belongs to one that died.
    QLocalServer::removeServer(name);
    impl_->server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!impl_->server.listen(name)) return;  // then a second program only shows its box
    Impl* m = impl_.get();
    QObject::connect(&m->server, &QLocalServer::newConnection, [m] {
        while (QLocalSocket* s = m->server.nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::readyRead, s, [m, s] {
                if (s->readAll().contains("raise") && m->raise) m->raise();
                s->disconnectFromServer();
            });
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

InstanceServer::~InstanceServer() = default;

void tellAlreadyRunning(const std::filesystem::path& workspace, int argc, char** argv) {
    std::unique_ptr<QApplication> own;
    static char name[] = "zorbel";
    static char* fallback[] = {name, nullptr};
    static int count = argc > 0 && argv ? argc : 1;
    if (!QCoreApplication::instance()) own = std::make_unique<QApplication>(count, argc > 0 && argv ? argv : fallback);
    {
        QLocalSocket socket;
        socket.connectToServer(serverName(workspace));
        if (socket.waitForConnected(1000)) {
            socket.write(kRaise);
            socket.waitForBytesWritten(1000);
            socket.waitForDisconnected(1000);
        }
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::information(nullptr, "Zorbel", kAlreadyRunning);
}

}  // namespace app

#endif  // ZORBEL_WITH_QT
