// Client.exe under wine with the Linux Server: a Windows participant and the test's
// own participant (a plain socket) chat in Russian. The Windows dialogs are driven
// with the keyboard (and the final button with the mouse) through xdotool on the display given in DISPLAY, with the
// Russian keyboard layout already set (scripts/display-session.sh); what the
// Windows client sends is checked on the wire.
//
// With CHAT_SCREENSHOT_DIR set, the test also saves pictures of both dialogs there
// (login-ready-windows.png, chat-windows.png), window-manager frame included, and
// a picture of the whole display when a test fails.
#include "child_process.h"
#include "desktop_driver.h"
#include "program_run.h"
#include "server_process.h"
#include "tcp_peer.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Code page 1251 forms of the Cyrillic texts.
const std::string ANYA_1251 = "\xE0\xED\xFF";                                       // аня
const std::string BORIS_1251 = "\xE1\xEE\xF0\xE8\xF1";                              // борис
const std::string HELLO_1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xE1\xEE\xF0\xE8\xF1!";   // Привет, борис!
const std::string REPLY_1251 = "\xCA\xE0\xEA \xE4\xE5\xEB\xE0, \xE0\xED\xFF?";      // Как дела, аня?
const std::string VERA_1251 = "\xE2\xE5\xF0\xE0";                                   // вера

// The middle of the login's final button, in dialog units of the 316 x 158
// template: (239 + 70 / 2, 93 + 33 / 2). The worker shows the button only once it
// has the roster, a moment after the server sent it, and nothing outside the
// program tells that moment; a click on the spot before then meets the dialog's
// background.
constexpr GridPoint FINAL_BUTTON = {274, 109, 316, 158};

class WineClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && *display != '\0')
            << "needs a display with the Russian layout: run it through scripts/test-windows.sh";
    }

    void TearDown() override {
        if (HasFailure()) {
            saveScreen();
            std::cerr << "Server console:\n"
                      << (server ? server->output() : std::string()) << '\n'
                      << "Client.exe output:\n"
                      << (client ? client->output() : std::string()) << '\n';
        }
        if (client) client->stop(3s);
        server.reset();
    }

    std::string waitForWindow(const std::string& title) { return desktop.waitForWindow("Чат", title); }

    void type(const std::string& window, const std::string& text) { desktop.type(window, text); }

    void keys(const std::string& window, const std::vector<std::string>& names) { desktop.keys(window, names); }

    void startServer(int participants) {
        server.emplace(ServerProcess::Console::Pipe);
        ASSERT_TRUE(serverSays("Enter num of clients"));
        server->type(std::to_string(participants) + "\n");
        ASSERT_TRUE(serverSays("Waiting users!"));
    }

    ::testing::AssertionResult serverSays(const std::string& text) {
        return server->waitFor(text, 1, 0, WINE_DEADLINE);
    }

    // Starts Client.exe on a Windows of `locale` (cmake/wine-run.sh) and returns its
    // login window.
    std::string openLogin(const std::string& locale) {
        // Each test is a first start: no nickname or address from the one before.
        for (const char* value : {"LastNickname", "LastAddress"})
            runProgram({WINE_RUN, "reg", "delete", "HKCU\\Software\\lanchat", "/v", value, "/f"});
        client = std::make_unique<ChildProcess>(
            std::vector<std::string>{WINE_RUN, WINDOWS_CLIENT},
            ChildOptions{.errors = Errors::WithOutput, .environment = {"CHAT_WINE_LOCALE=" + locale}});
        if (!client->started()) {
            ADD_FAILURE() << "cannot start " << WINDOWS_CLIENT << " under wine";
            return {};
        }
        client->closeInput();
        return waitForWindow("Чат");
    }

    // Logs in as аня with the server's address typed, and waits until the server has her.
    std::string logInAsAnya(const std::string& locale = "ru_RU.UTF-8") {
        const std::string login = openLogin(locale);
        if (login.empty()) return {};
        type(login, "аня");
        keys(login, {"Tab"});
        type(login, "127.0.0.1");
        // Tab passes the check box and reaches "Готово"; Enter presses the button that has the focus.
        keys(login, {"Tab", "Tab", "Return"});
        EXPECT_TRUE(serverSays("New user #1 "));
        return login;
    }

    // Presses "Начать чат" with the mouse until the chat window titled `chatTitle`
    // opens, and returns it.
    std::string startChat(const std::string& login, const std::string& chatTitle) {
        std::string chat;
        desktop.clickUntil(login, FINAL_BUTTON, [&] {
            for (const auto& [id, name] : desktop.windows("Чат"))
                if (name == chatTitle) chat = id;
            return !chat.empty();
        });
        return chat;
    }

    // Boris, the test's participant on a plain socket, once the server has every slot.
    void joinAsBoris(TcpPeer& boris) {
        ASSERT_TRUE(boris.connected());
        ASSERT_TRUE(serverSays("All users register!"));
        boris.send(BORIS_1251);
        EXPECT_TRUE(boris.receives("1 " + ANYA_1251 + "\n", WINE_DEADLINE))
            << "the nickname must reach the server as typed, in code page 1251";
        ASSERT_TRUE(serverSays("Chat started!"));
    }

    // The transcripts Client.exe has written in the wine prefix's %LOCALAPPDATA%\lanchat.
    static std::vector<std::filesystem::path> transcripts() {
        std::vector<std::filesystem::path> files;
        const char* prefix = std::getenv("WINEPREFIX");
        std::error_code error;
        if (prefix == nullptr) return files;
        for (const auto& user :
             std::filesystem::directory_iterator(std::filesystem::path(prefix) / "drive_c/users", error)) {
            const std::filesystem::path folder = user.path() / "AppData/Local/lanchat";
            for (const auto& file : std::filesystem::directory_iterator(folder, error)) files.push_back(file.path());
        }
        return files;
    }

    // The one transcript that is not in `before`, or "" when there is none yet.
    static std::filesystem::path newTranscript(const std::vector<std::filesystem::path>& before) {
        for (const auto& file : transcripts())
            if (std::find(before.begin(), before.end(), file) == before.end()) return file;
        return {};
    }

    static std::string fileText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The window with its window-manager frame, as a PNG file in CHAT_SCREENSHOT_DIR.
    void saveScreenshot(const std::string& window, const std::string& name) {
        const char* folder = std::getenv("CHAT_SCREENSHOT_DIR");
        if (folder == nullptr || *folder == '\0') return;
        ASSERT_FALSE(std::string(XWD_PATH).empty() || std::string(XWININFO_PATH).empty())
            << "screenshots need xwd and xwininfo";
        std::this_thread::sleep_for(300ms);   // the last repaint after the change the test waited for
        const std::string path = (std::filesystem::path(folder) / name).string();
        const ProgramRun saved = runProgram({"/bin/sh", "-c",
                                             "xwd -silent -id \"$1\" | xwdtopnm 2>/dev/null | pnmtopng > \"$2\"", "sh",
                                             frameOf(window), path});
        EXPECT_EQ(saved.exitStatus, 0) << "could not write " << path << ": " << saved.err;
    }

    // What the display showed when a step failed, as failure-<test>.png in
    // CHAT_SCREENSHOT_DIR: the login's information lines tell how far the program got.
    void saveScreen() {
        const char* folder = std::getenv("CHAT_SCREENSHOT_DIR");
        if (folder == nullptr || *folder == '\0' || std::string(XWD_PATH).empty()) return;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string path = (std::filesystem::path(folder) / ("failure-" + name + ".png")).string();
        runProgram({"/bin/sh", "-c", "xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng > \"$1\"", "sh", path});
        std::cerr << "The display at the failure: " << path << '\n';
    }

    // The window manager's frame around `window`: its ancestor just below the root.
    std::string frameOf(std::string window) {
        for (int depth = 0; depth < 10; ++depth) {
            std::string tree = runProgram({XWININFO_PATH, "-tree", "-id", window}).out;
            std::string root = idAfter(tree, "Root window id: ");
            std::string parent = idAfter(tree, "Parent window id: ");
            if (parent.empty() || parent == root) return window;
            window = parent;
        }
        return window;
    }

    static std::string idAfter(const std::string& text, const std::string& label) {
        std::size_t at = text.find(label);
        if (at == std::string::npos) return {};
        std::istringstream rest(text.substr(at + label.size()));
        std::string id;
        rest >> id;
        return id;
    }

    // The display comes from scripts/test-windows.sh, with a window manager on it.
    const DesktopDriver desktop{DesktopOptions{
        .xdotool = XDOTOOL_PATH, .windowManager = true, .onlyVisible = true, .stepTimeout = WINE_DEADLINE}};
    std::optional<ServerProcess> server;
    std::unique_ptr<ChildProcess> client;
};

