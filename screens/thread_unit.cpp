#include "thread_unit.h"

#include "stdtext.h"
#include "client/soap_unit.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace thread_unit {

namespace {

constexpr uint StackSize = 4 * 1024 * 1024;

// The search whose results are still wanted; 0 = none. Written under
// OrdThreadLock, read by the queries without it (they hold ClientLock then).
std::atomic<quint64> CurrentSearch{0};
quint64 LastSearch = 0;

// Hand-over from the last Thread_10 to the screen's timer: the result is
// complete before the flag is seen, since both change only under the lock.
std::mutex OrdThreadLock;
bool OrdThreadDone = false;
QString OrdThreadResult;

// Threads started and not yet reaped; user-interface thread only.
std::vector<QThread *> OrdThreads;

void reapFinished()
{
    const auto finished = std::remove_if(OrdThreads.begin(), OrdThreads.end(), [](QThread *t) {
        if (!t->isFinished())
            return false;
        delete t;
        return true;
    });
    OrdThreads.erase(finished, OrdThreads.end());
}

void runQuery(const std::string &chip, quint64 search)
{
    QString result;
    {
        soap_unit::ClientLockGuard lock;
        // A search that has ended asks nothing more.
        if (CurrentSearch.load() != search)
            return;
        // Its own diner's code, in the same hold as the query and the
        // reading of its results.
        soap_unit::Cip = chip;
        try {
            soap_unit::GetOrd();
        } catch (...) {
            // No reply: the empty result.
        }
        result = orderStateWord();
    }
    std::lock_guard lock(OrdThreadLock);
    if (CurrentSearch.load() != search)
        return;
    OrdThreadResult = result;
    OrdThreadDone = true;
}

} // namespace

quint64 beginSearch()
{
    std::lock_guard lock(OrdThreadLock);
    CurrentSearch = ++LastSearch;
    OrdThreadDone = false;
    OrdThreadResult.clear();
    return CurrentSearch;
}

void endSearch(quint64 search)
{
    std::lock_guard lock(OrdThreadLock);
    if (CurrentSearch.load() != search)
        return;
    CurrentSearch = 0;
    OrdThreadDone = false;
    OrdThreadResult.clear();
}

QString orderStateWord()
{
    if (soap_unit::getOrdState != "OK")
        return {};
    QString word;
    if (soap_unit::ordItemCount == 0 && soap_unit::ordItemState == 0)
        word = QStringLiteral("0");
    if (soap_unit::ordItemState == 1)
        word = QStringLiteral("U");
    if (soap_unit::ordItemState == 2)
        word = QStringLiteral("L");
    // A negative count is none, as the issue reads it.
    if (soap_unit::countAvailable[1] > 0)
        word = fromStd(soap_unit::rtrSymb[1]);
    return word;
}

bool startOrdThread(const std::string &chip, quint64 search)
{
    reapFinished();
    try {
        QThread *thread = QThread::create(runQuery, chip, search);
        thread->setStackSize(StackSize);
        OrdThreads.push_back(thread);
        thread->start();
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<QString> takeResult(quint64 search)
{
    std::lock_guard lock(OrdThreadLock);
    if (CurrentSearch.load() != search || !OrdThreadDone)
        return std::nullopt;
    OrdThreadDone = false;
    return OrdThreadResult;
}

bool queriesUnderWay()
{
    return std::any_of(OrdThreads.begin(), OrdThreads.end(), [](QThread *t) { return !t->isFinished(); });
}

void waitForQueries()
{
    for (QThread *t : OrdThreads) {
        t->wait();
        delete t;
    }
    OrdThreads.clear();
}

} // namespace thread_unit
