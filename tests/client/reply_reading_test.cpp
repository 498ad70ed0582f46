// How canned replies are read: children in any order, the first of a
// duplicated child, repeated children collected across others, foreign
// children skipped with their content, envelope-namespace children and
// must-understand headers refused, href/id, SOAP 1.1 and 1.2 faults, and
// the boolean, decimal, empty and nil forms.
#include "client_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace clienttest;

namespace {

// The runtime's code for some failures is its own choice (a fault's code, a
// reply in a foreign namespace); such rows only ask for a failure.
constexpr int AnyError = -1000;

template <typename Response>
struct ReplyCase {
    const char *name;
    std::string body;    // content of the envelope's body
    std::string header;  // content of the envelope's header, if any
    int expectedCode;    // result of the receive half
    std::function<void(const Response &, struct soap *)> check;
};

template <typename Response, typename Receive>
void runCases(const std::vector<ReplyCase<Response>> &cases, Receive receive, const std::string &envelopeNs = Soap11Ns)
{
    ScopedClientSettings settings;
    for (const ReplyCase<Response> &c : cases) {
        SCOPED_TRACE(c.name);
        client::SoapContext soap;
        ASSERT_TRUE(soap);
        Response response;
        const int rc = readReply(soap.get(), envelope(c.body, c.header, envelopeNs), receive, response);
        if (c.expectedCode == AnyError)
            EXPECT_NE(rc, 0);
        else
            EXPECT_EQ(rc, c.expectedCode);
        if (c.check)
            c.check(response, soap.get());
    }
}

std::string orderReply(const std::string &returnContent)
{
    return "<v:getOrdResponse><return>" + returnContent + "</return></v:getOrdResponse>";
}

const std::string item1 = "<ordItem><id>11</id><countAvailable>2</countAvailable><mealSymb>A</mealSymb></ordItem>";
const std::string item2 = "<ordItem><id>12</id><countAvailable>1</countAvailable><mealSymb>B</mealSymb></ordItem>";
const std::string dayEntry = "<ordItemAll><available>false</available><countAll>2</countAll>"
                             "<countAvailable>1</countAvailable><mealSymb>C</mealSymb>"
                             "<timeDisplay>2040-01-01T11:30:00Z</timeDisplay></ordItemAll>";

void expectOrderOk(const ns1__getOrdResponse &r)
{
    ASSERT_NE(r.return_, nullptr);
    ASSERT_NE(r.return_->state, nullptr);
    EXPECT_STREQ(r.return_->state, "OK");
}

} // namespace

