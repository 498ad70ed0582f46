// The exact bytes of every request the terminal sends, against fixtures
// written by hand from the services' message layouts: qualified request
// element, unqualified children in wire order, no xsi:type, no
// encodingStyle, empty inputs left out, times in the XML Schema form.
#include "client_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace clienttest;

namespace {

// Non-const std::string so that data() yields the char* that the request fields take; the strings
// live for the whole program, so the pointers stay valid in every case.
std::string Token = "1234567890123456";
std::string Password = "9f8f60264a92a01d2fe69c38d4d41e0760795e47a187fcc9762d21e1f6ef75f2";
std::string Chip = "0012345678";

using Call = std::function<int(struct soap *, const char *endpoint)>;

// One row per fixture: the file name under fixtures/requests/ and a call that fills in one request
// and sends it through its stub.
struct RequestCase {
    const char *fixture;
    Call call;
};

// Every local such as created or date lives until the stub returns, so the request's pointers to
// them are valid while the body is written.
const RequestCase requestCases[] = {
    {"getOrd.xml", [](struct soap *soap, const char *endpoint) {
         xsd__dateTime created = 1734250000;
         ns1__getOrd req;
         req.cipKod = Chip.data();
         req.terminalId = 7;
         req.token = Token.data();
         req.created = &created;
         req.password = Password.data();
         // The reply is read into this throwaway response, and the return code is not checked;
         // only the bytes the server received matter here.
         ns1__getOrdResponse resp;
         return soap_call_ns1__getOrd(soap, endpoint, nullptr, &req, resp);
     }},
    {"getOrd_without_chip.xml", [](struct soap *soap, const char *endpoint) {
         xsd__dateTime created = 1734250000;
         ns1__getOrd req;
         // cipKod is never set, and terminalId is 0, so this fixture holds the request without the
         // chip element next to a zero integer.
         req.terminalId = 0;
         req.token = Token.data();
         req.created = &created;
         req.password = Password.data();
         ns1__getOrdResponse resp;
         return soap_call_ns1__getOrd(soap, endpoint, nullptr, &req, resp);
     }},
    {"setOrd.xml", [](struct soap *soap, const char *endpoint) {
         xsd__dateTime created = 1734250000;
         ns1__setOrd req;
         req.idObj = 1234;
         req.terminalId = 7;
         req.countMeals = 1;
         req.token = Token.data();
         req.created = &created;
         req.password = Password.data();
         ns1__setOrdResponse resp;
         return soap_call_ns1__setOrd(soap, endpoint, nullptr, &req, resp);
     }},
    {"getMeals.xml", [](struct soap *soap, const char *endpoint) {
         // 2200000000 is larger than 2147483647, the largest signed 32-bit value, so the fixture
         // only matches if the time is written from a wider type.
         xsd__dateTime created = 2200000000; // after January 2038
         ns1__getMeals req;
         req.terminalId = 7;
         req.token = Token.data();
         req.created = &created;
         req.password = Password.data();
         ns1__getMealsResponse resp;
         return soap_call_ns1__getMeals(soap, endpoint, nullptr, &req, resp);
     }},
    {"getMealsDate.xml", [](struct soap *soap, const char *endpoint) {
         xsd__dateTime created = 1734250000;
         // 86400 seconds after created is the next day, so date and created give two different
         // times in the fixture.
         xsd__dateTime date = created + 86400;
         ns1__getMealsDate req;
         req.terminalId = 7;
         req.token = Token.data();
         req.date = &date;
         req.created = &created;
         req.password = Password.data();
         ns1__getMealsDateResponse resp;
         return soap_call_ns1__getMealsDate(soap, endpoint, nullptr, &req, resp);
     }},
    {"getSearchList.xml", [](struct soap *soap, const char *endpoint) {
         xsd__dateTime created = 1734250000;
         std::string field = "surname";
         // The value holds a non-ASCII letter, so the fixture also fixes how that character is
         // encoded in the body.
         std::string value = "novák";
         ns1__getSearchList req;
         req.field = field.data();
         req.value = value.data();
         req.terminalId = 7;
         req.token = Token.data();
         req.created = &created;
         req.password = Password.data();
         ns1__getSearchListResponse resp;
         return soap_call_ns1__getSearchList(soap, endpoint, nullptr, &req, resp);
     }},
    {"getStravnikInfo.xml", [](struct soap *soap, const char *endpoint) {
         // Of this request, only cip is set.
         ns2__getStravnikInfo req;
         req.cip = Chip.data();
         ns2__getStravnikInfoResponse resp;
         return soap_call_ns2__getStravnikInfo(soap, endpoint, nullptr, &req, resp);
     }},
    // No live caller, but it shows element names with underscores and
    // required integers of 0 on the wire.
    {"setObjednavka.xml", [](struct soap *soap, const char *endpoint) {
         // This is 1734250000 + 86400, one day after the created time the other cases use.
         xsd__dateTime datum = 1734336400;
         ns2__setObjednavka req;
         req.cip = Chip.data();
         // The _USCORE in a member name stands for an underscore in the element name on the wire.
         req.id_USCOREvydejny = 4;
         req.datum = &datum;
         req.id_USCOREchod1 = 3;
         req.zmena_USCOREpoctu_USCOREkusu1 = 1;
         req.otisk = Password.data();
         ns2__setObjednavkaResponse resp;
         return soap_call_ns2__setObjednavka(soap, endpoint, nullptr, &req, resp);
     }},
    {"testZarizeni.xml", [](struct soap *soap, const char *endpoint) {
         // The request has no fields set, so the fixture holds the bare operation element.
         ns2__testZarizeni req;
         ns2__testZarizeniResponse resp;
         return soap_call_ns2__testZarizeni(soap, endpoint, nullptr, &req, resp);
     }},
};

} // namespace

TEST(RequestBody, matchesTheHandWrittenFixture)
{
    ScopedClientSettings settings;
    // Every case gets the same empty envelope back, whatever the operation.
    LoopbackHttpServer server(LoopbackHttpServer::httpReply(envelope("")));
    ASSERT_TRUE(server.listening());
    for (const RequestCase &c : requestCases) {
        SCOPED_TRACE(c.fixture);
        // Count taken before the call, so that each case is checked for exactly one new request of
        // its own.
        const size_t before = server.requests().size();
        // A fresh context for each case, so nothing from an earlier call carries over.
        client::SoapContext soap;
        ASSERT_TRUE(soap);
        // The Vek path is used for the ns2 operations as well; only the body is compared, not the
        // path.
        c.call(soap.get(), server.url("/ws_test_rukk/Vek").c_str());
        const auto requests = server.requests();
        // ASSERT stops the loop at the first case that did not post exactly one request, so the
        // comparison below never reads a stale request.
        ASSERT_EQ(requests.size(), before + 1);
        // A byte-for-byte comparison, so any change in whitespace, order or prefix fails the case.
        EXPECT_EQ(requests.back().body, testFile(std::string("fixtures/requests/") + c.fixture));
    }
}
