// A worker's order check and the user-interface thread's PIN search and issue
// run at the same time, each holding ClientLock across its inputs, its call
// and its reads: neither may see the other's inputs or results.
#include "bindingfixture.h"

#include <atomic>
#include <latch>
#include <thread>

using namespace bindingtest;
namespace su = soap_unit;

TEST_F(BindingTest, WorkerOrderCheckAndUserSearchDoNotMix)
{
    QJsonObject jan = diner("100", "Novák", "Jan", {order(501, "O1")});
    QJsonObject eva = diner("200", "Svobodová", "Eva", {order(601, "O2")});
    eva.insert("pin", "2222");
    startSimulator(simData({jan, eva}));

    constexpr int rounds = 15;
    std::latch start(2);
    std::atomic<int> workerWrong{0}, userWrong{0};

    // The background order check of the replacement-issue screen.
    std::thread worker([&] {
        start.arrive_and_wait();
        for (int i = 0; i < rounds; ++i) {
            su::ClientLockGuard hold;
            su::Cip = "100";
            su::GetOrd();
            if (su::Cip != "100" || su::getOrdState != "OK" || su::StravnikName != "Novák Jan"
                || su::ordItemCount != 1 || su::rtrSymb[1] != "1")
                ++workerWrong;
        }
    });
    // The PIN screen: search, then issue to the first match.
    std::thread user([&] {
        start.arrive_and_wait();
        for (int i = 0; i < rounds; ++i) {
            su::ClientLockGuard hold;
            su::SearchField = "pin";
            su::SearchValue = "2222";
            su::GetSearchList();
            if (su::SearchField != "pin" || su::SearchValue != "2222" || su::SearchRows[1][2] != "200"
                || su::SearchRows[2][1] != "End") {
                ++userWrong;
                continue;
            }
            su::Cip = su::SearchRows[1][2];
            su::GetOrd();
            if (su::StravnikName != "Svobodová Eva" || su::rtrSymb[1] != "2")
                ++userWrong;
        }
    });
    worker.join();
    user.join();
    EXPECT_EQ(workerWrong, 0);
    EXPECT_EQ(userWrong, 0);
    EXPECT_EQ(requestBodies("getOrd").size(), 2 * rounds);
}