TEST(ReplyReading, orderReplies)
{
    const std::string allInOrder = "<account>12.5</account><mealSize>13</mealSize><name>Jan</name>" + item1 + item2
        + dayEntry + "<ordItemState>1</ordItemState><password>p</password><state>OK</state>"
          "<surname>Novák</surname><token>t</token>";
    const std::string allReversed = "<token>t</token><surname>Novák</surname><state>OK</state><password>p</password>"
                                    "<ordItemState>1</ordItemState>" + dayEntry + item2 + item1
        + "<name>Jan</name><mealSize>13</mealSize><account>12.5</account>";
    const auto checkAll = [](bool reversed) {
        return [reversed](const ns1__getOrdResponse &r, struct soap *) {
            expectOrderOk(r);
            const ns1__vekOrder &o = *r.return_;
            ASSERT_NE(o.account, nullptr);
            EXPECT_EQ(*o.account, 12.5);
            EXPECT_EQ(o.mealSize, 13);
            EXPECT_STREQ(o.name, "Jan");
            EXPECT_STREQ(o.surname, "Novák");
            EXPECT_EQ(o.ordItemState, 1);
            ASSERT_EQ(o.__sizeordItem, 2);
            EXPECT_EQ(o.ordItem[0].id, reversed ? 12 : 11);
            EXPECT_EQ(o.ordItem[1].id, reversed ? 11 : 12);
            ASSERT_EQ(o.__sizeordItemAll, 1);
            ASSERT_NE(o.ordItemAll[0].available, nullptr);
            EXPECT_EQ(*o.ordItemAll[0].available, false_);
            ASSERT_NE(o.ordItemAll[0].timeDisplay, nullptr);
            EXPECT_EQ(*o.ordItemAll[0].timeDisplay, 2209030200); // after January 2038
        };
    };

    const std::vector<ReplyCase<ns1__getOrdResponse>> cases = {
        {"children in declaration order", orderReply(allInOrder), "", 0, checkAll(false)},
        {"children in reverse order", orderReply(allReversed), "", 0, checkAll(true)},
        {"a duplicated child: the first is taken", orderReply("<state>OK</state><name>Jan</name><state>NO</state><name>Petr</name>"), "", 0,
         [](const ns1__getOrdResponse &r, struct soap *) {
             expectOrderOk(r);
             EXPECT_STREQ(r.return_->name, "Jan");
         }},
        {"repeated children collected across others, in arrival order",
         orderReply(item1 + dayEntry + "<state>OK</state>" + item2), "", 0,
         [](const ns1__getOrdResponse &r, struct soap *) {
             expectOrderOk(r);
             ASSERT_EQ(r.return_->__sizeordItem, 2);
             EXPECT_EQ(r.return_->ordItem[0].id, 11);
             EXPECT_EQ(r.return_->ordItem[1].id, 12);
             EXPECT_EQ(r.return_->__sizeordItemAll, 1);
         }},
        {"a foreign child is skipped with its content",
         orderReply("<extra><state>NO</state><deeper><name>X</name></deeper></extra><state>OK</state><name>Jan</name>"), "", 0,
         [](const ns1__getOrdResponse &r, struct soap *) {
             expectOrderOk(r);
             EXPECT_STREQ(r.return_->name, "Jan");
         }},
        {"a child in the envelope namespace fails the reply", orderReply("<state>OK</state><S:Extra/>"), "", SOAP_TAG_MISMATCH,
         [](const ns1__getOrdResponse &r, struct soap *) { EXPECT_EQ(r.return_, nullptr); }},
        {"an ordinary header entry is ignored", orderReply("<state>OK</state>"),
         "<h:Session xmlns:h=\"urn:test\">42</h:Session>", 0,
         [](const ns1__getOrdResponse &r, struct soap *) { expectOrderOk(r); }},
        {"a must-understand header entry fails the reply", orderReply("<state>OK</state>"),
         "<h:Session xmlns:h=\"urn:test\" S:mustUnderstand=\"1\">42</h:Session>", SOAP_MUSTUNDERSTAND,
         [](const ns1__getOrdResponse &r, struct soap *) { EXPECT_EQ(r.return_, nullptr); }},
        {"a must-understand entry for another actor is ignored", orderReply("<state>OK</state>"),
         "<h:Session xmlns:h=\"urn:test\" S:mustUnderstand=\"1\" S:actor=\"http://other.invalid/\">42</h:Session>", 0,
         [](const ns1__getOrdResponse &r, struct soap *) { expectOrderOk(r); }},
        {"return refers by href to an element after the response",
         "<v:getOrdResponse><return href=\"#o1\"/></v:getOrdResponse>"
         "<v:vekOrder id=\"o1\"><state>OK</state><mealSize>2</mealSize></v:vekOrder>", "", 0,
         [](const ns1__getOrdResponse &r, struct soap *) {
             expectOrderOk(r);
             EXPECT_EQ(r.return_->mealSize, 2);
         }},
        {"an entry refers by href to an element read before it",
         orderReply("<state>OK</state><ordItem id=\"i1\"><id>5</id></ordItem><ordItem href=\"#i1\"/>"), "", 0,
         [](const ns1__getOrdResponse &r, struct soap *) {
             expectOrderOk(r);
             ASSERT_EQ(r.return_->__sizeordItem, 2);
             EXPECT_EQ(r.return_->ordItem[1].id, 5);
         }},
        {"xsi:type on return is not compared", "<v:getOrdResponse><return xsi:type=\"v:vekSearch\"><state>OK</state></return></v:getOrdResponse>", "", 0,
         [](const ns1__getOrdResponse &r, struct soap *) { expectOrderOk(r); }},
        {"an empty return gives a record of defaults", "<v:getOrdResponse><return/></v:getOrdResponse>", "", 0,
         [](const ns1__getOrdResponse &r, struct soap *) {
             ASSERT_NE(r.return_, nullptr);
             EXPECT_EQ(r.return_->state, nullptr);
             EXPECT_EQ(r.return_->mealSize, 0);
             EXPECT_EQ(r.return_->__sizeordItem, 0);
             EXPECT_EQ(r.return_->ordItem, nullptr);
         }},
        {"a nil return leaves return_ null", "<v:getOrdResponse><return xsi:nil=\"true\"/></v:getOrdResponse>", "", 0,
         [](const ns1__getOrdResponse &r, struct soap *) { EXPECT_EQ(r.return_, nullptr); }},
        {"a response without return leaves return_ null", "<v:getOrdResponse/>", "", 0,
         [](const ns1__getOrdResponse &r, struct soap *) { EXPECT_EQ(r.return_, nullptr); }},
        {"a response in a foreign namespace is no reply",
         "<x:getOrdResponse xmlns:x=\"http://foreign.invalid/\"><return><state>OK</state></return></x:getOrdResponse>", "",
         AnyError, [](const ns1__getOrdResponse &r, struct soap *) { EXPECT_EQ(r.return_, nullptr); }},
        {"empty and nil texts, an account of zero",
         orderReply("<state>OK</state><surname/><name xsi:nil=\"true\"/><account>0</account>"), "", 0,
         [](const ns1__getOrdResponse &r, struct soap *) {
             expectOrderOk(r);
             ASSERT_NE(r.return_->surname, nullptr);
             EXPECT_STREQ(r.return_->surname, "");
             EXPECT_EQ(r.return_->name, nullptr);
             ASSERT_NE(r.return_->account, nullptr);
             EXPECT_EQ(*r.return_->account, 0.0);
         }},
        {"UTF-8 texts are kept as received", orderReply("<state>Neznamý čip</state>"), "", 0,
         [](const ns1__getOrdResponse &r, struct soap *) {
             ASSERT_NE(r.return_, nullptr);
             EXPECT_STREQ(r.return_->state, "Neznamý čip");
         }},
        {"empty and nil entries are entries of defaults",
         orderReply("<state>OK</state><ordItem/><ordItem xsi:nil=\"true\"/>"), "", 0,
         [](const ns1__getOrdResponse &r, struct soap *) {
             expectOrderOk(r);
             ASSERT_EQ(r.return_->__sizeordItem, 2);
             EXPECT_EQ(r.return_->ordItem[1].id, 0);
             EXPECT_EQ(r.return_->ordItem[1].mealSymb, nullptr);
         }},
        {"an entry that cannot be read fails the reply", orderReply("<state>OK</state><ordItem><id>abc</id></ordItem>"), "",
         SOAP_TYPE, [](const ns1__getOrdResponse &r, struct soap *) { EXPECT_EQ(r.return_, nullptr); }},
    };
    runCases(cases, soap_recv_ns1__getOrd);
}

