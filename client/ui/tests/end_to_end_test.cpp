// A whole chat with the real programs: Server and two Client processes on a
// virtual X display, driven with the keyboard through xdotool. A third
// participant, played by the test over a plain socket, sees the bytes on the
// wire exactly as the server relays them.
#include "child_process.h"
#include "server_process.h"
#include "tcp_client.h"

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto STEP_TIMEOUT = 15s;

// Code page 1251 forms of the Cyrillic texts typed below.
const std::string ANYA_1251 = "\xE0\xED\xFF";                                   // аня
const std::string HELLO_1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xE1\xEE\xF0\xE8\xF1!";  // Привет, борис!
const std::string REPLY_1251 = "hi \xE0\xED\xFF: \xEA\xE0\xEA \xE4\xE5\xEB\xE0?";   // hi аня: как дела?

// The US keymap plus the 33 Russian letters (lower and upper case) on keys the
// US map leaves to multimedia functions.
std::string cyrillicKeymap() {
    static const char* const LETTERS[] = {
        "a",  "be", "ve", "ghe", "de",  "ie",  "io",    "zhe",      "ze",   "i",        "shorti",
        "ka", "el", "em", "en",  "o",   "pe",  "er",    "es",       "te",   "u",        "ef",
        "ha", "tse", "che", "sha", "shcha", "hardsign", "yeru", "softsign", "e", "yu", "ya"};
    constexpr int FIRST_KEYCODE = 147;
    std::string symbols;
    int keycode = FIRST_KEYCODE;
    for (const char* letter : LETTERS) {
        std::string upper = letter;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        symbols += "        key <I" + std::to_string(keycode++) + "> { [ Cyrillic_" + letter + ", Cyrillic_" + upper +
                   " ] };\n";
    }
    return "xkb_keymap {\n"
           "    xkb_keycodes { include \"evdev+aliases(qwerty)\" };\n"
           "    xkb_types { include \"complete\" };\n"
           "    xkb_compat { include \"complete\" };\n"
           "    xkb_symbols {\n"
           "        include \"pc+us+inet(evdev)\"\n" +
           symbols +
           "    };\n"
           "};\n";
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = std::filesystem::temp_directory_path() /
                    ("lanchat-e2e-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        startDisplay();
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "Server console:\n" << (server ? server->output() : std::string()) << '\n';
            for (ChildProcess* client : {&anya, &boris}) {
                std::cerr << "Client output:\n" << client->output() << '\n';
            }
        }
        anya.stop();
        boris.stop();
        server.reset();
        xvfb.stop();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    void startDisplay() {
        int displayPipe[2];
        ASSERT_EQ(pipe(displayPipe), 0);
        ASSERT_TRUE(xvfb.start({XVFB_PATH, "-displayfd", std::to_string(displayPipe[1]), "-screen", "0",
                                "1024x768x24", "-nolisten", "tcp", "-noreset"},
                               {}, (directory / "xvfb.log").string(), {displayPipe[1]}));
        close(displayPipe[1]);
        std::string number;
        pollfd ready{displayPipe[0], POLLIN, 0};
        const auto deadline = Clock::now() + STEP_TIMEOUT;
        while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
            if (poll(&ready, 1, 100) == 1) {
                char c;
                if (read(displayPipe[0], &c, 1) != 1) {
                    break;
                }
                number += c;
            }
        }
        close(displayPipe[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb told no display: " << xvfb.output();
        display = ":" + number.substr(0, number.find('\n'));
        // Russian letters on keys of their own, in the first group, before any
        // client starts: xdotool then types them like Latin letters. Otherwise it
        // switches the keyboard group or remaps a spare key for each of them while
        // typing, and a busy client can read a key before its new meaning.
        // (-noreset above keeps the keymap when no client is connected.)
        const std::string keymap = (directory / "keymap.xkb").string();
        std::ofstream(keymap) << cyrillicKeymap();
        int keymapResult = -1;
        runTool({XKBCOMP_PATH, "-w", "0", keymap, display}, {}, &keymapResult);
        ASSERT_EQ(keymapResult, 0) << "xkbcomp could not load the keymap";
    }

    std::map<std::string, std::string> clientEnvironment() const {
        std::map<std::string, std::string> env = {{"DISPLAY", display}, {"QT_QPA_PLATFORM", "xcb"},
                                                  {"LANG", "C.UTF-8"}};
        // libxkbcommon hands strndup buffers that are not zero-terminated, which
        // is correct C but trips the sanitizer's strict string checks.
        if (const char* asan = std::getenv("ASAN_OPTIONS")) {
            env["ASAN_OPTIONS"] = std::string(asan) + ":strict_string_checks=0";
        }
        return env;
    }

    std::string tool(const std::vector<std::string>& argv) {
        std::vector<std::string> command = {XDOTOOL_PATH};
        command.insert(command.end(), argv.begin(), argv.end());
        return runTool(command, {{"DISPLAY", display}, {"LANG", "C.UTF-8"}});
    }

    // Titles of the chat's top-level windows by window id.
    std::map<std::string, std::string> windows() {
        std::map<std::string, std::string> titles;
        std::istringstream ids(tool({"search", "--name", "Чат"}));
        for (std::string id; ids >> id;) {
            std::string title = tool({"getwindowname", id});
            while (!title.empty() && title.back() == '\n') {
                title.pop_back();
            }
            titles[id] = title;
        }
        return titles;
    }

    // Waits for a window titled `title` that is not in `besides`; returns its id.
    std::string waitForWindow(const std::string& title, const std::vector<std::string>& besides = {}) {
        const auto deadline = Clock::now() + STEP_TIMEOUT;
        std::map<std::string, std::string> seen;
        while (Clock::now() < deadline) {
            seen = windows();
            for (const auto& [id, name] : seen) {
                if (name == title && std::find(besides.begin(), besides.end(), id) == besides.end()) {
                    return id;
                }
            }
            std::this_thread::sleep_for(50ms);
        }
        std::string shown;
        for (const auto& [id, name] : seen) {
            shown += " [" + name + "]";
        }
        ADD_FAILURE() << "no window \"" << title << "\"; windows:" << shown;
        return {};
    }

    std::string titleOf(const std::string& id) { return windows()[id]; }

    // Clicks the final button of the login window `login` until `pressed` holds.
    // The worker shows the button as its last step, a little after the title or the
    // server says it is done, and a click before that meets only the dialog's
    // background. The button's middle, in dialog units of the 316 x 158 template:
    // (239 + 70 / 2, 93 + 33 / 2).
    bool pressFinalButton(const std::string& login, const std::function<bool()>& pressed) {
        std::istringstream geometry(tool({"getwindowgeometry", "--shell", login}));
        int width = 0;
        int height = 0;
        for (std::string line; std::getline(geometry, line);) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
        const std::string x = std::to_string(width * 274 / 316);
        const std::string y = std::to_string(height * 109 / 158);
        const auto deadline = Clock::now() + STEP_TIMEOUT;
        while (Clock::now() < deadline) {
            // Two logins stand on the same spot: this one comes to the top first.
            tool({"windowraise", login});
            tool({"mousemove", "--window", login, x, y, "click", "1"});
            for (int look = 0; look < 5; ++look) {
                if (pressed()) return true;
                std::this_thread::sleep_for(50ms);
            }
        }
        ADD_FAILURE() << "the final button at " << x << "," << y << " of " << width << "x" << height
                      << " did nothing";
        return false;
    }

    // Presses "Начать чат" and returns the id of the chat window `chatTitle`.
    std::string startChat(const std::string& login, const std::string& chatTitle) {
        std::string chat;
        pressFinalButton(login, [&] {
            for (const auto& [id, name] : windows()) {
                if (name == chatTitle) chat = id;
            }
            return !chat.empty();
        });
        return chat;
    }

    void type(const std::string& window, const std::string& text) {
        tool({"windowfocus", "--sync", window});
        tool({"type", "--delay", "60", text});
    }

    void keys(const std::string& window, const std::vector<std::string>& names) {
        tool({"windowfocus", "--sync", window});
        std::vector<std::string> command = {"key", "--delay", "60"};
        command.insert(command.end(), names.begin(), names.end());
        tool(command);
    }

    // The server with its console on a pipe, the operator typing `participants`.
    void startServer(int participants) {
        server.emplace(ServerProcess::Console::Pipe);
        ASSERT_TRUE(serverSays("Enter num of clients"));
        server->type(std::to_string(participants) + "\n");
        ASSERT_TRUE(serverSays("Waiting users!"));
    }

    // Starts a Client and returns the id of its login window ("" after a failure).
    std::string openLogin(ChildProcess& client, const std::string& name, const std::vector<std::string>& besides = {}) {
        if (!client.start({CLIENT_PATH}, clientEnvironment(), (directory / (name + ".txt")).string())) {
            ADD_FAILURE() << "cannot start the Client for " << name;
            return {};
        }
        return waitForWindow("Чат", besides);
    }

    ::testing::AssertionResult serverSays(const std::string& text) {
        return server->waitFor(text, 1, 0, STEP_TIMEOUT);
    }

    std::filesystem::path directory;
    std::string display;
    ChildProcess xvfb;
    std::optional<ServerProcess> server;
    ChildProcess anya;
    ChildProcess boris;
};

TEST_F(EndToEndTest, TwoClientsRegisterTalkInRussianAndLeave) {
    ASSERT_NO_FATAL_FAILURE(startServer(3));

    // Anya types the server's address; Boris marks "the server is on this computer".
    const std::string anyaLogin = openLogin(anya, "anya");
    ASSERT_FALSE(anyaLogin.empty());
    type(anyaLogin, "аня");
    keys(anyaLogin, {"Tab"});
    type(anyaLogin, "127.0.0.1");
    keys(anyaLogin, {"Tab", "Tab", "space"});
    ASSERT_TRUE(serverSays("New user #1 "));

    const std::string borisLogin = openLogin(boris, "boris", {anyaLogin});
    ASSERT_FALSE(borisLogin.empty());
    type(borisLogin, "boris");
    keys(borisLogin, {"Tab", "Tab", "space", "Tab", "Tab", "space"});
    ASSERT_TRUE(serverSays("New user #2 "));

    TcpClient observer;   // the test's own participant, reading the bytes on the wire
    ASSERT_TRUE(observer.connected());
    ASSERT_TRUE(serverSays("All users register!"));
    observer.send("observer");
    const std::string roster = "2 " + ANYA_1251 + "\nboris\n";
    EXPECT_TRUE(observer.receives(roster, STEP_TIMEOUT))
        << "the nicknames must reach the server as typed, in code page 1251";
    ASSERT_TRUE(serverSays("Chat started!"));
    EXPECT_NE(server->output().find("User #1 nickname: аня"), std::string::npos);

    const std::string anyaChat = startChat(anyaLogin, "Чат (аня)");
    const std::string borisChat = startChat(borisLogin, "Чат (boris)");
    ASSERT_FALSE(anyaChat.empty() || borisChat.empty());

    type(anyaChat, "Привет, борис!");
    keys(anyaChat, {"Return"});
    const std::string hello = "0:" + HELLO_1251 + "\n";
    EXPECT_TRUE(observer.receives(hello, STEP_TIMEOUT));
    EXPECT_TRUE(serverSays("User #1 (аня) sended a text \"Привет, борис!\" (14 bytes)"));

    type(borisChat, "hi аня: как дела?");
    keys(borisChat, {"KP_Enter"});
    const std::string reply = "1:" + REPLY_1251 + "\n";
    EXPECT_TRUE(observer.receives(reply, STEP_TIMEOUT));
    EXPECT_TRUE(serverSays("User #2 (boris) sended a text \"hi аня: как дела?\" (17 bytes)"));

    // Boris leaves with Esc; the others are told.
    keys(borisChat, {"Escape"});
    EXPECT_EQ(boris.waitForExit(STEP_TIMEOUT), 0);
    EXPECT_TRUE(observer.receives("1\n", STEP_TIMEOUT));
    EXPECT_TRUE(serverSays("User #2 (boris) disconnect; num of clients: 2"));
    EXPECT_EQ(titleOf(anyaChat), "Чат (аня)");

    // The observer leaves too: Anya is alone, her chat closes, and the space bar ends it.
    observer.close();
    EXPECT_TRUE(serverSays("Error! Num users < 2!"));
    const std::string closedTitle = "Чат (аня) - закрытие чата";
    const auto deadline = Clock::now() + STEP_TIMEOUT;
    while (titleOf(anyaChat) != closedTitle && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(titleOf(anyaChat), closedTitle);
    keys(anyaChat, {"space"});
    EXPECT_EQ(anya.waitForExit(STEP_TIMEOUT), 0);

    EXPECT_TRUE(serverSays("Quit successful!"));
    server->type("\n");
    server->closeInput();
    EXPECT_EQ(server->waitExit(STEP_TIMEOUT), 0);
}

TEST_F(EndToEndTest, LeavingTheLoginWhileTheWorkerWaitsForTheRosterEndsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startServer(2));
    const std::string login = openLogin(anya, "anya");
    ASSERT_FALSE(login.empty());
    type(login, "anya");
    keys(login, {"Tab", "Tab", "space", "Tab", "Tab", "space"});
    // The server waits for a second participant, so the worker is blocked in its receive.
    ASSERT_TRUE(serverSays("New user #1 "));
    keys(login, {"Escape"});
    EXPECT_EQ(anya.waitForExit(STEP_TIMEOUT), 0) << "the program must end without waiting for its worker";
}

TEST_F(EndToEndTest, WithoutAServerTheLoginFailsAndEndsWithExitCodeZero) {
    const std::string login = openLogin(anya, "anya");
    ASSERT_FALSE(login.empty());
    type(login, "anya");
    keys(login, {"Tab", "Tab", "space", "Tab", "Tab", "space"});
    EXPECT_FALSE(waitForWindow("Чат - закрытие программы").empty());
    int exitCode = -1;
    EXPECT_TRUE(pressFinalButton(login, [&] { return (exitCode = anya.waitForExit(0ms)) != -1; }))
        << "\"Закрыть чат\" must end the program";
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
