// The stubs on the wire: SOAPAction and endpoint of every operation, the
// default endpoint, and every way a call can end without a reply.
#include "client_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace clienttest;

namespace {

using Call = std::function<int(struct soap *, const char *endpoint, const char *action)>;

// A call of the operation with an empty request, its reply thrown away.
#define CALL(prefix, operation)                                                              \
    [](struct soap *soap, const char *endpoint, const char *action) {                        \
        prefix##__##operation request;                                                       \
        prefix##__##operation##Response response;                                            \
        return soap_call_##prefix##__##operation(soap, endpoint, action, &request, response); \
    }

// service selects the namespace and prefix that the test expects for the operation, ns1 with VekNs
// or ns2 with OrdNs.
struct OperationCase {
    const char *operation;
    client::Service service;
    Call call;
};

// Other tests pick rows by index (1 is getOrd, 6 is getStravnikInfo, 8 is setObjednavka), so
// reordering this table changes what they test.
const OperationCase operations[] = {
    {"getMealsDate", client::Service::Vek, CALL(ns1, getMealsDate)},
    {"getOrd", client::Service::Vek, CALL(ns1, getOrd)},
    {"setOrd", client::Service::Vek, CALL(ns1, setOrd)},
    {"getMeals", client::Service::Vek, CALL(ns1, getMeals)},
    {"getSearchList", client::Service::Vek, CALL(ns1, getSearchList)},
    {"testZarizeni", client::Service::Ord, CALL(ns2, testZarizeni)},
    {"getStravnikInfo", client::Service::Ord, CALL(ns2, getStravnikInfo)},
    {"getJidelnicekObjednavky", client::Service::Ord, CALL(ns2, getJidelnicekObjednavky)},
    {"setObjednavka", client::Service::Ord, CALL(ns2, setObjednavka)},
    {"getJidelnicekMinutky", client::Service::Ord, CALL(ns2, getJidelnicekMinutky)},
    {"setObjednavkaMinutky", client::Service::Ord, CALL(ns2, setObjednavkaMinutky)},
};

#undef CALL

// A getOrd reply whose return element holds state OK; tests that read a result use it.
const std::string orderReply = envelope("<v:getOrdResponse><return><state>OK</state></return></v:getOrdResponse>");

} // namespace

TEST(Stubs, everyOperationPostsItsSoapActionToTheGivenEndpoint)
{
    ScopedClientSettings settings;
    LoopbackHttpServer server(LoopbackHttpServer::httpReply(envelope("")));
    ASSERT_TRUE(server.listening());
    for (const OperationCase &op : operations) {
        SCOPED_TRACE(op.operation);
        client::SoapContext soap;
        // A null action makes the stub send its own default SOAPAction.
        op.call(soap.get(), server.url("/given/path").c_str(), nullptr);
        // Each call is expected to add one request; the last one recorded belongs to this
        // operation.
        const RecordedRequest request = server.requests().back();
        // For getOrd, for example, the expected header is VekNs + "Vek/getOrdRequest", wrapped in
        // double quotes on the line below.
        const std::string service = op.service == client::Service::Vek ? VekNs + "Vek/" : OrdNs + "Ord/";
        EXPECT_EQ(request.header("SOAPAction"), "\"" + service + op.operation + "Request\"");
        EXPECT_EQ(request.requestLine, "POST /given/path HTTP/1.1");
        // The Host header carries the port as well as the address.
        EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
        const std::string prefix = op.service == client::Service::Vek ? "ns1:" : "ns2:";
        // The operation element must come directly after the Body start tag, with the prefix of
        // its service.
        EXPECT_NE(request.body.find("<SOAP-ENV:Body><" + prefix + op.operation + ">"), std::string::npos);
    }
}

// getOrd is called with its own action, which must arrive in quotes and otherwise unchanged.
TEST(Stubs, aGivenSoapActionIsSentUnchanged)
{
    ScopedClientSettings settings;
    LoopbackHttpServer server(LoopbackHttpServer::httpReply(orderReply));
    client::SoapContext soap;
    operations[1].call(soap.get(), server.url("/").c_str(), "urn:own-action");
    EXPECT_EQ(server.requests().back().header("SOAPAction"), "\"urn:own-action\"");
}

