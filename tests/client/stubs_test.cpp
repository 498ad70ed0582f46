// The stubs on the wire: SOAPAction and endpoint of every operation, the
// default endpoint, and every way a call can end without a reply.
#include "client_test_support.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

struct OperationCase {
    const char *operation;
    client::Service service;
    Call call;
};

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

const std::string orderReply = envelope("<v:getOrdResponse><return><state>OK</state></return></v:getOrdResponse>");

} // namespace

TEST(Stubs, everyOperationPostsItsSoapActionToTheGivenEndpoint)
{
    ScopedSettings settings;
    LoopbackServer server(LoopbackServer::httpReply(envelope("")));
    ASSERT_TRUE(server.listening());
    for (const OperationCase &op : operations) {
        SCOPED_TRACE(op.operation);
        client::SoapContext soap;
        op.call(soap.get(), server.url("/given/path").c_str(), nullptr);
        const RecordedRequest request = server.requests().back();
        const std::string service = op.service == client::Service::Vek ? VekNs + "Vek/" : OrdNs + "Ord/";
        EXPECT_EQ(request.header("SOAPAction"), "\"" + service + op.operation + "Request\"");
        EXPECT_EQ(request.requestLine, "POST /given/path HTTP/1.1");
        EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
        const std::string prefix = op.service == client::Service::Vek ? "ns1:" : "ns2:";
        EXPECT_NE(request.body.find("<SOAP-ENV:Body><" + prefix + op.operation + ">"), std::string::npos);
    }
}

TEST(Stubs, aGivenSoapActionIsSentUnchanged)
{
    ScopedSettings settings;
    LoopbackServer server(LoopbackServer::httpReply(orderReply));
    client::SoapContext soap;
    operations[1].call(soap.get(), server.url("/").c_str(), "urn:own-action");
    EXPECT_EQ(server.requests().back().header("SOAPAction"), "\"urn:own-action\"");
}

TEST(Stubs, defaultEndpointsAreBuiltFromTheHostSettings)
{
    client::ClientSettings s = ScopedSettings::testSettings();
    s.vekHost = "10.1.2.3";
    s.ordHost = "canteen.example";
    ScopedSettings settings(s);
    EXPECT_EQ(client::defaultEndpoint(client::Service::Vek), "http://10.1.2.3:22088/ws_test_rukk/Vek");
    EXPECT_EQ(client::defaultEndpoint(client::Service::Ord), "http://canteen.example:22081/iVeK-brelt/Ord");
    EXPECT_EQ(client::defaultSoapAction(client::Service::Ord, "setObjednavka"), OrdNs + "Ord/setObjednavkaRequest");
}

TEST(Stubs, aCallWithoutEndpointPostsToTheServiceDefault)
{
    // The default ports are fixed, so the servers take them on a loopback
    // address of their own (other programs on this machine may hold them on
    // 127.0.0.1), and that address becomes both default hosts.
    std::unique_ptr<LoopbackServer> vek, ord;
    std::string host;
    for (int i = 0; i < 20 && !(vek && vek->listening() && ord->listening()); ++i) {
        host = "127.0.88." + std::to_string((::getpid() + i) % 250 + 1);
        vek = std::make_unique<LoopbackServer>(LoopbackServer::httpReply(orderReply), LoopbackServer::Mode::Reply, 22088, host);
        ord = std::make_unique<LoopbackServer>(LoopbackServer::httpReply(envelope("")), LoopbackServer::Mode::Reply, 22081, host);
    }
    if (!vek->listening() || !ord->listening())
        GTEST_SKIP() << "no loopback address with ports 22088 and 22081 free";
    client::ClientSettings s = ScopedSettings::testSettings();
    s.vekHost = host;
    s.ordHost = host;
    ScopedSettings settings(s);

    struct Row {
        const OperationCase &op;
        const LoopbackServer &server;
        const char *requestLine;
    };
    const Row rows[] = {
        {operations[1], *vek, "POST /ws_test_rukk/Vek HTTP/1.1"},
        {operations[6], *ord, "POST /iVeK-brelt/Ord HTTP/1.1"},
        {operations[8], *ord, "POST /iVeK-brelt/Ord HTTP/1.1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.op.operation);
        const size_t before = row.server.requests().size();
        for (const char *endpoint : {static_cast<const char *>(nullptr), ""}) {
            client::SoapContext soap;
            row.op.call(soap.get(), endpoint, nullptr);
        }
        const auto requests = row.server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        for (size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].requestLine, row.requestLine);
            EXPECT_EQ(requests[i].header("Host"), host + ":" + std::to_string(row.server.port()));
        }
    }
}

