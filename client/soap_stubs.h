#pragma once
// Call stubs of the canteen services under the names the rest of the program
// uses: soap_send_ns1__getOrd, soap_recv_ns1__getOrd and soap_call_ns1__getOrd,
// and the same three for each of the other ten operations.
//
// soapcpp2 names its stubs after the declared functions (soap_call___ns1__getOrd
// for "int __ns1__getOrd(...)" in canteen_services.h). Each stub here forwards
// to the generated one of the same operation and adds two things: an
// endpoint (null or empty) or a SOAPAction (null) that the caller leaves out
// is built from the client settings (host, service namespace) instead of the
// text compiled into the generated stub; and a server that drops the
// connection while TLS data is written ends the call, not the program
// (SIGPIPE is held back on the calling thread for the length of the call).
//
//   send (context, endpoint or null, SOAPAction or null, request record)
//   recv (context, response record)   -- return_ is null until a reply is read
//   call (context, endpoint or null, SOAPAction or null, request, response)
// Each returns 0 on success, otherwise the context's error code.
#include "canteenH.h"
#include "reply_references.h"

#include <csignal>
#include <string>
#include <string_view>

namespace client {

enum class Service { Vek, Ord };

// "http://<VekHost>:22088/ws_test_rukk/Vek" or "http://<OrdHost>:22081/iVeK-brelt/Ord",
// hosts from clientSettings().
std::string defaultEndpoint(Service service);

// The service's namespace URI followed by "Vek/" (or "Ord/"), the operation
// and "Request", for example ".../Vek/getOrdRequest".
std::string defaultSoapAction(Service service, std::string_view operation);

// The endpoint and SOAPAction one call posts with: the caller's, or the
// operation's defaults. Lives for the length of the call.
class CallTarget
{
public:
    CallTarget(Service service, std::string_view operation, const char *endpoint, const char *action);
    const char *endpoint() const { return m_endpoint.c_str(); }
    const char *action() const { return m_action.c_str(); }

private:
    std::string m_endpoint;
    std::string m_action;
};

// Whether a reply that a receive (or call) stub left in its holder may be
// read, given the stub's result: always after a success; after a failure
// only when the reply's input ran out (or stopped coming) after every
// element of its body had been read to its end, and nothing in it is left
// pending: every multi-reference (id/href) of the reply was resolved, and
// every repeated member holds as many complete entries as it counts. A
// reference points at its element from the element's start tag on, so a
// reply that broke off inside a referenced value, or failed on one, holds a
// value never written or cut short; an unresolved reference leaves the
// runtime's own bookkeeping in the reply's pointers, not data; a record
// referred to by id may be taken even though its read broke off inside a
// list, which it then counts without holding.
bool replyUsable(struct soap *soap, int result);

// Holds SIGPIPE back on the calling thread while it lives and discards one
// that the call raised. Plain sockets are written with MSG_NOSIGNAL, but the
// TLS layer writes with plain write().
class SigpipeBlocker
{
public:
    SigpipeBlocker();
    ~SigpipeBlocker();
    SigpipeBlocker(const SigpipeBlocker &) = delete;
    SigpipeBlocker &operator=(const SigpipeBlocker &) = delete;

private:
    sigset_t m_previousMask;
    bool m_wasPending;
};

} // namespace client

#define IMEALTOR_CANTEEN_STUBS(service, prefix, operation)                                          \
    inline int soap_send_##prefix##__##operation(struct soap *soap, const char *endpoint,          \
                                                 const char *action,                                \
                                                 struct prefix##__##operation *request)             \
    {                                                                                               \
        const client::SigpipeBlocker sigpipe;                                                       \
        const client::CallTarget target(client::Service::service, #operation, endpoint, action);    \
        return soap_send___##prefix##__##operation(soap, target.endpoint(), target.action(),        \
                                                   request);                                        \
    }                                                                                               \
    inline int soap_recv_##prefix##__##operation(struct soap *soap,                                 \
                                                 struct prefix##__##operation##Response &response)  \
    {                                                                                               \
        const client::SigpipeBlocker sigpipe;                                                       \
        client::beginReply(soap);                                                                   \
        return soap_recv___##prefix##__##operation(soap, response);                                 \
    }                                                                                               \
    inline int soap_call_##prefix##__##operation(struct soap *soap, const char *endpoint,          \
                                                 const char *action,                                \
                                                 struct prefix##__##operation *request,             \
                                                 struct prefix##__##operation##Response &response)  \
    {                                                                                               \
        const client::SigpipeBlocker sigpipe;                                                       \
        const client::CallTarget target(client::Service::service, #operation, endpoint, action);    \
        client::beginReply(soap);                                                                   \
        return soap_call___##prefix##__##operation(soap, target.endpoint(), target.action(),        \
                                                   request, response);                              \
    }

IMEALTOR_CANTEEN_STUBS(Vek, ns1, getMealsDate)
IMEALTOR_CANTEEN_STUBS(Vek, ns1, getOrd)
IMEALTOR_CANTEEN_STUBS(Vek, ns1, setOrd)
IMEALTOR_CANTEEN_STUBS(Vek, ns1, getMeals)
IMEALTOR_CANTEEN_STUBS(Vek, ns1, getSearchList)
IMEALTOR_CANTEEN_STUBS(Ord, ns2, testZarizeni)
IMEALTOR_CANTEEN_STUBS(Ord, ns2, getStravnikInfo)
IMEALTOR_CANTEEN_STUBS(Ord, ns2, getJidelnicekObjednavky)
IMEALTOR_CANTEEN_STUBS(Ord, ns2, setObjednavka)
IMEALTOR_CANTEEN_STUBS(Ord, ns2, getJidelnicekMinutky)
IMEALTOR_CANTEEN_STUBS(Ord, ns2, setObjednavkaMinutky)

#undef IMEALTOR_CANTEEN_STUBS