// Vek defaults to port 22088 and Ord to port 22081, each with a fixed path; only the host comes
// from the settings.
TEST(Stubs, defaultEndpointsAreBuiltFromTheHostSettings)
{
    client::ClientSettings s = testClientSettings();
    s.vekHost = "10.1.2.3";
    s.ordHost = "canteen.example";
    ScopedClientSettings settings(s);
    EXPECT_EQ(client::defaultEndpoint(client::Service::Vek), "http://10.1.2.3:22088/ws_test_rukk/Vek");
    EXPECT_EQ(client::defaultEndpoint(client::Service::Ord), "http://canteen.example:22081/iVeK-brelt/Ord");
    // defaultSoapAction gives the action without the quotes that the SOAPAction header adds.
    EXPECT_EQ(client::defaultSoapAction(client::Service::Ord, "setObjednavka"), OrdNs + "Ord/setObjednavkaRequest");
}

TEST(Stubs, aCallWithoutEndpointPostsToTheServiceDefault)
{
    // Two servers on the fixed default ports, so that the real default endpoint can be reached;
    // the test is skipped when those ports cannot be had.
    const DefaultPortServers servers = serversOnDefaultPorts();
    if (!servers)
        GTEST_SKIP() << "no loopback address with ports 22088 and 22081 free";
    servers.vek->setReply(LoopbackHttpServer::httpReply(orderReply));
    servers.ord->setReply(LoopbackHttpServer::httpReply(envelope("")));
    const std::string &host = servers.host;
    client::ClientSettings s = testClientSettings();
    s.vekHost = host;
    s.ordHost = host;
    // Both hosts point at the loopback servers, so the default endpoints lead to them.
    ScopedClientSettings settings(s);

    struct Row {
        const OperationCase &op;
        const LoopbackHttpServer &server;
        const char *requestLine;
    };
    const Row rows[] = {
        {operations[1], *servers.vek, "POST /ws_test_rukk/Vek HTTP/1.1"},
        {operations[6], *servers.ord, "POST /iVeK-brelt/Ord HTTP/1.1"},
        {operations[8], *servers.ord, "POST /iVeK-brelt/Ord HTTP/1.1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.op.operation);
        const size_t before = row.server.requests().size();
        // A null endpoint and an empty one must each fall back to the default, which gives two
        // requests per row.
        for (const char *endpoint : {static_cast<const char *>(nullptr), ""}) {
            client::SoapContext soap;
            row.op.call(soap.get(), endpoint, nullptr);
        }
        const auto requests = row.server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        // Both requests of the row must have the default path and the Host header of the matching
        // server.
        for (size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].requestLine, row.requestLine);
            EXPECT_EQ(requests[i].header("Host"), host + ":" + std::to_string(row.server.port()));
        }
    }
}

// An empty getOrd request; the reply is parsed into response, and the call returns 0.
TEST(Stubs, aReplyIsReadIntoTheResponse)
{
    ScopedClientSettings settings;
    LoopbackHttpServer server(LoopbackHttpServer::httpReply(orderReply));
    client::SoapContext soap;
    ns1__getOrd request;
    ns1__getOrdResponse response;
    EXPECT_EQ(soap_call_ns1__getOrd(soap.get(), server.url("/").c_str(), nullptr, &request, response), 0);
    ASSERT_NE(response.return_, nullptr);
    EXPECT_STREQ(response.return_->state, "OK");
}

