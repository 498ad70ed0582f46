#include "soap_stubs.h"

#include "client_settings.h"

#include <pthread.h>

#include <ctime>

namespace client {

std::string defaultEndpoint(Service service)
{
    const ClientSettings settings = clientSettings();
    if (service == Service::Vek)
        return "http://" + settings.vekHost + ":22088/ws_test_rukk/Vek";
    return "http://" + settings.ordHost + ":22081/iVeK-brelt/Ord";
}

std::string defaultSoapAction(Service service, std::string_view operation)
{
    const ClientSettings settings = clientSettings();
    std::string action = service == Service::Vek ? settings.vekNamespace + "Vek/" : settings.ordNamespace + "Ord/";
    action.append(operation);
    action.append("Request");
    return action;
}

CallTarget::CallTarget(Service service, std::string_view operation, const char *endpoint, const char *action)
    : m_endpoint(endpoint && *endpoint ? endpoint : defaultEndpoint(service))
    , m_action(action ? action : defaultSoapAction(service, operation))
{
}

namespace {

// The depth of the body's own elements: inside the envelope and the body.
constexpr unsigned int BodyLevel = 2;

} // namespace

bool replyUsable(struct soap *soap, int result)
{
    if (result == SOAP_OK)
        return true;
    // A reference is pointed at its element as soon as the element's start
    // tag is read, before its content is: a read that broke off inside an
    // element, or failed on an element's content, may have left any value
    // unwritten or cut short. Only a reply whose input ran out (or stopped
    // coming) once every element of its body had been read to its end tag
    // may be whole.
    if (result != SOAP_EOF || soap->level > BodyLevel)
        return false;
    // A repeated member whose reading never got to its end: its entries are
    // still in the runtime's blocks, while the record already counts them and
    // points at most at the one being read. The runtime moves them into the
    // record only once the parent's children are all read.
    if (soap->blist)
        return false;
    // References still waiting for their element: a pointer to fill in
    // (link), a record to copy (copy, flist).
    for (const soap_ilist *bucket : soap->iht) {
        for (const soap_ilist *ip = bucket; ip; ip = ip->next) {
            if (ip->link || ip->copy || ip->flist)
                return false;
        }
    }
    return true;
}

namespace {

sigset_t sigpipeSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool sigpipePending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

} // namespace

SigpipeBlocker::SigpipeBlocker()
    : m_wasPending(sigpipePending())
{
    const sigset_t set = sigpipeSet();
    pthread_sigmask(SIG_BLOCK, &set, &m_previousMask);
}

SigpipeBlocker::~SigpipeBlocker()
{
    // A SIGPIPE raised by a write is directed at this thread: take it off
    // the pending set before the old mask could deliver it.
    if (!m_wasPending && sigpipePending()) {
        const sigset_t set = sigpipeSet();
        const timespec noWait{0, 0};
        sigtimedwait(&set, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

} // namespace client