TEST(ReplyReading, faults)
{
    const auto noReply = [](const ns1__getOrdResponse &r, struct soap *) { EXPECT_EQ(r.return_, nullptr); };
    const std::vector<ReplyCase<ns1__getOrdResponse>> soap11 = {
        {"server fault with a detail",
         "<S:Fault><faultcode>S:Server</faultcode><faultstring>Chyba serveru</faultstring>"
         "<detail><e:reason xmlns:e=\"urn:test\">db</e:reason><e:second xmlns:e=\"urn:test\"/></detail></S:Fault>", "",
         AnyError,
         [&](const ns1__getOrdResponse &r, struct soap *soap) {
             noReply(r, soap);
             EXPECT_STREQ(soap_fault_string(soap), "Chyba serveru");
             ASSERT_NE(soap->fault, nullptr);
             ASSERT_NE(soap->fault->detail, nullptr);
             EXPECT_NE(std::string(soap->fault->detail->__any).find("<e:reason"), std::string::npos);
             EXPECT_EQ(std::string(soap->fault->detail->__any).find("second"), std::string::npos);
             EXPECT_EQ(soap->fault->detail->__type, 0);
         }},
        {"client fault, children out of order with a foreign one between",
         "<S:Fault><faultstring>Bad request</faultstring><other>x</other><faultcode>S:Client</faultcode></S:Fault>", "",
         AnyError,
         [&](const ns1__getOrdResponse &r, struct soap *soap) {
             noReply(r, soap);
             EXPECT_STREQ(soap_fault_string(soap), "Bad request");
         }},
    };
    runCases(soap11, soap_recv_ns1__getOrd);

    const std::vector<ReplyCase<ns1__getOrdResponse>> soap12 = {
        {"SOAP 1.2 fault with a subcode",
         "<S:Fault><S:Code><S:Value>S:Receiver</S:Value><S:Subcode><S:Value>S:Sub</S:Value></S:Subcode></S:Code>"
         "<S:Reason><S:Text xml:lang=\"cs\">Výpadek</S:Text></S:Reason></S:Fault>", "",
         AnyError,
         [&](const ns1__getOrdResponse &r, struct soap *soap) {
             noReply(r, soap);
             EXPECT_STREQ(soap_fault_string(soap), "Výpadek");
             ASSERT_NE(soap->fault, nullptr);
             EXPECT_EQ(soap->fault->faultstring, nullptr);
             ASSERT_NE(soap->fault->SOAP_ENV__Code, nullptr);
             EXPECT_NE(soap->fault->SOAP_ENV__Code->SOAP_ENV__Subcode, nullptr);
         }},
    };
    runCases(soap12, soap_recv_ns1__getOrd, Soap12Ns);
}