TEST(Stubs, aCallWithoutReplyEndsWithAnErrorAndNoReturn)
{
    // The server that never answers is left at the short time-outs.
    ScopedClientSettings settings(withShortTimeouts(testClientSettings()));
    // A SOAP 1.1 fault, with faultcode and faultstring.
    const std::string fault11 = envelope("<S:Fault><faultcode>S:Server</faultcode><faultstring>down</faultstring></S:Fault>");
    // The SOAP 1.2 shape, with Code/Value and Reason/Text, inside an envelope in the Soap12Ns
    // namespace.
    const std::string fault12 = envelope("<S:Fault><S:Code><S:Value>S:Receiver</S:Value></S:Code><S:Reason><S:Text>down</S:Text>"
                                         "</S:Reason></S:Fault>", "", Soap12Ns);
    // Cut inside the reply record; the announced length is longer.
    std::string truncated = LoopbackHttpServer::httpReply(orderReply);
    // Keeps only three characters of the tag, "<st", so the body ends inside the reply element.
    truncated.resize(truncated.find("<state>") + 3);

    struct Failure {
        const char *name;
        std::string reply;
        LoopbackHttpServer::Mode mode;
    };
    // Close and Hang send nothing, so their reply strings are empty.
    const Failure failures[] = {
        {"SOAP 1.1 fault", LoopbackHttpServer::httpReply(fault11, 500), LoopbackHttpServer::Mode::Reply},
        {"SOAP 1.2 fault", LoopbackHttpServer::httpReply(fault12, 500), LoopbackHttpServer::Mode::Reply},
        {"HTTP error status", LoopbackHttpServer::httpReply("<html>Service Unavailable</html>", 503), LoopbackHttpServer::Mode::Reply},
        {"truncated reply", truncated, LoopbackHttpServer::Mode::Reply},
        {"malformed reply", LoopbackHttpServer::httpReply("<S:Envelope><S:Body><v:getOrdResp"), LoopbackHttpServer::Mode::Reply},
        {"connection closed at once", "", LoopbackHttpServer::Mode::Close},
        {"server that never answers", "", LoopbackHttpServer::Mode::Hang},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        // A new server for each row, so each failure mode stands alone.
        LoopbackHttpServer server(f.reply, f.mode);
        client::SoapContext soap;
        ns1__getOrd request;
        ns1__getOrdResponse response;
        EXPECT_NE(soap_call_ns1__getOrd(soap.get(), server.url("/").c_str(), nullptr, &request, response), 0);
        // No failure may leave a return element behind.
        EXPECT_EQ(response.return_, nullptr);
    }
}

TEST(Stubs, aRefusedConnectionLeavesTheResponseUntouched)
{
    ScopedClientSettings settings;
    // An unused loopback port, so the connection is refused.
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/ws_test_rukk/Vek";
    client::SoapContext soap;
    ns1__getOrd request;
    ns1__vekOrder previous;
    ns1__getOrdResponse response;
    // return_ is set beforehand, to show whether the failed call touches the response.
    response.return_ = &previous;
    // A refused connect ends with SOAP_TCP_ERROR, and the pointer set before the call is still
    // there afterwards.
    EXPECT_EQ(soap_call_ns1__getOrd(soap.get(), endpoint.c_str(), nullptr, &request, response), SOAP_TCP_ERROR);
    EXPECT_EQ(response.return_, &previous);
}

TEST(Stubs, twoCallsOnTwoThreadsDoNotDisturbEachOther)
{
    ScopedClientSettings settings;
    LoopbackHttpServer server(LoopbackHttpServer::httpReply(orderReply));
    // One counter per thread, so that the two threads never write the same int.
    int failures[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // Each call has its own context; nothing is shared between the threads except the
                // server.
                client::SoapContext soap;
                ns1__getOrd request;
                ns1__getOrdResponse response;
                if (soap_call_ns1__getOrd(soap.get(), server.url("/").c_str(), nullptr, &request, response) != 0
                    || !response.return_ || std::string(response.return_->state ? response.return_->state : "") != "OK")
                    ++failures[t];
            }
        });
    }
    // The threads are joined before the counters are read, so every increment is seen.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures[0] + failures[1], 0);
    // Two threads of 20 calls each must reach the server as 40 requests.
    EXPECT_EQ(server.requests().size(), 40u);
}
