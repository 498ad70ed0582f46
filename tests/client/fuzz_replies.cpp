// Reply-reader fuzz target. Every input goes through the receive half of all
// eleven stubs; what a reader built is then written out again, which follows
// every pointer it set (when the binding would read it at all), and the texts
// of a fault it read are taken.
#include "fuzz_replies.h"

#include "client/client_settings.h"
#include "client/soap_context.h"
#include "client/soap_stubs.h"

#include <cstring>
#include <sstream>

namespace {

// Keeps the reads of the fault texts from being optimised away.
volatile size_t sink = 0;

// Reads the bytes as the reply of one operation and writes the result back
// out; true when the reader took them as its reply.
template <typename Response, typename Receive, typename Write>
bool readAndRewrite(struct soap *soap, const std::string &bytes, Receive receive, Write write)
{
    std::istringstream in(bytes);
    soap->is = &in;
    Response response;
    const int result = receive(soap, response);
    const bool read = result == SOAP_OK && response.return_ != nullptr;
    soap->is = nullptr;

    // Only what the binding would read: a failed read that left references
    // dangling or a list half-built holds bookkeeping, not data.
    if (client::replyUsable(soap, result)) {
        std::ostringstream out;
        soap->os = &out;
        soap->error = SOAP_OK;
        write(soap, &response);
        soap->os = nullptr;
    }
    // The texts the runtime reports a fault with (the terminal itself never
    // writes a fault, so the fault record is not written back).
    if (soap->fault) {
        for (const char *text : {soap_fault_string(soap), soap_fault_detail(soap), soap_fault_subcode(soap)})
            sink = sink + (text ? std::strlen(text) : 0);
    }

    soap_destroy(soap);
    soap_end(soap);
    soap->fault = nullptr;
    soap->header = nullptr;
    return read;
}

#define READ_AS(prefix, operation) \
    readAndRewrite<prefix##__##operation##Response>(soap, bytes, soap_recv_##prefix##__##operation, \
                                                    soap_write_##prefix##__##operation##Response)

} // namespace

#ifdef FUZZ_SUPPRESSIONS
// The libFuzzer build runs under AddressSanitizer; its suppressions name the
// runtime library's own harmless findings.
extern "C" const char *__asan_default_options()
{
    return "suppressions=" FUZZ_SUPPRESSIONS;
}
#endif

int replyReadersAccepting(const std::string &bytes)
{
    // The contexts take their namespace table from the client settings: put
    // the seeds' URIs there, whatever else is in force.
    client::ClientSettings settings = client::clientSettings();
    if (settings.vekNamespace != FuzzVekNamespace || settings.ordNamespace != FuzzOrdNamespace) {
        settings.vekNamespace = FuzzVekNamespace;
        settings.ordNamespace = FuzzOrdNamespace;
        client::setClientSettings(settings);
    }
    client::SoapContext context;
    if (!context)
        return 0;
    struct soap *soap = context.get();
    return READ_AS(ns1, getMealsDate) + READ_AS(ns1, getOrd) + READ_AS(ns1, setOrd) + READ_AS(ns1, getMeals)
        + READ_AS(ns1, getSearchList) + READ_AS(ns2, testZarizeni) + READ_AS(ns2, getStravnikInfo)
        + READ_AS(ns2, getJidelnicekObjednavky) + READ_AS(ns2, setObjednavka) + READ_AS(ns2, getJidelnicekMinutky)
        + READ_AS(ns2, setObjednavkaMinutky);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    replyReadersAccepting(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
