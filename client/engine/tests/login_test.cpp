// The login against a scripted server on 127.0.0.1: the lines it reports, the
// table it builds from the roster, and every way it can fail.
#include "client_state.h"
#include "fake_server.h"
#include "login.h"
#include "named_case.h"
#include "recording_dialog.h"
#include "test_platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The info lines of a login that got as far as reading the roster, in order. Success and the
// roster failures share this prefix and differ only in the line that plus() adds.
const Lines REACHED_ROSTER = {
    "Сокеты готовы",
    "Проверка адреса завершена!",
    "Соединение с сервером установлено!",
    "Сервер продолжает искать клиентов...",
    "Клиенты подключены. Обработка полученных данных!",
};

// Takes the lines by value, so the shared constant passed in stays unchanged.
Lines plus(Lines lines, const std::string& last) {
    lines.push_back(last);
    return lines;
}

// What the scripted server does after its reply. Keep leaves the connection open, so a worker that
// wants more bytes than the reply holds would go on waiting instead of seeing an end.
enum class End { Keep, Close, Reset };

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        initClientState(state);
        request.dialog = &dialog;
    }
    // Runs after a failed assertion too, so the connection that End::Keep left open is closed here
    // and not in the tests.
    void TearDown() override {
        FakeServer::close(keptPeer);
        closeClientSocket(state);
    }

    // Runs the worker with `nickname` against a server that answers the nickname
    // with `reply` and then ends the connection as `end` says. Returns the bytes
    // the server received.
    std::string login(const char* nickname, const std::string& reply, End end = End::Keep,
                      const char* address = "127.0.0.1") {
        // The copies are unchecked: the nickname and the address must fit the request's arrays
        // with their terminators.
        std::strcpy(request.nickname, nickname);
        std::strcpy(request.addressText, address);
        std::string received;
        // The server needs its own thread because the worker runs on the test's thread and blocks
        // until it is answered. The nickname arrives without a terminator, so the server reads
        // exactly strlen(nickname) bytes.
        std::thread server([&] {
            int peer = fake.accept();
            received = FakeServer::read(peer, std::strlen(nickname));
            if (!reply.empty()) FakeServer::send(peer, reply);
            if (end == End::Close) FakeServer::close(peer);
            if (end == End::Reset) FakeServer::reset(peer);
            if (end == End::Keep) keptPeer = peer;
        });
        connectionWorkerOnPort(state, request, fake.port());
        // The thread writes received and keptPeer, so neither may be read before this join.
        server.join();
        return received;
    }

    // Checks the state shared by failed logins: the expected lines, a closed state, the closing
    // title, and a final button that offers to close while the participants stay hidden.
    void expectFailed(const Lines& expected) {
        EXPECT_EQ(dialog.lines(LOGIN_INFO_LIST), expected) << describe(dialog.lines(LOGIN_INFO_LIST));
        EXPECT_TRUE(state.closed);
        // back() on an empty vector is undefined, so this must stop the function first. It leaves
        // only this helper; the calling test goes on.
        ASSERT_FALSE(dialog.titles().empty());
        EXPECT_EQ(dialog.titles().back(), "Чат - закрытие программы");
        EXPECT_EQ(dialog.texts(LOGIN_FINAL_BUTTON), Lines{"Закрыть чат"});
        EXPECT_TRUE(dialog.shown(LOGIN_FINAL_BUTTON));
        EXPECT_FALSE(dialog.shown(LOGIN_PARTICIPANTS_LIST));
    }

    // Reads the first userCount fields, the own one included, as the raw bytes the state holds.
    Lines table() const {
        Lines fields;
        for (int i = 0; i < state.userCount; ++i) fields.emplace_back(state.nicknames[i]);
        return fields;
    }

    FakeServer fake;
    RecordingDialog dialog;
    ClientState state;
    LoginRequest request;
    // Set only by a login that ends with End::Keep; otherwise it stays -1.
    int keptPeer = -1;
};