TEST(Stubs, aReplyIsReadIntoTheResponse)
{
    ScopedSettings settings;
    LoopbackServer server(LoopbackServer::httpReply(orderReply));
    client::SoapContext soap;
    ns1__getOrd request;
    ns1__getOrdResponse response;
    EXPECT_EQ(soap_call_ns1__getOrd(soap.get(), server.url("/").c_str(), nullptr, &request, response), 0);
    ASSERT_NE(response.return_, nullptr);
    EXPECT_STREQ(response.return_->state, "OK");
}

TEST(Stubs, aCallWithoutReplyEndsWithAnErrorAndNoReturn)
{
    ScopedSettings settings; // 1 s time-outs
    const std::string fault11 = envelope("<S:Fault><faultcode>S:Server</faultcode><faultstring>down</faultstring></S:Fault>");
    const std::string fault12 = envelope("<S:Fault><S:Code><S:Value>S:Receiver</S:Value></S:Code><S:Reason><S:Text>down</S:Text>"
                                         "</S:Reason></S:Fault>", "", Soap12Ns);
    // Cut inside the reply record; the announced length is longer.
    std::string truncated = LoopbackServer::httpReply(orderReply);
    truncated.resize(truncated.find("<state>") + 3);

    struct Failure {
        const char *name;
        std::string reply;
        LoopbackServer::Mode mode;
    };
    const Failure failures[] = {
        {"SOAP 1.1 fault", LoopbackServer::httpReply(fault11, 500), LoopbackServer::Mode::Reply},
        {"SOAP 1.2 fault", LoopbackServer::httpReply(fault12, 500), LoopbackServer::Mode::Reply},
        {"HTTP error status", LoopbackServer::httpReply("<html>Service Unavailable</html>", 503), LoopbackServer::Mode::Reply},
        {"truncated reply", truncated, LoopbackServer::Mode::Reply},
        {"malformed reply", LoopbackServer::httpReply("<S:Envelope><S:Body><v:getOrdResp"), LoopbackServer::Mode::Reply},
        {"connection closed at once", "", LoopbackServer::Mode::Close},
        {"server that never answers", "", LoopbackServer::Mode::Hang},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        LoopbackServer server(f.reply, f.mode);
        client::SoapContext soap;
        ns1__getOrd request;
        ns1__getOrdResponse response;
        EXPECT_NE(soap_call_ns1__getOrd(soap.get(), server.url("/").c_str(), nullptr, &request, response), 0);
        EXPECT_EQ(response.return_, nullptr);
    }
}

TEST(Stubs, aRefusedConnectionLeavesTheResponseUntouched)
{
    ScopedSettings settings;
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/ws_test_rukk/Vek";
    client::SoapContext soap;
    ns1__getOrd request;
    ns1__vekOrder previous;
    ns1__getOrdResponse response;
    response.return_ = &previous;
    EXPECT_EQ(soap_call_ns1__getOrd(soap.get(), endpoint.c_str(), nullptr, &request, response), SOAP_TCP_ERROR);
    EXPECT_EQ(response.return_, &previous);
}

TEST(Stubs, twoCallsOnTwoThreadsDoNotDisturbEachOther)
{
    ScopedSettings settings;
    LoopbackServer server(LoopbackServer::httpReply(orderReply));
    int failures[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                client::SoapContext soap;
                ns1__getOrd request;
                ns1__getOrdResponse response;
                if (soap_call_ns1__getOrd(soap.get(), server.url("/").c_str(), nullptr, &request, response) != 0
                    || !response.return_ || std::string(response.return_->state ? response.return_->state : "") != "OK")
                    ++failures[t];
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures[0] + failures[1], 0);
    EXPECT_EQ(server.requests().size(), 40u);
}
