// The login dialog's discovery under wine: a server that answers fills the IPv4
// address control and gets its line, unless the user has typed an address. The
// "server" is a UDP socket on 127.0.0.1 that answers what the dialog asks.
#include "discovery_request.h"
#include "dialog_harness.h"
#include "login_dialog.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int responderPort = 0;

// The IPv4 address control's address as dotted text, or "" while it is blank.
std::string addressIn(HWND dialog) {
    DWORD packed = 0;
    if (SendDlgItemMessageW(dialog, LOGIN_ADDRESS_INPUT, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&packed)) == 0)
        return "";
    return std::to_string(FIRST_IPADDRESS(packed)) + "." + std::to_string(SECOND_IPADDRESS(packed)) + "." +
           std::to_string(THIRD_IPADDRESS(packed)) + "." + std::to_string(FOURTH_IPADDRESS(packed));
}

bool startOnResponderPort(ServerDiscovery& discovery) {
    return startDiscovery(discovery, responderPort, net::loopbackAddress());
}

class LoginDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(net::startup(), 0);
        responder = net::createUdpSocket();
        ASSERT_NE(responder, net::NO_SOCKET);
        ASSERT_EQ(net::bindDatagramPort(responder, 0), 0);
        responderPort = net::localPort(responder);
        initClientState(state);
        opened = std::chrono::steady_clock::now();
        login.loginKey = keptLoginKey;
        dialog = openDialog(LOGIN_TEMPLATE, loginDialogProcedure, &login);
        ASSERT_NE(dialog, nullptr) << "template 101 could not be made, error " << GetLastError();
        ShowWindow(dialog, SW_SHOW);
    }
    void TearDown() override {
        if (dialog) DestroyWindow(dialog);
        if (responder != net::NO_SOCKET) net::closeSocket(responder);
        net::cleanup();
    }

    void answerRequest(const char* answer) { answerDiscoveryRequest(responder, answer); }
    std::string address() { return addressIn(dialog); }

    net::Socket responder = net::NO_SOCKET;
    ClientState state;
    LoginRequest request;
    WindowPort port;
    LoginDialog login{state, request, port, EngineCalls{.startServerDiscovery = startOnResponderPort}};
    const wchar_t* keptLoginKey = nullptr;   // the user's own last login is not the tests'
    HWND dialog = nullptr;
    std::chrono::steady_clock::time_point opened;
};

TEST_F(LoginDiscoveryTest, AServerThatAnswersFillsTheAddressAndIsListed) {
    answerRequest("LANCHAT!1 waiting 2 5\n");
    ASSERT_TRUE(pumpUntil([&] { return address() == "127.0.0.1"; })) << address();
    auto filledAfter = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - opened);
    EXPECT_EQ(listLines(dialog, LOGIN_INFO_LIST), std::vector<std::string>{"Найден сервер 127.0.0.1: ожидает 2 из 5"});
    EXPECT_TRUE(shown(dialog, LOGIN_INFO_LIST));
    EXPECT_TRUE(shown(dialog, LOGIN_INFO_LABEL));
    std::printf("The address was filled %.1f ms after the dialog opened\n",
                static_cast<double>(filledAfter.count()) / 1000.0);
}

TEST_F(LoginDiscoveryTest, AnAddressTypedBeforeTheAnswerStays) {
    SendDlgItemMessageW(dialog, LOGIN_ADDRESS_INPUT, IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 0, 0, 7));
    answerRequest("LANCHAT!1 waiting 0 0\n");
    const std::vector<std::string> listed{"Найден сервер 127.0.0.1: ожидает участников"};
    ASSERT_TRUE(pumpUntil([&] { return listLines(dialog, LOGIN_INFO_LIST) == listed; }))
        << describe(listLines(dialog, LOGIN_INFO_LIST));
    EXPECT_EQ(address(), "10.0.0.7");
}

// A Server started after the dialog opened: the dialog says it is searching, asks
// again, and the later answer fills the address in the search line's place.
TEST_F(LoginDiscoveryTest, AServerThatStartsLaterIsFoundAsTheDialogAsksAgain) {
    answerRequest(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !listLines(dialog, LOGIN_INFO_LIST).empty(); }));
    EXPECT_EQ(listLines(dialog, LOGIN_INFO_LIST), std::vector<std::string>{"Поиск сервера в сети…"});
    EXPECT_TRUE(shown(dialog, LOGIN_INFO_LIST));
    ASSERT_TRUE(pumpUntil([&] { return answerWaitingRequest(responder, "LANCHAT!1 waiting 1 3\n"); }))
        << "the dialog did not ask again";
    ASSERT_TRUE(pumpUntil([&] { return address() == "127.0.0.1"; })) << address();
    EXPECT_EQ(listLines(dialog, LOGIN_INFO_LIST), std::vector<std::string>{"Найден сервер 127.0.0.1: ожидает 1 из 3"});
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
    initClientState(state);
    LoginRequest request;
    WindowPort port;
    LoginDialog login{state, request, port, EngineCalls{.startServerDiscovery = startDiscoveryOnChatPort}};
    login.loginKey = nullptr;   // the user's own last login is not the tests'
    auto opened = std::chrono::steady_clock::now();
    HWND dialog = openDialog(LOGIN_TEMPLATE, loginDialogProcedure, &login);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    if (std::getenv("CHAT_DISCOVERY_SERVER_LATER") != nullptr) {
        // The script starts the Server once the dialog has asked in vain.
        EXPECT_TRUE(pumpUntil([&] { return !listLines(dialog, LOGIN_INFO_LIST).empty(); }));
        EXPECT_EQ(listLines(dialog, LOGIN_INFO_LIST), std::vector<std::string>{"Поиск сервера в сети…"});
        std::printf("The dialog searches\n");
        std::fflush(stdout);
    }
    EXPECT_TRUE(pumpUntil([&] { return addressIn(dialog) == expected; }, WINE_DEADLINE)) << addressIn(dialog);
    std::printf("The address is filled\n");
    std::fflush(stdout);
    auto filledAfter = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - opened);
    EXPECT_EQ(listLines(dialog, LOGIN_INFO_LIST),
              std::vector<std::string>{std::string("Найден сервер ") + expected + ": ожидает 0 из 2"});
    std::printf("Win32: the address was filled %.1f ms after the dialog opened\n",
                static_cast<double>(filledAfter.count()) / 1000.0);
    DestroyWindow(dialog);
}

}   // namespace
