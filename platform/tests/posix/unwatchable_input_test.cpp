// Standard input from a file or /dev/null, which epoll cannot watch: like poll, the
// wait reports it readable at once (its read then finds the data or the end), and
// the other watches of the wait are still answered.
#include "connected_pair.h"
#include "net.h"
#include "waiting.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(WaitOnUnwatchable, AFileOrDevNullIsReadyAtOnceBesideTheSockets) {
    char fileName[] = "/tmp/unwatchable-XXXXXX";
    int file = mkstemp(fileName);
    ASSERT_GE(file, 0);
    unlink(fileName);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ConnectedPair c;
    ASSERT_TRUE(c.ready());
    ASSERT_EQ(net::sendBlocking(c.client, "x", 1), 1);
    for (int input : {file, null}) {
        for (int round = 0; round < 2; ++round) {   // the second wait: as refused as the first
            waiting::Watch watches[2] = {waiting::objectWatch(input), waiting::socketWatch(c.served)};
            EXPECT_EQ(waiting::waitAny(watches, 2, 5000), 2) << "descriptor " << input << ", round " << round;
            EXPECT_TRUE(watches[0].ready && watches[0].readable);
            EXPECT_TRUE(watches[1].ready) << "the socket's byte";
        }
    }
    close(file);
    close(null);
}

}   // namespace