TEST(ReplyReading, booleanAndDecimalForms)
{
    struct Form {
        const char *result;
        int expectedCode;
        xsd__boolean value;
    };
    const Form forms[] = {
        {"true", 0, true_}, {"false", 0, false_}, {"1", 0, true_}, {"0", 0, false_},
        {"TRUE", SOAP_TYPE, false_}, {"yes", SOAP_TYPE, false_}, {"2", SOAP_TYPE, false_}, {"", SOAP_EMPTY, false_},
    };
    std::vector<ReplyCase<ns1__setOrdResponse>> cases;
    for (const Form &f : forms) {
        cases.push_back({f.result,
                         "<v:setOrdResponse><return><coutMeals>12</coutMeals><result>" + std::string(f.result)
                             + "</result></return></v:setOrdResponse>",
                         "", f.expectedCode, [f](const ns1__setOrdResponse &r, struct soap *) {
                             if (f.expectedCode != 0) {
                                 EXPECT_EQ(r.return_, nullptr);
                                 return;
                             }
                             ASSERT_NE(r.return_, nullptr);
                             EXPECT_EQ(r.return_->result, f.value);
                         }});
    }
    cases.push_back({"no result reads as refused, decimal white space collapsed",
                     "<v:setOrdResponse><return><coutMeals> 12 </coutMeals></return></v:setOrdResponse>", "", 0,
                     [](const ns1__setOrdResponse &r, struct soap *) {
                         ASSERT_NE(r.return_, nullptr);
                         EXPECT_EQ(r.return_->result, false_);
                         EXPECT_STREQ(r.return_->coutMeals, "12");
                     }});
    cases.push_back({"a decimal comma is kept as text",
                     "<v:setOrdResponse><return><coutMeals>1,5</coutMeals><result>true</result></return></v:setOrdResponse>",
                     "", 0, [](const ns1__setOrdResponse &r, struct soap *) {
                         ASSERT_NE(r.return_, nullptr);
                         EXPECT_STREQ(r.return_->coutMeals, "1,5");
                     }});
    runCases(cases, soap_recv_ns1__setOrd);
}

