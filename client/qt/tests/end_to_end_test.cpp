// A whole chat with the real programs: Server and two Client processes on a
// virtual X display, driven with the keyboard through xdotool. A third
// participant, played by the test over a plain socket, sees the bytes on the
// wire exactly as the server relays them.
#include "child_process.h"
#include "desktop_driver.h"
#include "program_run.h"
#include "server_process.h"
#include "tcp_peer.h"
#include "temp_folder.h"
#include "wait_until.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Code page 1251 forms of the Cyrillic texts typed below.
const std::string ANYA_1251 = "\xE0\xED\xFF";                                       // аня
const std::string HELLO_1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xE1\xEE\xF0\xE8\xF1!";   // Привет, борис!
const std::string REPLY_1251 = "hi \xE0\xED\xFF: \xEA\xE0\xEA \xE4\xE5\xEB\xE0?";   // hi аня: как дела?

// The US keymap plus the 33 Russian letters (lower and upper case) on keys the
// US map leaves to multimedia functions.
std::string cyrillicKeymap() {
    static const char* const LETTERS[] = {"a",        "be",     "ve",       "ghe", "de", "ie",  "io",  "zhe", "ze",
                                          "i",        "shorti", "ka",       "el",  "em", "en",  "o",   "pe",  "er",
                                          "es",       "te",     "u",        "ef",  "ha", "tse", "che", "sha", "shcha",
                                          "hardsign", "yeru",   "softsign", "e",   "yu", "ya"};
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

// The middle of the login's final button, in dialog units of the 316 x 158
// template: (239 + 70 / 2, 93 + 33 / 2). The worker shows the button as its last
// step, a little after the title or the server says it is done, and a click before
// that meets only the dialog's background.
constexpr GridPoint FINAL_BUTTON = {274, 109, 316, 158};

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory.made());
        startDisplay();
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cerr << "Server console:\n" << (server ? server->output() : std::string()) << '\n';
            for (const auto* client : {&anya, &boris})
                if (*client) std::cerr << "Client output:\n" << (*client)->output() << '\n';
        }
        for (auto* client : {&anya, &boris})
            if (*client) (*client)->stop(3s);
        server.reset();
        // A polite end first: Xvfb removes its lock file and socket only then.
        if (xvfb) xvfb->stop(3s);
    }

    void startDisplay() {
        int displayPipe[2];
        ASSERT_EQ(pipe(displayPipe), 0);
        xvfb = std::make_unique<ChildProcess>(
            std::vector<std::string>{XVFB_PATH, "-displayfd", std::to_string(displayPipe[1]), "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp", "-noreset"},
            ChildOptions{.errors = Errors::WithOutput, .inheritedDescriptors = {displayPipe[1]}});
        close(displayPipe[1]);
        std::string number;
        pollfd ready{displayPipe[0], POLLIN, 0};
        const auto deadline = Clock::now() + DEADLINE;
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
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb told no display: " << xvfb->output();
        display = ":" + number.substr(0, number.find('\n'));
        desktop.emplace(DesktopOptions{.xdotool = XDOTOOL_PATH,
                                       .environment = {"DISPLAY=" + display, "LANG=C.UTF-8"},
                                       .raiseBeforeClick = true,
                                       .stepTimeout = DEADLINE});
        // Russian letters on keys of their own, in the first group, before any
        // client starts: xdotool then types them like Latin letters. Otherwise it
        // switches the keyboard group or remaps a spare key for each of them while
        // typing, and a busy client can read a key before its new meaning.
        // (-noreset above keeps the keymap when no client is connected.)
        const std::string keymap = directory.file("keymap.xkb");
        ASSERT_TRUE(writeTextFile(keymap, cyrillicKeymap()));
        const ProgramRun loaded = runProgram({XKBCOMP_PATH, "-w", "0", keymap, display});
        ASSERT_EQ(loaded.exitStatus, 0) << "xkbcomp could not load the keymap: " << loaded.err;
    }

    // Each participant's settings and transcripts in folders of its own under the test's.
    std::string dataHome(const std::string& who) const { return directory.file(who + "-data"); }

    std::vector<std::string> clientEnvironment(const std::string& who) const {
        std::vector<std::string> env = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "LANG=C.UTF-8",
                                        "XDG_DATA_HOME=" + dataHome(who),
                                        "XDG_CONFIG_HOME=" + directory.file(who + "-config")};
        // libxkbcommon hands strndup buffers that are not zero-terminated, which
        // is correct C but trips the sanitizer's strict string checks.
        if (const char* asan = std::getenv("ASAN_OPTIONS")) {
            env.push_back("ASAN_OPTIONS=" + std::string(asan) + ":strict_string_checks=0");
        }
        return env;
    }

    std::string waitForWindow(const std::string& title, const std::vector<std::string>& besides = {}) {
        return desktop->waitForWindow("Чат", title, besides);
    }

    std::string titleOf(const std::string& id) { return desktop->titleOf(id, "Чат"); }

    // Clicks the final button of the login window `login` until `pressed` holds.
    bool pressFinalButton(const std::string& login, const std::function<bool()>& pressed) {
        return desktop->clickUntil(login, FINAL_BUTTON, pressed);
    }

    // Presses "Начать чат" and returns the id of the chat window `chatTitle`.
    std::string startChat(const std::string& login, const std::string& chatTitle) {
        std::string chat;
        pressFinalButton(login, [&] {
            for (const auto& [id, name] : desktop->windows("Чат")) {
                if (name == chatTitle) chat = id;
            }
            return !chat.empty();
        });
        return chat;
    }

    void type(const std::string& window, const std::string& text) { desktop->type(window, text); }

    void keys(const std::string& window, const std::vector<std::string>& names) { desktop->keys(window, names); }

    // The server with its console on a pipe, the operator typing `participants`.
    void startServer(int participants) {
        server.emplace(ServerProcess::Console::Pipe);
        ASSERT_TRUE(serverSays("Enter num of clients"));
        server->type(std::to_string(participants) + "\n");
        ASSERT_TRUE(serverSays("Waiting users!"));
    }

    // Starts a Client and returns the id of its login window ("" after a failure).
    std::string openLogin(std::unique_ptr<ChildProcess>& client, const std::vector<std::string>& besides = {}) {
        client = std::make_unique<ChildProcess>(
            std::vector<std::string>{CLIENT_PATH},
            ChildOptions{.errors = Errors::WithOutput,
                         .environment = clientEnvironment(&client == &anya ? "anya" : "boris")});
        if (!client->started()) {
            ADD_FAILURE() << "cannot start the Client";
            return {};
        }
        client->closeInput();
        return waitForWindow("Чат", besides);
    }

    ::testing::AssertionResult serverSays(const std::string& text) { return server->waitFor(text, 1, 0, DEADLINE); }

    // The path of the one transcript in the participant's data folder, "" while there is none.
    std::string transcriptPath(const std::string& who) const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dataHome(who) + "/lanchat", error)) {
            return entry.path().string();
        }
        return {};
    }
    std::string transcriptOf(const std::string& who) const {
        const std::string path = transcriptPath(who);
        if (path.empty()) return {};
        std::vector<std::uint8_t> bytes = readWholeFile(path);
        return std::string(bytes.begin(), bytes.end());
    }
    // Waits until the participant's transcript holds `text`.
    bool transcriptHolds(const std::string& who, const std::string& text) const {
        return waitUntil([&] { return transcriptOf(who).find(text) != std::string::npos; });
    }

    TempFolder directory{"lanchat-e2e-"};
    std::string display;
    std::unique_ptr<ChildProcess> xvfb;
    std::optional<DesktopDriver> desktop;
    std::optional<ServerProcess> server;
    std::unique_ptr<ChildProcess> anya;
    std::unique_ptr<ChildProcess> boris;
};

