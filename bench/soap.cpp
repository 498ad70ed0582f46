// getOrd bench: one exchange through the client against the canteen server
// simulator on loopback, next to a raw exchange of the very same request bytes
// over a plain socket in the same run, and the request's serialization and the
// reply's parsing alone, in memory. Prints figures only.
//
// The simulator's data file (bench/soap-data.json) holds one diner with 30
// orders: 20 still to issue and 10 already issued. The simulator lists every
// order of the diner in the day list, so the reply carries 20 items and 30
// day-list entries. The file allows a clock skew of ten years, so that the
// replayed request, whose time and digest were fixed when it was captured,
// still gets a full "OK" reply.
//
// The parse is measured on that reply and on copies of it cut or stretched
// to 1, 100 and 1000 items, so that the cost's growth with the reply shows.
// The figures of the client against its baselines come last: the exchange
// through the client divided by the raw one, serialize plus parse of the
// 20-item reply, and a context's creation and end.
#include "bench_sim.h"
#include "bench_wire.h"
#include "client/client_settings.h"
#include "client/digest.h"
#include "client/soap_context.h"
#include "client/soap_stubs.h"
#include "client/soap_unit.h"
#include "support/simulator.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int Iterations = 500;
constexpr int WarmUp = 20;
const std::string Chip = "3009876543";  // the diner of soap-data.json
constexpr uint32_t Terminal = 7;

using Clock = std::chrono::steady_clock;

double microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The q-quantile (0.5 the median) of a sorted copy.
double percentileOf(std::vector<double> us, double q)
{
    std::sort(us.begin(), us.end());
    return us[std::min(us.size() - 1, size_t(q * double(us.size())))];
}

void report(const char *what, const std::vector<double> &us, int failures = 0)
{
    std::printf("%-42s median %9.1f us   p95 %9.1f us   (n=%zu", what, percentileOf(us, 0.5), percentileOf(us, 0.95),
                us.size());
    if (failures)
        std::printf(", %d failed", failures);
    std::printf(")\n");
}

// A getOrd request as the binding fills it, with a fresh time and digest.
struct GetOrdRequest {
    explicit GetOrdRequest(const client::ClientSettings &s)
        : chip(Chip), token(s.token), created(std::time(nullptr)),
          password(sha256_hex_salt_prefix(getOrdDigestText(Chip, Terminal, s.token, created)))
    {
        request.cipKod = chip.data();
        request.terminalId = int(Terminal);
        request.token = token.data();
        request.created = &created;
        request.password = password.data();
    }
    std::string chip, token;
    xsd__dateTime created;
    std::string password;
    ns1__getOrd request{};
    GetOrdRequest(const GetOrdRequest &) = delete;  // the request points into it
    GetOrdRequest &operator=(const GetOrdRequest &) = delete;
};

// The exact bytes one soap_call_ns1__getOrd sends.
std::string captureRequest(const client::ClientSettings &s, const std::string &endpoint)
{
    GetOrdRequest req(s);
    return bench::requestBytes(endpoint, [&](struct soap *soap, const char *to) {
        return soap_send_ns1__getOrd(soap, to, nullptr, &req.request);
    });
}

// Writes the getOrd request envelope into soap->os, the steps of the send
// stub without its connection (and without its HTTP head).
int writeRequest(struct soap *soap, ns1__getOrd *request)
{
    __ns1__getOrd wrapper;
    wrapper.ns1__getOrd = request;
    soap_begin(soap);
    soap->encodingStyle = nullptr;  // literal, as the stub sends it
    soap_serialize___ns1__getOrd(soap, &wrapper);
    if (soap_begin_send(soap) || soap_envelope_begin_out(soap) || soap_putheader(soap)
        || soap_body_begin_out(soap) || soap_put___ns1__getOrd(soap, &wrapper, "-ns1:getOrd", "")
        || soap_body_end_out(soap) || soap_envelope_end_out(soap) || soap_end_send(soap))
        return soap->error;
    return SOAP_OK;
}

