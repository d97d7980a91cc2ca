// The login dialog's discovery: a server that answers fills the address control
// and gets its line, unless the user has typed an address or started the login.
// The "server" is a UDP socket on 127.0.0.1 that answers what the dialog asks.
#include "discovery_request.h"
#include "dialog_bridge.h"
#include "dialog_test_support.h"
#include "fake_engine.h"
#include "ipv4_input.h"
#include "login_dialog.h"
#include "template_list_box.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

// The stand-in server's port: the dialog's engine asks it on 127.0.0.1.
int responderPort = 0;

// Plugs into the engine as startServerDiscovery. A free function has no access to the fixture, so
// the port reaches it through responderPort, which must be set before the dialog is built.
bool startOnResponderPort(ServerDiscovery& discovery) {
    return startDiscovery(discovery, responderPort, net::loopbackAddress());
}

class LoginDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(responder, net::NO_SOCKET);
        // Port 0 lets the system pick a free port, so parallel runs do not collide; localPort then
        // reads which one it was.
        ASSERT_EQ(net::bindDatagramPort(responder, 0), 0);
        responderPort = net::localPort(responder);
        EngineCalls engine = fakeEngine();
        engine.startServerDiscovery = startOnResponderPort;
        FakeWorker::instance().reset(WorkerScript::Record);
        // Taken before the constructor, so the printed time includes building and showing the
        // dialog.
        opened = std::chrono::steady_clock::now();
        dialog = std::make_unique<LoginDialog>(state, request, bridge, engine);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void TearDown() override {
        // The dialog goes first, while the socket and the state, request and bridge it was given
        // still exist.
        dialog.reset();
        net::closeSocket(responder);
    }

    void answerRequest(const char* answer) { answerDiscoveryRequest(responder, answer); }

    Ipv4Input* address() { return dialog->control<Ipv4Input>(LOGIN_ADDRESS_INPUT); }
    QStringList infoLines() {
        QStringList texts;
        auto* box = dialog->control<TemplateListBox>(LOGIN_INFO_LIST);
        for (int i = 0; i < box->count(); ++i) texts << box->line(i);
        return texts;
    }

    // GoogleTest builds a new fixture for each test, so each has its own socket, bound afresh in
    // SetUp.
    net::Socket responder = net::createUdpSocket();
    ClientState state;
    LoginRequest request;
    DialogBridge bridge;
    std::unique_ptr<LoginDialog> dialog;
    std::chrono::steady_clock::time_point opened;
};

TEST_F(LoginDiscoveryTest, AServerThatAnswersFillsTheAddressAndIsListed) {
    answerRequest("LANCHAT!1 waiting 2 5\n");
    ASSERT_TRUE(processEventsUntil([&] { return address()->text() == "127.0.0.1"; }))
        << address()->text().toStdString();
    auto filledAfter = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - opened);
    // The answer's numbers, 2 and 5, appear in the line in that order; comparing the whole list
    // also proves that there is exactly one line.
    EXPECT_EQ(infoLines(), QStringList{QString::fromUtf8("Найден сервер 127.0.0.1: ожидает 2 из 5")});
    EXPECT_TRUE(dialog->control(LOGIN_INFO_LIST)->isVisible());
    EXPECT_TRUE(dialog->control(LOGIN_INFO_LABEL)->isVisible());
    // The time is only reported, not checked; 12345 microseconds print as 12.3 ms.
    std::printf("The address was filled %.1f ms after the dialog opened\n",
                static_cast<double>(filledAfter.count()) / 1000.0);
}

TEST_F(LoginDiscoveryTest, AnAddressTypedBeforeTheAnswerStays) {
    address()->setText(QStringLiteral("10.0.0.7"));
    answerRequest("LANCHAT!1 waiting 0 0\n");
    const QString line = QString::fromUtf8("Найден сервер 127.0.0.1: ожидает участников");
    ASSERT_TRUE(processEventsUntil([&] { return infoLines() == QStringList{line}; }))
        << infoLines().join(u'|').toStdString();
    EXPECT_EQ(address()->text(), "10.0.0.7");
}

// A Server started after the dialog opened: the dialog says it is searching, asks
// again, and the later answer fills the address in the search line's place.
TEST_F(LoginDiscoveryTest, AServerThatStartsLaterIsFoundAsTheDialogAsksAgain) {
    answerRequest(nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return !infoLines().isEmpty(); }));
    EXPECT_EQ(infoLines(), QStringList{QString::fromUtf8("Поиск сервера в сети…")});
    EXPECT_TRUE(dialog->control(LOGIN_INFO_LIST)->isVisible());
    ASSERT_TRUE(processEventsUntil([&] { return answerWaitingRequest(responder, "LANCHAT!1 waiting 1 3\n"); }))
        << "the dialog did not ask again";
    ASSERT_TRUE(processEventsUntil([&] { return address()->text() == "127.0.0.1"; }))
        << address()->text().toStdString();
    EXPECT_EQ(infoLines(), QStringList{QString::fromUtf8("Найден сервер 127.0.0.1: ожидает 1 из 3")});
}

}   // namespace

namespace {

// Across a network of two namespaces (scripts/discovery-netns-test.sh): the
// program's own discovery, broadcast on the chat's port, finds the real Server at
// CHAT_DISCOVERY_SERVER on the other side of a veth pair.
TEST(LoginDiscoveryAcrossNetworks, TheServerOnTheNetworkFillsTheAddress) {
    const char* expected = std::getenv("CHAT_DISCOVERY_SERVER");
    if (expected == nullptr) GTEST_SKIP() << "needs a network of its own: scripts/discovery-netns-test.sh";
    ClientState state;
    LoginRequest request;
    DialogBridge bridge;
    EngineCalls engine = fakeEngine();
    engine.startServerDiscovery = startDiscoveryOnChatPort;
    auto opened = std::chrono::steady_clock::now();
    LoginDialog dialog(state, request, bridge, engine);
    dialog.show();
    auto* list = dialog.control<TemplateListBox>(LOGIN_INFO_LIST);
    if (std::getenv("CHAT_DISCOVERY_SERVER_LATER") != nullptr) {
        // The script starts the Server once the dialog has asked in vain.
        ASSERT_TRUE(processEventsUntil([&] { return list->count() > 0; }));
        EXPECT_EQ(list->line(0).toStdString(), "Поиск сервера в сети…");
        std::printf("The dialog searches\n");
        std::fflush(stdout);
    }
    auto* address = dialog.control<Ipv4Input>(LOGIN_ADDRESS_INPUT);
    ASSERT_TRUE(processEventsUntil([&] { return address->text() == QString::fromLatin1(expected); }))
        << address->text().toStdString();
    std::printf("The address is filled\n");
    std::fflush(stdout);
    auto filledAfter = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - opened);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->line(0).toStdString(), std::string("Найден сервер ") + expected + ": ожидает 0 из 2");
    std::printf("Qt: the address was filled %.1f ms after the dialog opened\n",
                static_cast<double>(filledAfter.count()) / 1000.0);
}

}   // namespace