TEST_F(EndToEndTest, TwoClientsRegisterTalkInRussianAndLeave) {
    ASSERT_NO_FATAL_FAILURE(startServer(3));

    // Anya types the server's address; Boris marks "the server is on this computer".
    const std::string anyaLogin = openLogin(anya);
    ASSERT_FALSE(anyaLogin.empty());
    type(anyaLogin, "аня");
    keys(anyaLogin, {"Tab"});
    type(anyaLogin, "127.0.0.1");
    keys(anyaLogin, {"Tab", "Tab", "space"});
    ASSERT_TRUE(serverSays("New user #1 "));

    const std::string borisLogin = openLogin(boris, {anyaLogin});
    ASSERT_FALSE(borisLogin.empty());
    type(borisLogin, "boris");
    keys(borisLogin, {"Tab", "Tab", "space", "Tab", "space"});
    ASSERT_TRUE(serverSays("New user #2 "));

    TcpPeer observer;   // the test's own participant, reading the bytes on the wire
    ASSERT_TRUE(observer.connected());
    ASSERT_TRUE(serverSays("All users register!"));
    observer.send("observer");
    const std::string roster = "2 " + ANYA_1251 + "\nboris\n";
    EXPECT_TRUE(observer.receives(roster, DEADLINE))
        << "the nicknames must reach the server as typed, in code page 1251";
    ASSERT_TRUE(serverSays("Chat started!"));
    EXPECT_NE(server->output().find("User #1 nickname: аня"), std::string::npos);

    const std::string anyaChat = startChat(anyaLogin, "Чат (аня)");
    const std::string borisChat = startChat(borisLogin, "Чат (boris)");
    ASSERT_FALSE(anyaChat.empty() || borisChat.empty());

    type(anyaChat, "Привет, борис!");
    keys(anyaChat, {"Return"});
    const std::string hello = "0:" + HELLO_1251 + "\n";
    EXPECT_TRUE(observer.receives(hello, DEADLINE));
    EXPECT_TRUE(serverSays("User #1 (аня) sended a text \"Привет, борис!\" (14 bytes)"));

    type(borisChat, "hi аня: как дела?");
    keys(borisChat, {"KP_Enter"});
    const std::string reply = "1:" + REPLY_1251 + "\n";
    EXPECT_TRUE(observer.receives(reply, DEADLINE));
    EXPECT_TRUE(serverSays("User #2 (boris) sended a text \"hi аня: как дела?\" (17 bytes)"));

    // Boris leaves with Esc; the others are told.
    keys(borisChat, {"Escape"});
    EXPECT_EQ(boris->waitExit(DEADLINE), 0);
    EXPECT_TRUE(observer.receives("1\n", DEADLINE));
    EXPECT_TRUE(serverSays("User #2 (boris) disconnect; num of clients: 2"));
    EXPECT_EQ(titleOf(anyaChat), "Чат (аня)");

    // The observer leaves too: Anya is alone, her chat closes, and the space bar ends it.
    observer.close();
    EXPECT_TRUE(serverSays("Error! Num users < 2!"));
    const std::string closedTitle = "Чат (аня) - закрытие чата";
    EXPECT_TRUE(desktop->waitForTitle(anyaChat, "Чат", closedTitle)) << "the title is " << titleOf(anyaChat);
    keys(anyaChat, {"space"});
    EXPECT_EQ(anya->waitExit(DEADLINE), 0);

    // Both kept the chat, and the closed chat said where.
    const std::string anyaText = transcriptOf("anya");
    EXPECT_NE(anyaText.find("Свой ник: аня\n"), std::string::npos) << anyaText;
    EXPECT_NE(anyaText.find(" аня: Привет, борис!\n"), std::string::npos) << anyaText;
    EXPECT_NE(anyaText.find(" boris: hi аня: как дела?\n"), std::string::npos) << anyaText;
    EXPECT_NE(anyaText.find(" Переписка сохранена в файле " + transcriptPath("anya") + "\n"), std::string::npos)
        << anyaText;
    const std::string borisText = transcriptOf("boris");
    EXPECT_NE(borisText.find(" boris: hi аня: как дела?\n"), std::string::npos) << "Esc loses nothing: " << borisText;
    // Its last line, with the time, tells a file the user left from one a crash cut short.
    const std::string left = " Вы вышли из чата\n";
    ASSERT_GT(borisText.size(), left.size() + 8) << borisText;
    EXPECT_EQ(borisText.compare(borisText.size() - left.size(), left.size(), left), 0) << borisText;
    EXPECT_EQ(borisText[borisText.size() - left.size() - 6], ':') << borisText;

    EXPECT_TRUE(serverSays("Quit successful!"));
    server->type("\n");
    server->closeInput();
    EXPECT_EQ(server->waitExit(DEADLINE), 0);
}