// The captured reply with its items replaced by `count` copies of its first
// one (ids numbered from 1), and the Content-Length made to fit.
std::string replyWithItems(const std::string &reply, int count)
{
    const size_t head = reply.find("\r\n\r\n") + 4;
    std::string body = reply.substr(head);
    const size_t first = body.find("<ordItem>");
    const size_t firstEnd = body.find("</ordItem>", first) + std::strlen("</ordItem>");
    size_t last = first;
    for (size_t at = first; (at = body.find("</ordItem>", at)) != std::string::npos; at += 1)
        last = at + std::strlen("</ordItem>");
    const std::string item = body.substr(first, firstEnd - first);
    const size_t idAt = item.find("<id>") + 4;
    const size_t idEnd = item.find("</id>", idAt);
    std::string items;
    for (int i = 1; i <= count; ++i)
        items += item.substr(0, idAt) + std::to_string(i) + item.substr(idEnd);
    body = body.substr(0, first) + items + body.substr(last);
    std::string head_ = reply.substr(0, head);
    const size_t length = head_.find("Content-Length: ") + 16;
    head_.replace(length, head_.find("\r\n", length) - length, std::to_string(body.size()));
    return head_ + body;
}


// A 200 reply with the whole body its Content-Length announced and state "OK".
bool fullOkReply(const std::string &reply)
{
    const size_t head = reply.find("\r\n\r\n");
    const size_t length = reply.find("Content-Length: ");
    if (!reply.starts_with("HTTP/1.1 200 ") || head == std::string::npos || length > head)
        return false;
    return std::stoul(reply.substr(length + 16)) == reply.size() - head - 4
        && reply.find("<state>OK</state>") != std::string::npos;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The same settings as the data file, so that the simulator accepts the digest.
    const client::ClientSettings settings = bench::clientSettings();
    client::setClientSettings(settings);

    SimulatorProcess simulator;
    const quint16 port = simulator.startWithFile(QStringLiteral(BENCH_SOAP_DATA));
    if (!port) {
        std::fprintf(stderr, "bench_soap: the simulator did not start\n");
        return 1;
    }
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/ws_test_rukk/Vek";

    soap_unit::Cip = Chip;
    soap_unit::TerminalID = Terminal;
    soap_unit::ServerADR = endpoint;

    const std::string request = captureRequest(settings, endpoint);
    const std::string reply = bench::rawExchange(port, request);
    soap_unit::GetOrd();
    std::printf("getOrd against canteen-sim on 127.0.0.1:%u, %d iterations each\n", unsigned(port), Iterations);
    std::printf("request %zu bytes (HTTP head included), reply %zu bytes; binding read state \"%s\", "
                "%d items, %u day-list entries\n"
                "(the day list holds every order of the diner: the items to issue and those already issued)\n"
                "(the replayed request keeps its capture time; the data file allows ten years of clock skew)\n\n",
                request.size(), reply.size(), soap_unit::getOrdState.c_str(), soap_unit::ordItemCount,
                unsigned(soap_unit::UzVydanoCount));
    if (!fullOkReply(reply) || soap_unit::getOrdState != "OK") {
        std::fprintf(stderr, "bench_soap: the simulator did not answer OK\n");
        return 1;
    }

    // The two exchanges take turns, so that a drift of the machine hits both.
    std::vector<double> binding, raw;
    int bindingFailures = 0, rawFailures = 0;
    for (int i = -WarmUp; i < Iterations; ++i) {
        auto start = Clock::now();
        soap_unit::GetOrd();
        const double b = microsecondsSince(start);
        start = Clock::now();
        const bool ok = fullOkReply(bench::rawExchange(port, request));
        const double r = microsecondsSince(start);
        if (i < 0)
            continue;
        binding.push_back(b);
        raw.push_back(r);
        bindingFailures += soap_unit::getOrdState == "OK" && soap_unit::ordItemCount == 20 ? 0 : 1;
        rawFailures += ok ? 0 : 1;
    }
    report("exchange, binding GetOrd", binding, bindingFailures);
    report("exchange, raw bytes, plain socket", raw, rawFailures);

    // In memory, on one context that is cleared after each round. The
    // request is written the way the send stub writes it, minus the
    // connection: nothing reaches the simulator, which the request count
    // below confirms.
    const size_t requestsBefore = size_t(simulator.requests().size());
    const std::string requestBody = request.substr(request.find("\r\n\r\n") + 4);
    client::SoapContext context;
    struct soap *soap = context.get();
    std::vector<double> serialize, parse, contexts;
    int serializeFailures = 0, parseFailures = 0;
    for (int i = -WarmUp; i < Iterations; ++i) {
        GetOrdRequest req(settings);  // digest outside the measured span
        std::ostringstream out;
        auto start = Clock::now();
        soap->os = &out;
        const bool written = writeRequest(soap, &req.request) == SOAP_OK;
        soap->os = nullptr;
        const double s = microsecondsSince(start);
        soap_destroy(soap);
        soap_end(soap);

        std::istringstream in(reply);
        start = Clock::now();
        soap->is = &in;
        ns1__getOrdResponse response{};
        const bool ok = soap_recv_ns1__getOrd(soap, response) == SOAP_OK && response.return_
            && response.return_->__sizeordItem == 20;
        soap->is = nullptr;
        const double p = microsecondsSince(start);
        soap_destroy(soap);
        soap_end(soap);

        start = Clock::now();
        { client::SoapContext fresh; }
        const double c = microsecondsSince(start);

        if (i < 0)
            continue;
        if (i == 0 && out.str().size() != requestBody.size())
            std::printf("note: the in-memory request (%zu bytes) differs in length from the envelope sent "
                        "(%zu bytes)\n", out.str().size(), requestBody.size());
        serialize.push_back(s);
        parse.push_back(p);
        serializeFailures += written && out.str().size() == requestBody.size() ? 0 : 1;
        contexts.push_back(c);
        parseFailures += ok ? 0 : 1;
    }
    // The same parse on replies of other lengths (the 20-item one above).
    struct Sized {
        int items;
        std::vector<double> us;
        int failures = 0;
        size_t bytes = 0;
    };
    std::vector<Sized> sized{{1, {}}, {20, {}}, {100, {}}, {1000, {}}};
    for (Sized &z : sized) {
        const std::string bytes = z.items == 20 ? reply : replyWithItems(reply, z.items);
        z.bytes = bytes.size();
        const int rounds = z.items >= 1000 ? Iterations / 5 : Iterations;
        for (int i = -WarmUp; i < rounds; ++i) {
            std::istringstream in(bytes);
            const auto start = Clock::now();
            soap->is = &in;
            ns1__getOrdResponse response{};
            const bool ok = soap_recv_ns1__getOrd(soap, response) == SOAP_OK && response.return_
                && response.return_->__sizeordItem == z.items;
            soap->is = nullptr;
            const double p = microsecondsSince(start);
            soap_destroy(soap);
            soap_end(soap);
            if (i < 0)
                continue;
            z.us.push_back(p);
            z.failures += ok ? 0 : 1;
        }
    }

    const size_t requestsAfter = size_t(simulator.requests().size());
    report("serialize request, memory", serialize, serializeFailures);
    report("parse reply, memory", parse, parseFailures);
    for (const Sized &z : sized) {
        char what[64];
        std::snprintf(what, sizeof what, "parse reply of %d items (%zu bytes)", z.items, z.bytes);
        report(what, z.us, z.failures);
    }
    report("new_soap_context + end, alone", contexts);
    std::printf("\nclient against its baselines (medians of this run):\n");
    std::printf("  exchange through the client / raw bytes on a socket   %6.2f x\n",
                percentileOf(binding, 0.5) / percentileOf(raw, 0.5));
    std::printf("  serialize + parse of the 20-item reply                 %6.1f us (%.1f + %.1f)\n",
                percentileOf(serialize, 0.5) + percentileOf(parse, 0.5), percentileOf(serialize, 0.5),
                percentileOf(parse, 0.5));
    std::printf("  context create + end (plain http)                      %6.1f us\n", percentileOf(contexts, 0.5));
    std::printf("  parse per item, 1000 items against 1                   %6.2f us\n",
                (percentileOf(sized[3].us, 0.5) - percentileOf(sized[0].us, 0.5)) / 999.0);
    std::printf("requests the simulator received during the in-memory rounds: %zu\n", requestsAfter - requestsBefore);
    if (requestsAfter != requestsBefore) {
        std::fprintf(stderr, "bench_soap: the in-memory rounds reached the simulator\n");
        return 1;
    }
    return 0;
}
