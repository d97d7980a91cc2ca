// lanchat-web: lets browsers join the LAN chat. Serves the chat page, and for every
// browser that joins holds one connection to the Server, as a Client would.
//
// It needs no console: it prints where the page is served and then runs until
// it is stopped (a signal ends it, and the system closes every connection, which
// the Server sees as those participants leaving).
#include "bridge_options.h"
#include "page_listener.h"
#include "web_bridge.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>

#include <cstdio>

namespace {

// The addresses to give the participants: the one listened on, or for every
// interface each IPv4 address of this computer that others can reach.
void printPageAddresses(const BridgeOptions& options) {
    QList<QHostAddress> addresses;
    const QHostAddress listened(QString::fromLatin1(options.listenAddress));
    if (listened != QHostAddress::AnyIPv4) {
        addresses.append(listened);
    } else {
        for (const QHostAddress& address : QNetworkInterface::allAddresses())
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) addresses.append(address);
        if (addresses.isEmpty()) addresses.append(QHostAddress::LocalHost);
    }
    for (const QHostAddress& address : addresses)
        std::printf("Chat page: http://%s:%d/\n", address.toString().toLatin1().constData(), options.listenPort);
    std::fflush(stdout);
}

}   // namespace

int main(int argc, char** argv) {
    const BridgeOptions options = parseBridgeCommandLine(argc, argv, stdout, stderr);
    if (options.exitNow) return options.exitStatus;

    QCoreApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("lanchat-web"));
    application.setApplicationVersion(QStringLiteral(CHAT_VERSION));

    SessionSettings settings;
    settings.serverAddress = options.serverAddress;
    settings.resumeGraceMs = options.resumeGraceSeconds * 1000;
    WebBridge bridge(settings);
    for (int i = 0; i < options.allowedHostCount; ++i) bridge.allowHost(QString::fromLatin1(options.allowedHosts[i]));

    auto* listener = new PageListener(&bridge);
    if (!listener->listen(QHostAddress(QString::fromLatin1(options.listenAddress)),
                          static_cast<quint16>(options.listenPort))) {
        std::fprintf(stderr, "lanchat-web: cannot listen on %s:%d: %s\n", options.listenAddress, options.listenPort,
                     listener->errorString().toLocal8Bit().constData());
        return 1;
    }
    bridge.serve(listener);
    std::printf("lanchat-web %s: participants join the Server at %s through this page\n", CHAT_VERSION,
                options.serverAddress);
    printPageAddresses(options);
    return application.exec();
}