// Every line is in the transcript as soon as it is shown, so a killed program loses none.
TEST_F(EndToEndTest, TranscriptHoldsTheChatWhileItRunsAndAfterTheProgramIsKilled) {
    ASSERT_NO_FATAL_FAILURE(startServer(2));
    const std::string login = openLogin(anya);
    ASSERT_FALSE(login.empty());
    type(login, "аня");
    keys(login, {"Tab", "Tab", "space", "Tab", "space"});
    ASSERT_TRUE(serverSays("New user #1 "));
    TcpPeer observer;
    ASSERT_TRUE(observer.connected());
    observer.send("boris");
    EXPECT_TRUE(observer.receives("1 " + ANYA_1251 + "\n", DEADLINE));
    const std::string chat = startChat(login, "Чат (аня)");
    ASSERT_FALSE(chat.empty());
    EXPECT_TRUE(transcriptPath("boris").empty());

    type(chat, "Привет, борис!");
    keys(chat, {"Return"});
    EXPECT_TRUE(observer.receives("0:" + HELLO_1251 + "\n", DEADLINE));
    observer.send("\x1b]0;pwned\x07ok");
    ASSERT_TRUE(transcriptHolds("anya", " boris: ^[]0;pwned^Gok\n"));

    const std::string path = transcriptPath("anya");
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), dataHome("anya") + "/lanchat");
    const std::string text = transcriptOf("anya");
    const std::string header = "Сервер: 127.0.0.1, порт 2500\nСвой ник: аня\nУчастники:\n  1. аня (вы)\n  2. boris\n\n";
    const std::size_t firstLineEnd = text.find('\n');
    ASSERT_NE(firstLineEnd, std::string::npos) << text;
    EXPECT_EQ(text.rfind("Переписка чата LAN от ", 0), 0u) << text;
    ASSERT_EQ(text.compare(firstLineEnd + 1, header.size(), header), 0) << text;
    // Each line after the header: its time, a blank, the list's text.
    const std::string lines = text.substr(firstLineEnd + 1 + header.size());
    ASSERT_EQ(lines.size(),
              9 + std::string("аня: Привет, борис!\n").size() + 9 + std::string("boris: ^[]0;pwned^Gok\n").size())
        << lines;
    for (std::size_t at : {std::size_t{0}, lines.find('\n') + 1}) {
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(lines[at])) && lines[at + 2] == ':' &&
                    lines[at + 5] == ':' && lines[at + 8] == ' ')
            << lines;
    }

    ASSERT_EQ(kill(anya->pid(), SIGKILL), 0);
    anya->waitExit(DEADLINE);
    EXPECT_EQ(transcriptOf("anya"), text) << "a killed program loses nothing it showed";
}

TEST_F(EndToEndTest, LeavingTheLoginWhileTheWorkerWaitsForTheRosterEndsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startServer(2));
    const std::string login = openLogin(anya);
    ASSERT_FALSE(login.empty());
    type(login, "anya");
    keys(login, {"Tab", "Tab", "space", "Tab", "space"});
    // The server waits for a second participant, so the worker is blocked in its receive.
    ASSERT_TRUE(serverSays("New user #1 "));
    keys(login, {"Escape"});
    EXPECT_EQ(anya->waitExit(DEADLINE), 0) << "the program must end without waiting for its worker";
}

TEST_F(EndToEndTest, WithoutAServerTheLoginFailsAndEndsWithExitCodeZero) {
    const std::string login = openLogin(anya);
    ASSERT_FALSE(login.empty());
    type(login, "anya");
    keys(login, {"Tab", "Tab", "space", "Tab", "space"});
    EXPECT_FALSE(waitForWindow("Чат - закрытие программы").empty());
    int exitCode = -1;
    EXPECT_TRUE(pressFinalButton(login, [&] { return (exitCode = anya->waitExit(0ms)) != -1; }))
        << "\"Закрыть чат\" must end the program";
    EXPECT_EQ(exitCode, 0);
}

}   // namespace