TEST_F(WineClientTest, ChatsInRussianWithALinuxParticipantAndLeavesByEsc) {
    const std::vector<std::filesystem::path> before = transcripts();
    ASSERT_NO_FATAL_FAILURE(startServer(2));
    const std::string login = logInAsAnya();
    ASSERT_FALSE(login.empty());
    TcpPeer boris;
    ASSERT_NO_FATAL_FAILURE(joinAsBoris(boris));
    EXPECT_NE(server->output().find("User #1 nickname: аня"), std::string::npos);
    saveScreenshot(login, "login-ready-windows.png");

    const std::string chat = startChat(login, "Чат (аня)");
    ASSERT_FALSE(chat.empty());

    // Enter sends, wherever the focus is: first in the input, then on the chat list.
    type(chat, "Привет, борис!");
    keys(chat, {"Return"});
    EXPECT_TRUE(boris.receives("0:" + HELLO_1251 + "\n", WINE_DEADLINE));
    EXPECT_TRUE(serverSays("User #1 (аня) sended a text \"Привет, борис!\" (14 bytes)"));

    boris.send(REPLY_1251);
    EXPECT_TRUE(serverSays("User #2 (борис) sended a text \"Как дела, аня?\""));
    type(chat, "хорошо: 100%");
    keys(chat, {"Tab", "Tab", "Return"});
    EXPECT_TRUE(boris.receives("0:\xF5\xEE\xF0\xEE\xF8\xEE: 100%\n", WINE_DEADLINE));

    // Esc leaves: the program ends with 0, and the connection's end reaches the
    // server, which tells Boris and then ends the chat of one.
    keys(chat, {"Escape"});
    EXPECT_EQ(client->waitExit(WINE_DEADLINE), 0);
    EXPECT_TRUE(boris.receives("0\n", WINE_DEADLINE));
    EXPECT_TRUE(serverSays("User #1 (аня) disconnect"));
    // The transcript's last line, with its time, says the user left.
    const std::filesystem::path file = newTranscript(before);
    ASSERT_FALSE(file.empty()) << "no transcript was written";
    const std::string text = fileText(file);
    const std::string left = " Вы вышли из чата\r\n";
    ASSERT_GT(text.size(), left.size() + 8) << text;
    EXPECT_EQ(text.compare(text.size() - left.size(), left.size(), left), 0) << text;
    EXPECT_EQ(text[text.size() - left.size() - 3], ':') << text;
    EXPECT_TRUE(boris.closedWithoutData(WINE_DEADLINE));
    EXPECT_TRUE(serverSays("Quit successful!"));
    server->type("\n");
    server->closeInput();
    EXPECT_EQ(server->waitExit(WINE_DEADLINE), 0);
}

// On an English Windows (ANSI code page 1252, no Cyrillic) the windows still show
// and take Cyrillic, and the wire still gets code page 1251.
TEST_F(WineClientTest, OnAnEnglishWindowsLeftAloneTheChatClosesAndTheSpaceBarEndsIt) {
    ASSERT_NO_FATAL_FAILURE(startServer(2));
    const std::string login = logInAsAnya("en_US.UTF-8");
    ASSERT_FALSE(login.empty());
    TcpPeer boris;
    ASSERT_NO_FATAL_FAILURE(joinAsBoris(boris));
    const std::string chat = startChat(login, "Чат (аня)");
    ASSERT_FALSE(chat.empty());
    type(chat, "Привет, борис!");
    keys(chat, {"Return"});
    EXPECT_TRUE(boris.receives("0:" + HELLO_1251 + "\n", WINE_DEADLINE));

    // Boris leaves: the Windows client takes the leave notice, is alone and closes.
    boris.close();
    ASSERT_FALSE(waitForWindow("Чат (аня) - закрытие чата").empty());
    keys(chat, {"space"});
    EXPECT_EQ(client->waitExit(WINE_DEADLINE), 0);
}