TEST_F(LoginTest, SuccessfulLoginReportsEveryStepAndShowsTheParticipants) {
    // The worked example: own index 1, so beta fills field 0 and gamma field 2.
    EXPECT_EQ(login("alpha", "1 beta\ngamma\n"), "alpha") << "the nickname goes out bare";

    EXPECT_EQ(dialog.lines(LOGIN_INFO_LIST), plus(REACHED_ROSTER, "Чат начат!"))
        << describe(dialog.lines(LOGIN_INFO_LIST));
    EXPECT_EQ(dialog.lines(LOGIN_PARTICIPANTS_LIST), (Lines{"beta", "alpha", "gamma"}));
    EXPECT_EQ(state.ownIndex, 1);
    EXPECT_EQ(state.userCount, 3);
    EXPECT_FALSE(state.closed);
    EXPECT_EQ(dialog.texts(LOGIN_FINAL_BUTTON), Lines{"Начать чат"});
    EXPECT_TRUE(dialog.titles().empty());

    // The participants appear only now, and the final button last of all.
    auto calls = dialog.calls();
    // Guards the indexing from the end below, which would wrap around with fewer than three calls.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3].control, LOGIN_PARTICIPANTS_LABEL);
    EXPECT_EQ(calls[calls.size() - 2].control, LOGIN_PARTICIPANTS_LIST);
    EXPECT_EQ(calls[calls.size() - 1].control, LOGIN_FINAL_BUTTON);
    EXPECT_EQ(calls.back().kind, RecordingDialog::Kind::Show);
}

struct RosterCase : NamedCase {
    std::string roster;
    int ownIndex;
    Lines table;   // fields 0 .. userCount-1, the own nickname "me"
};

// Builds `count` roster entries, each one letter repeated `length` times and ended by a line feed:
// entries(2, 3) gives "aaa\nbbb\n". The letters start again after z, so entry 26 is made of a's
// like entry 0.
std::string entries(int count, std::size_t length) {
    std::string list;
    for (int i = 0; i < count; ++i) list += std::string(length, static_cast<char>('a' + i % 26)) + "\n";
    return list;
}

// The fields that entries() with the same arguments should produce. Both must use the same letter
// formula, or the roster cases compare unrelated text.
Lines entryFields(int count, std::size_t length) {
    Lines fields;
    for (int i = 0; i < count; ++i) fields.emplace_back(length, static_cast<char>('a' + i % 26));
    return fields;
}

// `at` may run from 0 to fields.size(); the upper end appends, as the case with own index 49 and
// 49 other entries does.
Lines withOwn(Lines fields, int at) {
    fields.insert(fields.begin() + at, "me");
    return fields;
}

class RosterTest : public LoginTest, public ::testing::WithParamInterface<RosterCase> {};

TEST_P(RosterTest, FillsTheTableAroundTheOwnField) {
    const RosterCase& c = GetParam();
    login("me", c.roster);
    // Stops here if the login failed, so that the report shows its lines and not a table that was
    // never completed.
    ASSERT_EQ(dialog.lines(LOGIN_INFO_LIST), plus(REACHED_ROSTER, "Чат начат!"))
        << describe(dialog.lines(LOGIN_INFO_LIST));
    EXPECT_EQ(state.ownIndex, c.ownIndex);
    EXPECT_EQ(table(), c.table) << describe(table());
    EXPECT_EQ(dialog.lines(LOGIN_PARTICIPANTS_LIST), c.table);
}