TEST(ReplyReading, otherReplyTypes)
{
    ScopedClientSettings settings;
    {
        SCOPED_TRACE("portions: entries named like their type, collected across other children");
        client::SoapContext soap;
        ns1__getMealsResponse r;
        const std::string body = "<v:getMealsResponse><return><vekMeals><position>3</position><mealSize>1</mealSize>"
                                 "<count>5</count></vekMeals><state>OK</state><vekMeals><position>3</position>"
                                 "<mealSize>2</mealSize><count>7</count><name>Oběd</name></vekMeals>"
                                 "<dateCreate>2024-12-15T08:06:40+01:00</dateCreate></return></v:getMealsResponse>";
        ASSERT_EQ(readReply(soap.get(), envelope(body), soap_recv_ns1__getMeals, r), 0);
        ASSERT_NE(r.return_, nullptr);
        ASSERT_EQ(r.return_->__sizevekMeals, 2);
        EXPECT_STREQ(r.return_->vekMeals[1].count, "7");
        EXPECT_STREQ(r.return_->vekMeals[1].name, "Oběd");
        ASSERT_NE(r.return_->dateCreate, nullptr);
        EXPECT_EQ(*r.return_->dateCreate, 1734246400);
    }
    {
        SCOPED_TRACE("search: element names with underscores");
        client::SoapContext soap;
        ns1__getSearchListResponse r;
        const std::string body = "<v:getSearchListResponse><return><searchList><surname>Nová</surname>"
                                 "<p_number>42</p_number><v_symbol>77</v_symbol></searchList></return>"
                                 "</v:getSearchListResponse>";
        ASSERT_EQ(readReply(soap.get(), envelope(body), soap_recv_ns1__getSearchList, r), 0);
        ASSERT_NE(r.return_, nullptr);
        ASSERT_EQ(r.return_->__sizesearchList, 1);
        EXPECT_STREQ(r.return_->searchList[0].p_USCOREnumber, "42");
        EXPECT_STREQ(r.return_->searchList[0].v_USCOREsymbol, "77");
    }
    {
        SCOPED_TRACE("diner information: three serving points between other children, no credit");
        client::SoapContext soap;
        ns2__getStravnikInfoResponse r;
        const std::string body = "<o:getStravnikInfoResponse><return><vydejny><id>4</id></vydejny><jmeno>Jan</jmeno>"
                                 "<vydejny><id>9</id></vydejny><token>abcdef</token><vydejny><id>2</id></vydejny>"
                                 "</return></o:getStravnikInfoResponse>";
        ASSERT_EQ(readReply(soap.get(), envelope(body), soap_recv_ns2__getStravnikInfo, r), 0);
        ASSERT_NE(r.return_, nullptr);
        ASSERT_EQ(r.return_->__sizevydejny, 3);
        EXPECT_EQ(r.return_->vydejny[2].id, 2);
        EXPECT_EQ(r.return_->kredit, nullptr);
        EXPECT_STREQ(r.return_->token, "abcdef");
    }
    {
        SCOPED_TRACE("menu: plain integer entries around another child");
        client::SoapContext soap;
        ns2__getJidelnicekObjednavkyResponse r;
        const std::string body = "<o:getJidelnicekObjednavkyResponse><return><jidelnicek><alergeny>3</alergeny>"
                                 "<cena>45.5</cena><alergeny>7</alergeny><id_chod>8</id_chod></jidelnicek>"
                                 "<typy_chodu><id>1</id></typy_chodu></return></o:getJidelnicekObjednavkyResponse>";
        ASSERT_EQ(readReply(soap.get(), envelope(body), soap_recv_ns2__getJidelnicekObjednavky, r), 0);
        ASSERT_NE(r.return_, nullptr);
        ASSERT_EQ(r.return_->__sizejidelnicek, 1);
        const ns2__jidelnicek &j = r.return_->jidelnicek[0];
        ASSERT_EQ(j.__sizealergeny, 2);
        EXPECT_EQ(j.alergeny[0], 3);
        EXPECT_EQ(j.alergeny[1], 7);
        EXPECT_EQ(j.id_USCOREchod, 8);
        EXPECT_EQ(r.return_->__sizetypy_USCOREchodu, 1);
    }
}