// Three chat; what the chat list showed is in the transcript while the chat runs,
// and still there, whole, once the program has been killed.
TEST_F(WineClientTest, ThreeChatAndAKilledProgramLeavesItsTranscriptWhole) {
    ASSERT_NO_FATAL_FAILURE(startServer(3));
    const std::vector<std::filesystem::path> before = transcripts();
    const std::string login = logInAsAnya();
    ASSERT_FALSE(login.empty());
    TcpPeer boris;
    ASSERT_TRUE(boris.connected());
    ASSERT_TRUE(serverSays("New user #2 "));
    TcpPeer vera;
    ASSERT_TRUE(vera.connected());
    ASSERT_TRUE(serverSays("All users register!"));
    boris.send(BORIS_1251);
    ASSERT_TRUE(serverSays("User #2 nickname: борис"));
    vera.send(VERA_1251);
    EXPECT_TRUE(boris.receives("1 " + ANYA_1251 + "\n" + VERA_1251 + "\n", WINE_DEADLINE));
    EXPECT_TRUE(vera.receives("2 " + ANYA_1251 + "\n" + BORIS_1251 + "\n", WINE_DEADLINE));
    ASSERT_TRUE(serverSays("Chat started!"));
    const std::string chat = startChat(login, "Чат (аня)");
    ASSERT_FALSE(chat.empty());

    type(chat, "Привет, борис и вера!");
    keys(chat, {"Return"});
    const std::string hello = "0:\xCF\xF0\xE8\xE2\xE5\xF2, \xE1\xEE\xF0\xE8\xF1 \xE8 \xE2\xE5\xF0\xE0!\n";
    EXPECT_TRUE(boris.receives(hello, WINE_DEADLINE));
    EXPECT_TRUE(vera.receives(hello, WINE_DEADLINE));
    const std::string lunch =
        "\xC7\xE4\xF0\xE0\xE2\xF1\xF2\xE2\xF3\xE9\xF2\xE5! \xCA\xF2\xEE \xE8\xE4\xB8\xF2 \xED\xE0 \xEE\xE1\xE5\xE4 "
        "\xE2 \xF1\xF2\xEE\xEB\xEE\xE2\xF3\xFE \xED\xE0 \xE2\xF2\xEE\xF0\xEE\xEC \xFD\xF2\xE0\xE6\xE5? \xDF "
        "\xE7\xE0\xE9\xEC\xF3 \xF1\xF2\xEE\xEB \xF3 \xEE\xEA\xED\xE0.";
    boris.send(REPLY_1251);
    EXPECT_TRUE(vera.receives("1:" + REPLY_1251 + "\n", WINE_DEADLINE));
    vera.send(lunch);
    EXPECT_TRUE(boris.receives("2:" + lunch + "\n", WINE_DEADLINE));
    type(chat, "Иду, займи на троих");
    keys(chat, {"Return"});
    const std::string coming = "0:\xC8\xE4\xF3, \xE7\xE0\xE9\xEC\xE8 \xED\xE0 \xF2\xF0\xEE\xE8\xF5\n";
    EXPECT_TRUE(boris.receives(coming, WINE_DEADLINE));
    EXPECT_TRUE(vera.receives(coming, WINE_DEADLINE));
    boris.send("\xC8 \xFF!");   // И я!
    EXPECT_TRUE(vera.receives("1:\xC8 \xFF!\n", WINE_DEADLINE));

    // Every line shown is on the disk while the chat runs.
    const std::vector<std::string> shown = {
        " аня: Привет, борис и вера!\r\n", " борис: Как дела, аня?\r\n",
        " вера: Здравствуйте! Кто идёт на обед в столовую на втором этаже? Я займу стол у окна.\r\n",
        " аня: Иду, займи на троих\r\n", " борис: И я!\r\n"};
    std::filesystem::path file;
    std::string text;
    const bool written = waitUntil(
        [&] {
        if (file.empty()) file = newTranscript(before);
        text = file.empty() ? std::string() : fileText(file);
        return text.find(shown.back()) != std::string::npos;
        },
        WINE_DEADLINE);
    ASSERT_TRUE(written) << "transcript " << file << ":\n" << text;
    saveScreenshot(chat, "chat-windows.png");
    EXPECT_NE(text.find("Свой ник: аня\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Участники:\r\n"), std::string::npos) << text;
    std::size_t at = 0;
    for (const std::string& line : shown) {
        at = text.find(line, at);
        EXPECT_NE(at, std::string::npos) << "in order: " << line << "\n" << text;
    }

    // Killed as a crash would end it: the file stays as it was, and the others see Anya leave.
    client->sendSignal(SIGKILL);
    EXPECT_EQ(client->waitExit(WINE_DEADLINE), -2);
    EXPECT_EQ(fileText(file), text);
    EXPECT_TRUE(boris.receives("0\n", WINE_DEADLINE));
    EXPECT_TRUE(vera.receives("0\n", WINE_DEADLINE));
}

}   // namespace