// The own field takes one of the 50 places, so 49 entries fill the table: of the 60 sent in the
// overlong case, the first 49 are kept and the rest are dropped without an error. An empty entry
// still uses up a field; otherwise the later participants would move to wrong indexes.
INSTANTIATE_TEST_SUITE_P(
    Rosters, RosterTest,
    ::testing::Values(RosterCase{"OwnIndexFirst", "0 birch\n", 0, {"me", "birch"}},
                      RosterCase{"OwnIndexLast", "2 amber\nbirch\n", 2, {"amber", "birch", "me"}},
                      RosterCase{"EmptyEntryIsCounted", "1 \ncedar\n", 1, {"", "me", "cedar"}},
                      RosterCase{"LastEntryWithoutLineFeed", "0 birch\ncedar", 0, {"me", "birch", "cedar"}},
                      RosterCase{"EntryOf49Bytes", "0 " + entries(1, 49), 0, withOwn(entryFields(1, 49), 0)},
                      RosterCase{"FullChatForLastIndex", "49 " + entries(49, 49), 49, withOwn(entryFields(49, 49), 49)},
                      RosterCase{"MoreThan49EntriesFillFiftyFields", "0 " + entries(60, 3), 0,
                                 withOwn(entryFields(49, 3), 0)},
                      RosterCase{"PercentIsAnOrdinaryByte", "1 %s%n\n", 1, {"%s%n", "me"}}),
    caseName);

// The nickname is given in wire bytes, while the dialog receives UTF-8. Both forms are checked,
// because converting the table itself would change the stored bytes.
TEST_F(LoginTest, CyrillicNicknamesAreShownAsCyrillic) {
    // "Вася" and "Маша" in code page 1251; the table keeps the wire's bytes.
    login("\xc2\xe0\xf1\xff", "1 \xcc\xe0\xf8\xe0\n");
    EXPECT_EQ(dialog.lines(LOGIN_PARTICIPANTS_LIST), (Lines{"Маша", "Вася"}));
    EXPECT_STREQ(state.nicknames[0], "\xcc\xe0\xf8\xe0");
}

struct RefusedCase : NamedCase {
    std::string roster;
    End end;
    const char* line;
};

// Stage 1 covers a missing or unusable own index, stage 2 an entry that is too long.
const char* const STAGE_1 = "Ошибка! Полученые данные не могут быть обработаны (1 этап обработки)!";
const char* const STAGE_2 = "Ошибка! Полученые данные не могут быть обработаны (2 этап обработки)!";

class RefusedRosterTest : public LoginTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRosterTest, EndsTheLoginWithTheStageLine) {
    const RefusedCase& c = GetParam();
    login("me", c.roster, c.end);
    expectFailed(plus(REACHED_ROSTER, c.line));
    // A refusal may come when the table is partly filled. strnlen gives NICK_SIZE when it finds no
    // terminator, so the strict comparison demands a terminated string in each field.
    for (int i = 0; i < MAX_CLIENTS; ++i)
        EXPECT_LT(strnlen(state.nicknames[i], NICK_SIZE), static_cast<std::size_t>(NICK_SIZE));
}

// The bounds are tried one step outside: index 50 where 49 is the last, and an entry of 50 bytes
// where 49 fit. With End::Keep the refusal has to come from the bytes received, since the
// connection does not end.
INSTANTIATE_TEST_SUITE_P(Rosters, RefusedRosterTest,
                         ::testing::Values(RefusedCase{"ServerClosesInstead", "", End::Close, STAGE_1},
                                           RefusedCase{"NoIndex", "x birch\n", End::Keep, STAGE_1},
                                           RefusedCase{"IndexAboveTheTable", "50 birch\n", End::Keep, STAGE_1},
                                           RefusedCase{"NegativeIndex", "-1 birch\n", End::Keep, STAGE_1},
                                           RefusedCase{"NoBlankAfterTheIndex", "1", End::Keep, STAGE_1},
                                           RefusedCase{"EntryOf50Bytes", "0 " + entries(1, 50), End::Keep, STAGE_2}),
                         caseName);

TEST_F(LoginTest, ResetDuringTheRosterReportsTheBrokenConnection) {
    login("me", "", End::Reset);
    expectFailed(plus(REACHED_ROSTER, "Сервер разорвал соединение!Для окончания закройте окно!"));
    // A reset sets two titles, and expectFailed looks only at the last one.
    EXPECT_EQ(dialog.titles(), (Lines{"Чат - сервер разорвал соединение", "Чат - закрытие программы"}));
}

TEST_F(LoginTest, NoServerOnThePort) {
    ClosedPort nobody;
    std::strcpy(request.nickname, "me");
    std::strcpy(request.addressText, "127.0.0.1");
    // The worker is called directly, as login() would start a server thread that waits in accept()
    // for a connection that never comes.
    connectionWorkerOnPort(state, request, nobody.port());
    expectFailed({"Сокеты готовы", "Проверка адреса завершена!",
                  "Ошибка! Неверный адрес или сервера на этом адресе не существует!"});
}

TEST_F(LoginTest, AServerThatNeverAnswersIsTheTimedOutCase) {
    SilentPort silent;
    ASSERT_TRUE(silent.ready());
    // Set after SetUp has initialised the state and before the worker starts, to keep the wait
    // short.
    state.connectTimeoutMs = 200;
    std::strcpy(request.nickname, "me");
    std::strcpy(request.addressText, "127.0.0.1");
    connectionWorkerOnPort(state, request, silent.port());
    expectFailed({"Сокеты готовы", "Проверка адреса завершена!",
                  "Ошибка! Неверный адрес или сервера на этом адресе не существует!"});
}

TEST_F(LoginTest, NameThatCannotBeLookedUpClosesTheSocket) {
    std::strcpy(request.nickname, "me");
    // The top-level name "invalid" is reserved and never resolves, so the look-up fails whatever
    // network the test runs on.
    std::strcpy(request.addressText, "no.such.host.invalid");
    connectionWorkerOnPort(state, request, fake.port());
    expectFailed({"Сокеты готовы", "Ошибка! Неверная структура адреса!"});
    EXPECT_EQ(currentSocket(state), net::NO_SOCKET);
}

TEST_F(LoginTest, AllOnesAddressGoesToTheNameLookUp) {
    // Not taken as dotted text, but the look-up knows it, so the connect is tried:
    // TCP cannot reach a broadcast address.
    std::strcpy(request.nickname, "me");
    std::strcpy(request.addressText, "255.255.255.255");
    connectionWorkerOnPort(state, request, fake.port());
    expectFailed({"Сокеты готовы", "Проверка адреса завершена!",
                  "Ошибка создания клиента №" + std::to_string(broadcastConnectError())});
}

TEST_F(LoginTest, HostNameIsLookedUp) {
    login("me", "0 birch\n", End::Keep, "localhost");
    EXPECT_EQ(dialog.lines(LOGIN_INFO_LIST), plus(REACHED_ROSTER, "Чат начат!"));
    // The state keeps the address as it was typed, not the number it was resolved to.
    EXPECT_STREQ(state.serverAddress, "localhost");
}

TEST_F(LoginTest, EmptyAddressMeansThisComputer) {
    login("me", "0 birch\n", End::Keep, "");
    // The default is written back into the request as well as into the state.
    EXPECT_STREQ(request.addressText, "127.0.0.1");
    EXPECT_STREQ(state.serverAddress, "127.0.0.1");
    EXPECT_FALSE(state.closed);
}

TEST_F(LoginTest, RosterReceiveThatFailsOtherwiseShowsTheErrorNumber) {
    NotASocket notASocket;
    // registerNickname is called without the worker, so the test has to supply the dialog and the
    // socket itself.
    state.dialogWindow = &dialog;
    setSocket(state, notASocket.handle());   // the receive fails with the not-a-socket code
    EXPECT_FALSE(registerNickname(state, "me"));
    EXPECT_EQ(dialog.lines(LOGIN_INFO_LIST),
              (Lines{"Клиенты подключены. Обработка полученных данных!",
                     "Ошибка получения текста №" + std::to_string(notASocketError()) + "!"}));
    // The handle came from notASocket, so it is taken out of the state before TearDown closes the
    // state's socket.
    setSocket(state, net::NO_SOCKET);
}

}   // namespace
