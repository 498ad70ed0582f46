// The binding routines against replies the simulator never sends: missing
// elements, numbers out of range, tables overflowing, a reply without
// `return`, an order read by reference and cut inside its lists; and the
// services' default endpoints.
#include "bindingfixture.h"

#include "client/digest.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

using namespace bindingtest;
namespace su = soap_unit;

namespace {

// An HTTP reply holding the response element of the Vek ("v:") or Ord ("o:")
// service around the content.
std::string vekReply(const std::string &response, const std::string &inner)
{
    // Wraps the content in the named Vek response element with the "v:" prefix, puts that in a
    // SOAP envelope and then in an HTTP reply. The test installs the result as the canned reply of
    // the loopback server.
    return LoopbackHttpServer::httpReply(envelope("<v:" + response + ">" + inner + "</v:" + response + ">"));
}
// Does the same for the Ord service with the "o:" prefix. The Ord operations, such as
// getStravnikInfo and getJidelnicekObjednavky, read this reply.
std::string ordReply(const std::string &response, const std::string &inner)
{
    return LoopbackHttpServer::httpReply(envelope("<o:" + response + ">" + inner + "</o:" + response + ">"));
}

// Gives every test one loopback HTTP server that answers each request with the last reply set on
// it. ServerADR points at that server so that the binding's calls reach it.
class CannedReplyTest : public BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // If the server could not listen, every call below would fail the same way, so the test
        // stops here.
        ASSERT_TRUE(m_server.listening());
        // Sets the address after the base SetUp so that the fixture's server, and not a configured
        // endpoint, answers.
        su::ServerADR = m_server.url("/ws");
    }

    // Sets the reply to a Vek response with the given content. An empty content gives a response
    // element with no `return` in it.
    void replyVek(const std::string &response, const std::string &inner)
    {
        m_server.setReply(vekReply(response, inner));
    }

    LoopbackHttpServer m_server;
};

// The state of a previous diner's query, which a reply may only overwrite
// where the rules say so.
void previousDiner()
{
    // Fills in values that a new reply must either overwrite or leave alone. Several cases check
    // for "prev", 77 and 10.0 to tell kept values from fresh ones.
    su::StravnikName = "Prev Diner";
    su::Kredit = 10.0;
    // Set to true so that a call which does not bring an account can be seen to clear the flag.
    su::KreditInReply = true;
    su::MealSize = 4;
    su::getOrdState = "OK";
    su::ordItemCount = 1;
    su::ordItemState = 1;
    su::idObj[1] = 77;
    su::countAvailable[1] = 1;
    su::mealSymb[1] = "prev";
    su::rtrSymb[1] = "prev";
    su::ordItemAllSymb = "prev";
    su::UzVydano[1][1] = "prev";
    su::UzVydanoLast[1] = "prev";
    // Holds a time of a last issue. A reply that flags no issued entry must blank it.
    su::UzVydanoLast[2] = "10:00:00";
    su::UzVydanoCount = 1;
}

// Pairs a getOrd response content with the checks the state must pass after GetOrd has read it.
struct OrdCase {
    const char *name;
    std::string inner;  // content of getOrdResponse
    std::function<void()> check;
};

// Builds long texts for the cut-to-MaxTextLength cases. The result holds `times` copies of `text`.
std::string repeated(const std::string &text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

// Writes one ordered item with its children in the order the reply carries them.
std::string item(int id, int countAvailable, const char *symb)
{
    return "<ordItem><countAvailable>" + std::to_string(countAvailable) + "</countAvailable><id>"
           + std::to_string(id) + "</id><mealSymb>" + symb + "</mealSymb></ordItem>";
}

} // namespace

TEST_F(CannedReplyTest, GetOrdReplyMapping)
{
    // Runs every case on a fresh state that holds the previous diner. The checks tell which fields
    // each reply shape overwrites, clears or keeps.
    const OrdCase cases[] = {
        {"no return", "",
         [] {
             // Without `return`, the state and the day-list count are cleared, but the diner's
             // name, items and symbols stay as they were.
             EXPECT_EQ(su::getOrdState, "");
             EXPECT_EQ(su::UzVydanoCount, 0);
             EXPECT_EQ(su::StravnikName, "Prev Diner");
             EXPECT_EQ(su::idObj[1], 77);
             EXPECT_EQ(su::ordItemAllSymb, "prev");
             // The kept values are not this call's.
             EXPECT_FALSE(su::KreditInReply);
             // The per-call flags report false, so a caller cannot take the kept credit or item as
             // this reply's.
             EXPECT_FALSE(su::itemInLastReply(1));
         }},
        {"empty return", "<return/>",
         [] {
             // The name is the surname, a space and the first name. With both missing it is a
             // single space.
             EXPECT_EQ(su::StravnikName, " ");
             EXPECT_EQ(su::getOrdState, "");
             EXPECT_EQ(su::MealSize, 0);
             // The credit stays 10.0 because the reply brings no account, and KreditInReply being
             // false says so.
             EXPECT_DOUBLE_EQ(su::Kredit, 10.0);
             EXPECT_FALSE(su::KreditInReply);
             EXPECT_EQ(su::ordItemCount, 0);
             EXPECT_EQ(su::idObj[1], 0);
             // The item table is emptied by count and id, but the meal symbol of row 1 keeps the
             // old text.
             EXPECT_EQ(su::mealSymb[1], "prev");
             EXPECT_FALSE(su::itemInLastReply(1));
             EXPECT_EQ(su::ordItemAllSymb, "");
         }},
        {"OK without items",
         "<return><mealSize>65538</mealSize><state>OK</state><surname>Nový</surname></return>",
         [] {
             // Only a surname is given, so the name ends in the separating space.
             EXPECT_EQ(su::StravnikName, "Nový ");
             // The expectation implies that the size is cut to its low 16 bits, then taken modulo
             // 10: 65538 leaves 2, and 2 modulo 10 is 2.
             EXPECT_EQ(su::MealSize, 2);
             EXPECT_EQ(su::ordItemCount, 0);
             EXPECT_EQ(su::idObj[1], 0);
             EXPECT_EQ(su::countAvailable[1], 0);
             EXPECT_EQ(su::mealSymb[1], "prev");
         }},
        {"items but an empty state", "<return>" + item(5, 1, "X") + item(6, 1, "Y") + "</return>",
         [] {
             // The items are counted, but without the state OK none of them is copied, so idObj[1]
             // stays zeroed.
             EXPECT_EQ(su::ordItemCount, 2);
             EXPECT_EQ(su::idObj[1], 0);
             EXPECT_EQ(su::mealSymb[1], "prev");
             EXPECT_FALSE(su::itemInLastReply(1));
         }},
        {"numbers at the ends of their range",
         "<return><account>-12.5</account><mealSize>-1</mealSize>"
             + item(2147483647, -5, "H")
             + "<ordItemAll><available>false</available><countAll>-2147483648</countAll>"
               "<countAvailable>1</countAvailable><mealSymb>A</mealSymb></ordItemAll>"
               "<ordItemState>-3</ordItemState><state>OK</state></return>",
         [] {
             EXPECT_DOUBLE_EQ(su::Kredit, -12.5);
             EXPECT_TRUE(su::KreditInReply);
             // Only the one ordered item is marked as part of this reply. Row 2 reports false.
             EXPECT_TRUE(su::itemInLastReply(1));
             EXPECT_FALSE(su::itemInLastReply(2));
             EXPECT_EQ(su::MealSize, 5);  // 0xFFFF modulo 10
             EXPECT_EQ(su::ordItemState, -3);
             EXPECT_EQ(su::idObj[1], 2147483647);
             EXPECT_EQ(su::countAvailable[1], -5);
             // Column 4 is countAll minus countAvailable, worked out without 32-bit overflow:
             // -2147483648 - 1 = -2147483649.
             EXPECT_EQ(su::UzVydano[1][4], "-2147483649");
             EXPECT_EQ(su::UzVydano[1][3], "");  // no timeDisplay
             // The only day-list entry has no timeDisplay, so the last-issue time is blank instead
             // of keeping "10:00:00".
             EXPECT_EQ(su::UzVydanoLast[2], "");
         }},
        {"day-list flags",
         "<return><state>OK</state>"
         "<ordItemAll><countAll>1</countAll><countAvailable>0</countAvailable><mealSymb>N</mealSymb></ordItemAll>"
         "<ordItemAll><available>false</available><countAll>2</countAll><countAvailable>1</countAvailable>"
         "<mealSymb>I</mealSymb><name>Issued</name></ordItemAll>"
         "<ordItemAll><available>true</available><countAll>1</countAll><countAvailable>1</countAvailable>"
         "<mealSymb>T</mealSymb></ordItemAll></return>",
         [] {
             EXPECT_EQ(su::UzVydanoCount, 3);
             // An entry without an available flag is taken as not issued. Its row is blanked.
             EXPECT_EQ(su::UzVydano[1][1], "");  // no flag: not taken as issued, row blanked
             EXPECT_EQ(su::UzVydano[2][1], "I");
             // 2 counted minus 1 available gives "1" issued.
             EXPECT_EQ(su::UzVydano[2][4], "1");
             EXPECT_EQ(su::UzVydanoLast[1], "I");
             // The entry flagged available gives the day list's symbol.
             EXPECT_EQ(su::ordItemAllSymb, "T");
         }},
        // The server says "already issued" but flags no entry: nothing of the
        // previous diner's last issue may show.
        {"day-list flags, none issued",
         "<return><ordItemAll><countAll>1</countAll><countAvailable>0</countAvailable><mealSymb>N</mealSymb>"
         "</ordItemAll><ordItemAll><available>true</available><countAll>1</countAll>"
         "<countAvailable>1</countAvailable><mealSymb>T</mealSymb></ordItemAll>"
         "<ordItemState>1</ordItemState><state>OK</state></return>",
         [] {
             EXPECT_EQ(su::ordItemState, 1);
             EXPECT_EQ(su::UzVydanoCount, 2);
             // Both parts of the last issue are cleared even though ordItemState says issued. The
             // previous diner's values would otherwise show for this one.
             EXPECT_EQ(su::UzVydanoLast[1], "");
             EXPECT_EQ(su::UzVydanoLast[2], "");
             EXPECT_EQ(su::UzVydano[1][1], "");
         }},
        {"already issued with an empty day list",
         "<return><ordItemState>1</ordItemState><state>OK</state></return>",
         [] {
             EXPECT_EQ(su::ordItemState, 1);
             // An empty day list together with the state "already issued" still counts zero
             // entries and blanks the last issue.
             EXPECT_EQ(su::UzVydanoCount, 0);
             EXPECT_EQ(su::UzVydanoLast[1], "");
             EXPECT_EQ(su::UzVydanoLast[2], "");
         }},
        // Two references to an element the reply never brings: the read
        // fails at its end with the names still holding the runtime's
        // bookkeeping; nothing of it is taken.
        {"dangling reference",
         "<return><state>OK</state><surname href=\"#n1\"/><name href=\"#n1\"/></return>",
         [] {
             // The reply is dropped as a whole, so neither the state nor the name is taken from
             // it.
             EXPECT_EQ(su::getOrdState, "");
             EXPECT_EQ(su::StravnikName, "Prev Diner");
             EXPECT_EQ(su::UzVydanoCount, 0);
         }},
        // A state text the server made up: cut like every other text.
        {"long state", "<return><state>" + repeated("ř", 500) + "</state></return>",
         [] { EXPECT_EQ(su::getOrdState, repeated("ř", su::MaxTextLength)); }},
    };
    // Each case starts from resetForTest and the previous diner, so no case sees what an earlier
    // case left behind.
    for (const OrdCase &c : cases) {
        SCOPED_TRACE(c.name);
        su::resetForTest();
        // The address is set after the reset so that every case posts to this fixture's server,
        // whatever the reset leaves in ServerADR.
        su::ServerADR = m_server.url("/ws");
        previousDiner();
        // The canned reply is set before the call because GetOrd's single request is answered with
        // it.
        replyVek("getOrdResponse", c.inner);
        su::Cip = "1";
        su::GetOrd();
        c.check();
    }
}

namespace {

std::string fixture(const std::string &name)
{
    // Reads the file as raw bytes. If the file cannot be opened, the result is an empty string.
    std::ifstream in(BINDING_TEST_FILES "/fixtures/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An order reply whose `return` refers by href to the order record after it:
// three ordered items, a day list of three, the first of them issued.
std::string orderByReference()
{
    // Loads the fixture whose `return` points by href at the order record written after it.
    return fixture("getOrd-by-reference.xml");
}

// Where the first child of the nth entry `<tag>` ends.
std::size_t insideEntry(const std::string &reply, const std::string &tag, int nth)
{
    // Each find starts one byte past the previous match, so the nth occurrence is found.
    // "<ordItem>" never matches "<ordItemAll>" because the search includes the closing ">".
    std::size_t at = 0;
    for (int i = 0; i < nth; ++i)
        at = reply.find("<" + tag + ">", at) + 1;
    // Goes from the entry's start tag to its first end tag, which closes the entry's first child,
    // and returns the position just after it. For "<e><a>1</a><b/></e>" this is the position after
    // "</a>".
    return reply.find('>', reply.find("</", at)) + 1;
}

std::string cutInside(const std::string &reply, const std::string &tag, int nth)
{
    // Keeps the reply up to the end of the first child of that entry, so the read stops inside the
    // entry's list.
    return reply.substr(0, insideEntry(reply, tag, nth));
}

std::string insertInside(const std::string &reply, const std::string &tag, int nth, const std::string &text)
{
    // Inserts the text at the same point, after the first child of the entry, and leaves the rest
    // of the reply whole.
    return std::string(reply).insert(insideEntry(reply, tag, nth), text);
}

} // namespace

// The order record is taken by reference even when its read breaks off in
// one of its lists; the list then counts entries it does not hold, and
// copying them read past its end. Such a reply is no reply. A reply that
// breaks off after the record, every list whole, still counts.
TEST_F(CannedReplyTest, AnOrderByReferenceBrokenInsideAListIsNoReply)
{
    const std::string whole = orderByReference();
    // The cut positions assume the full fixture. An empty read from a missing file would turn
    // every case into a meaningless cut.
    ASSERT_GT(whole.size(), 800u);
    // Cutting just after the record's end tag keeps every list whole. That case must still count
    // as a reply.
    const std::string recordEnd = "</v:vekOrder>";
    struct Case {
        const char *name;
        std::string body;
        bool reply;
    } const cases[] = {
        {"whole", whole, true},
        {"cut after the record", whole.substr(0, whole.find(recordEnd) + recordEnd.size()), true},
        {"cut inside the third day-list entry", cutInside(whole, "ordItemAll", 3), false},
        {"cut inside the second ordered item", cutInside(whole, "ordItem", 2), false},
        {"cut inside the first ordered item", cutInside(whole, "ordItem", 1), false},
        {"day-list entry with a comment left open", insertInside(whole, "ordItemAll", 3, "<!-- "), false},
        {"day-list entry with children never closed", insertInside(whole, "ordItemAll", 2, "<x><y><z><w><v>"), false},
        {"ordered item with an attribute left open", insertInside(whole, "ordItem", 3, "<mealSymb a=\"1>"), false},
        {"ordered item with an envelope element", insertInside(whole, "ordItem", 2, "<S:Body/>"), false},
        {"day-list entry with a count that is no number",
         insertInside(whole, "ordItemAll", 3, "<countAll>zwei</countAll>"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        su::resetForTest();
        su::ServerADR = m_server.url("/ws");
        previousDiner();
        // The body is already a whole envelope, so it goes straight into an HTTP reply rather than
        // through vekReply.
        m_server.setReply(LoopbackHttpServer::httpReply(c.body));
        su::Cip = "1";
        su::GetOrd();
        // A whole record reads as three items, with row 4 zeroed and a day list of three whose
        // first entry has one issued.
        if (c.reply) {
            EXPECT_EQ(su::getOrdState, "OK");
            EXPECT_EQ(su::StravnikName, "Nová Jana");
            EXPECT_EQ(su::ordItemCount, 3);
            EXPECT_EQ(su::idObj[3], 60003);
            EXPECT_EQ(su::countAvailable[3], 2);
            EXPECT_EQ(su::idObj[4], 0);
            EXPECT_EQ(su::UzVydanoCount, 3);
            EXPECT_EQ(su::UzVydano[1][4], "1");
            EXPECT_EQ(su::ordItemAllSymb, "O3");
        } else {
            // A broken record leaves every previous-diner value in place. Only the state and the
            // day-list count are cleared.
            EXPECT_EQ(su::getOrdState, "");
            EXPECT_EQ(su::UzVydanoCount, 0);
            EXPECT_EQ(su::StravnikName, "Prev Diner");
            EXPECT_EQ(su::ordItemCount, 1);
            EXPECT_EQ(su::idObj[1], 77);
            EXPECT_EQ(su::ordItemAllSymb, "prev");
        }
    }
}

namespace {

// The moment of the referenced xsd:dateTime of values-by-reference.xml,
// 2024-12-15T08:06:40Z, in local time.
std::tm referencedLocalTime()
{
    // The instant named in the comment above is turned into local time, so the expected clock and
    // date follow the test machine's zone just as the binding's conversion does.
    const time_t t = 1734250000;
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

// A response whose elements refer by href to values that a multi-reference
// server writes after the response element (those of the fixture), and what
// the binding makes of the reply whole and of no reply.
struct ReferringReply {
    // The response element holds hrefs, and `call` runs its operation. `whole` checks the state
    // after a full reply, and `noReply` checks that previousResults' values survived.
    std::string response;
    std::function<void()> call;
    std::function<void()> whole;
    std::function<void()> noReply;
};

// Numbers and the confirmation's result are written inline: the runtime
// fills a number in from its reference only once the whole reply is read,
// so a reply that breaks off leaves it waiting, which reads as no reply
// already.
std::map<std::string, ReferringReply> referringReplies()
{
    // The same date as previousResults sets, so the no-reply check of getMeals can compare with
    // it.
    const su::LocalDateTime earlier{2020, 5, 6, 7, 8, 9};
    std::map<std::string, ReferringReply> r;
    // The credit, the available flag, the issue time and the surname come by reference. The meal
    // size and the other numbers are inline, as the comment above explains.
    r["getOrd"] = {
        "<v:getOrdResponse><return><account href=\"#a1\"/><mealSize>2</mealSize>"
        "<ordItem><countAvailable>1</countAvailable><id>60001</id><mealSymb>O1</mealSymb></ordItem>"
        "<ordItemAll><available href=\"#b1\"/><countAll>2</countAll><countAvailable>1</countAvailable>"
        "<mealSymb>O1</mealSymb><name>Svíčková</name><timeDisplay href=\"#t1\"/></ordItemAll>"
        "<ordItemState>0</ordItemState><state>OK</state><surname href=\"#s1\"/></return></v:getOrdResponse>",
        [] { su::GetOrd(); },
        [] {
            EXPECT_EQ(su::getOrdState, "OK");
            // 125.5 is the referenced account value. It shows that the href was followed.
            EXPECT_DOUBLE_EQ(su::Kredit, 125.5);
            EXPECT_EQ(su::StravnikName, "Nová ");
            EXPECT_EQ(su::idObj[1], 60001);
            const std::tm t = referencedLocalTime();
            char time[16];
            // Builds the HH:MM:SS text the day list stores in column 3 from the referenced
            // moment's local time.
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
            EXPECT_EQ(su::UzVydano[1][1], "O1");
            EXPECT_EQ(su::UzVydano[1][3], time);
        },
        [] {
            EXPECT_EQ(su::getOrdState, "");
            EXPECT_EQ(su::UzVydanoCount, 0);
            EXPECT_DOUBLE_EQ(su::Kredit, 10.0);
            EXPECT_EQ(su::MealSize, 4);
            EXPECT_EQ(su::StravnikName, "Prev Diner");
            EXPECT_EQ(su::idObj[1], 77);
            EXPECT_EQ(su::UzVydano[1][1], "prev");
            EXPECT_EQ(su::UzVydanoLast[2], "10:00:00");
        }};
    // Only coutMeals is a reference here. The result stays inline, so a cut reply fails on the
    // counter.
    r["setOrd"] = {
        "<v:setOrdResponse><return><coutMeals href=\"#c1\"/><result>true</result></return></v:setOrdResponse>",
        [] { su::SetOrd(1); },
        [] {
            EXPECT_EQ(su::setOrdState, 1);
            EXPECT_EQ(su::coutMeals, "12");
        },
        [] {
            EXPECT_EQ(su::setOrdState, 0);
            EXPECT_EQ(su::coutMeals, "");
        }};
    // The referenced dateCreate becomes MealsDate in local time. The inline count 4 at position 2,
    // size 1, lands in PorceGrid[2][2].
    r["getMeals"] = {
        "<v:getMealsResponse><return><dateCreate href=\"#t1\"/><state>OK</state>"
        "<vekMeals><count>4</count><mealSize>1</mealSize><name>A</name><position>2</position></vekMeals>"
        "</return></v:getMealsResponse>",
        [] { su::GetMeals(); },
        [] {
            EXPECT_EQ(su::getMealsState, "OK");
            EXPECT_EQ(su::PorceGrid[2][2], "4");
            const std::tm t = referencedLocalTime();
            EXPECT_EQ(su::MealsDate, (su::LocalDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                                                         t.tm_min, t.tm_sec}));
        },
        [earlier] {
            EXPECT_EQ(su::getMealsState, "");
            EXPECT_EQ(su::PorceGrid[2][2], "prev");
            EXPECT_EQ(su::MealsDate, earlier);
        }};
    // One search entry whose surname is referenced. A whole reply gives that row and then the
    // "End" row.
    r["getSearchList"] = {
        "<v:getSearchListResponse><return><searchList><code>3001</code><surname href=\"#s1\"/>"
        "</searchList></return></v:getSearchListResponse>",
        [] { su::GetSearchList(); },
        [] {
            EXPECT_EQ(su::SearchRows[1][1], "Nová ");
            EXPECT_EQ(su::SearchRows[1][2], "3001");
            EXPECT_EQ(su::SearchRows[2][1], "End");
        },
        [] {
            // On no reply the list holds only the end marker in row 1, while the row's other
            // columns keep "prev".
            EXPECT_EQ(su::SearchRows[1][1], "End");
            EXPECT_EQ(su::SearchRows[1][2], "prev");
        }};
    // Both the credit and the minimum balance are references. Breaking off in either one must keep
    // the previous token, name and credit.
    r["getStravnikInfo"] = {
        "<o:getStravnikInfoResponse><return><kredit href=\"#a1\"/><minZustatek href=\"#z1\"/>"
        "<prijmeni>Nová</prijmeni><token>tok123</token></return></o:getStravnikInfoResponse>",
        [] { su::GetStravnikInfo(); },
        [] {
            EXPECT_EQ(su::StravnikToken, "tok123");
            EXPECT_EQ(su::StravnikName, "Nová ");
            EXPECT_DOUBLE_EQ(su::Kredit, 125.5);
        },
        [] {
            EXPECT_EQ(su::StravnikToken, "");
            EXPECT_EQ(su::StravnikName, "Prev Diner");
            EXPECT_DOUBLE_EQ(su::Kredit, 10.0);
        }};
    return r;
}

// What every operation's reply may have left before, for the no-reply checks.
void previousResults()
{
    // Sets, on top of the previous diner, a prior result of every operation in referringReplies,
    // so that each noReply check has something to find unchanged.
    previousDiner();
    su::setOrdState = 1;
    su::coutMeals = "prev";
    su::getMealsState = "OK";
    su::PorceGrid[2][2] = "prev";
    su::MealsDate = su::LocalDateTime{2020, 5, 6, 7, 8, 9};
    su::SearchRows[1][1] = "prev";
    su::SearchRows[1][2] = "prev";
    su::StravnikToken = "prev";
}

// The order matches the shapes array in the test below, which is indexed by int(shape).
enum class Value { Whole, CutAfterStartTag, Empty };

// The fixture's values (one a line), the one of `id` last: whole, ending
// right after its start tag, or an element without content.
std::string valuesWith(const std::string &values, const std::string &id, Value shape)
{
    // Works on the fixture line by line and takes the one value line whose id matches. That line
    // goes last so that cutting after it drops only the envelope's ends.
    std::istringstream lines(values);
    std::string line, others, last;
    while (std::getline(lines, line)) {
        // Matching on `id="..."` with the closing ">" keeps a1 from matching a longer id that
        // starts with it.
        if (line.find("id=\"" + id + "\">") == std::string::npos)
            others += line + "\n";
        else if (shape == Value::Whole)
            last = line;
        else if (shape == Value::CutAfterStartTag)
            last = line.substr(0, line.find('>') + 1);
        else
            last = line.substr(0, line.find('>')) + "/>";
    }
    // Returns empty when no line has that id. The test asserts against that, so a misspelled id
    // fails instead of sending a reply with no referenced value.
    return last.empty() ? std::string() : others + last;
}

} // namespace

// The runtime points a reference at its value as soon as the value's start
// tag is read. A reply that ends right after that tag handed the binding a
// value never written (memory shown as a credit, an enum out of its range)
// or an empty text, and so did a whole reply whose value has no content.
// Such a reply is no reply, whichever value it is.
TEST_F(CannedReplyTest, AReplyBrokenOffInAReferencedValueIsNoReply)
{
    const std::string values = fixture("values-by-reference.xml");
    const std::map<std::string, ReferringReply> replies = referringReplies();
    struct Case {
        const char *operation;
        const char *element;
        const char *value;
        Value shape;
    } const cases[] = {
        {"getOrd", "account", "a1", Value::Whole},
        {"getOrd", "account", "a1", Value::CutAfterStartTag},
        {"getOrd", "account", "a1", Value::Empty},
        {"getOrd", "available", "b1", Value::CutAfterStartTag},
        {"getOrd", "timeDisplay", "t1", Value::CutAfterStartTag},
        {"getOrd", "surname", "s1", Value::CutAfterStartTag},
        {"setOrd", "coutMeals", "c1", Value::Whole},
        {"setOrd", "coutMeals", "c1", Value::CutAfterStartTag},
        {"getMeals", "dateCreate", "t1", Value::Whole},
        {"getMeals", "dateCreate", "t1", Value::CutAfterStartTag},
        {"getSearchList", "surname", "s1", Value::Whole},
        {"getSearchList", "surname", "s1", Value::CutAfterStartTag},
        {"getStravnikInfo", "kredit", "a1", Value::Whole},
        {"getStravnikInfo", "kredit", "a1", Value::CutAfterStartTag},
        {"getStravnikInfo", "minZustatek", "z1", Value::CutAfterStartTag},
    };
    // Each case pairs an operation with one of its referenced values and a shape. Only the whole
    // shape may be taken as a reply.
    for (const Case &c : cases) {
        const char *const shapes[] = {"whole", "cut after its start tag", "empty"};
        SCOPED_TRACE(std::string(c.operation) + " " + c.element + ": " + shapes[int(c.shape)]);
        const ReferringReply &reply = replies.at(c.operation);
        // For the empty shape, a line like `<x id="a1">125.5</x>` becomes `<x id="a1"/>`.
        const std::string referred = valuesWith(values, c.value, c.shape);
        ASSERT_FALSE(referred.empty());
        // The referenced values follow the response element inside the body, as a multi-reference
        // server writes them.
        std::string body = envelope(reply.response + referred);
        // The referenced value is the last thing in the body, so resizing to its end leaves the
        // value's start tag open and drops the closing tags of the body and the envelope.
        if (c.shape == Value::CutAfterStartTag)
            body.resize(body.find(referred) + referred.size());  // without the body's and envelope's ends
        su::resetForTest();
        su::ServerADR = m_server.url("/ws");
        // Every operation's earlier result is set, because the noReply check of any operation
        // compares against these values.
        previousResults();
        m_server.setReply(LoopbackHttpServer::httpReply(body));
        su::Cip = "1";
        reply.call();
        if (c.shape == Value::Whole)
            reply.whole();
        else
            reply.noReply();
    }
}

TEST_F(CannedReplyTest, SetOrdReplyMapping)
{
    struct Case {
        std::string inner;
        int state;
        std::string count;
    } const cases[] = {
        {"<return><coutMeals>12</coutMeals><result>true</result></return>", 1, "12"},
        {"<return><coutMeals>0</coutMeals><result>false</result></return>", 0, "0"},
        {"<return><coutMeals>-3</coutMeals></return>", 0, "-3"},  // no result: refused
        {"<return><coutMeals>" + repeated("9", 1000) + "</coutMeals><result>true</result></return>", 1,
         repeated("9", su::MaxTextLength)},
        {"<return/>", 0, ""},
        {"", 0, ""},
    };
    // SetOrd(1) sends the id of row 1. The last check reads it back from the first request.
    su::idObj[1] = 1234;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inner);
        // Both results are set to non-default values before each case, so a reply that leaves them
        // unset shows as 0 and "".
        su::setOrdState = 1;
        su::coutMeals = "prev";
        replyVek("setOrdResponse", c.inner);
        su::SetOrd(1);
        EXPECT_EQ(su::setOrdState, c.state);
        EXPECT_EQ(su::coutMeals, c.count);
    }
    // Only the first request is checked. Every case sends the same idObj[1].
    EXPECT_EQ(requestField(m_server.requests().front().body, "idObj"), "1234");
}

TEST_F(CannedReplyTest, PortionsReplyMapping)
{
    // The date is kept as a copy so that the checks can tell a kept date from a replaced one.
    const su::LocalDateTime earlier{2020, 5, 6, 7, 8, 9};
    su::MealsDate = earlier;
    su::PorceGrid[2][2] = "prev";

    // No reply: the grid stays.
    replyVek("getMealsResponse", "");
    // The empty content yields a response without `return`. The state clears, but the grid is left
    // alone.
    su::GetMeals();
    EXPECT_EQ(su::getMealsState, "");
    EXPECT_EQ(su::PorceGrid[2][2], "prev");

    // An empty reply clears rows 1..30 and keeps the date.
    replyVek("getMealsResponse", "<return/>");
    su::GetMeals();
    // An empty `return` sets the count columns to "0" and the name column, 7, to "".
    EXPECT_EQ(su::PorceGrid[2][2], "0");
    EXPECT_EQ(su::PorceGrid[2][7], "");
    EXPECT_EQ(su::MealsDate, earlier);

    replyVek("getMealsResponse",
             "<return><dateCreate>1970-01-01T00:00:00Z</dateCreate><state>Chyba</state>"
             "<vekMeals><count>4</count><mealSize>-3</mealSize><name>A</name><position>2</position></vekMeals>"
             "<vekMeals><mealSize>1</mealSize><name>B</name><position>2</position></vekMeals>"
             "<vekMeals><count>9</count><mealSize>1</mealSize><name>C</name><position>-1</position></vekMeals>"
             "<vekMeals><count>9</count><mealSize>1</mealSize><name>D</name><position>2147483647</position></vekMeals>"
             "</return>");
    su::GetMeals();
    EXPECT_EQ(su::getMealsState, "Chyba");
    // A dateCreate at the epoch is treated as no date, so the earlier date stays.
    EXPECT_EQ(su::MealsDate, earlier);  // a date of 0 is none
    const std::array<std::string, 8> row2{"", "0", "", "0", "4", "0", "0", "B"};
    // A's count 4 lands in column 3 + 1 = 4. B has no count, so it blanks column 2, and its name
    // replaces A's in column 7. C and D, at positions outside the grid, leave no trace.
    EXPECT_EQ(su::PorceGrid[2], row2);  // -3: low 16 bits 65533, size code 3

    // getMealsDate sets only the date, converted to local time from the same instant as
    // referencedLocalTime.
    replyVek("getMealsDateResponse", "<return><dateCreate>2024-12-15T08:06:40Z</dateCreate></return>");
    su::GetMealsDate();
    std::tm local{};
    const time_t t = 1734250000;
    localtime_r(&t, &local);
    EXPECT_EQ(su::MealsDate, (su::LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                local.tm_hour, local.tm_min, local.tm_sec}));
}

TEST_F(CannedReplyTest, SearchReplyMapping)
{
    // Builds a `return` holding n identical searchList entries.
    auto entries = [](int n, const std::string &content) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "<searchList>" + content + "</searchList>";
        return "<return>" + s + "</return>";
    };
    su::SearchRows[2][1] = "prev";

    // One entry with no children gives row 1 of "", a name of " " and empty columns. The "End"
    // marker moves to row 2 and overwrites "prev".
    replyVek("getSearchListResponse", entries(1, ""));
    su::GetSearchList();
    const std::array<std::string, 6> empty{"", " ", "", "", "", ""};
    EXPECT_EQ(su::SearchRows[1], empty);
    EXPECT_EQ(su::SearchRows[2][1], "End");

    // Fifty entries are more than the table takes, and then none is kept: row 1 is the end marker.
    replyVek("getSearchListResponse", entries(50, "<surname>S</surname>"));
    su::GetSearchList();
    EXPECT_EQ(su::SearchRows[1][1], "End");

    // Forty-nine entries fill rows 1 to 49, and row 50 holds the end marker. This is the largest
    // list that is kept.
    replyVek("getSearchListResponse", entries(49, "<surname>S</surname><name>N</name>"));
    su::GetSearchList();
    EXPECT_EQ(su::SearchRows[49][1], "S N");
    EXPECT_EQ(su::SearchRows[50][1], "End");

    // A response without `return` also leaves only the end marker.
    replyVek("getSearchListResponse", "");
    su::GetSearchList();
    EXPECT_EQ(su::SearchRows[1][1], "End");
}

TEST_F(CannedReplyTest, DinerInformationWithoutTokenKeepsCreditAndCanteen)
{
    // These values are checked after each case. None of the cases resets them.
    su::Kredit = 10.0;
    su::IdVydejny = 3;
    const std::string vydejna = "<vydejny><id>8</id></vydejny>";
    struct Case {
        std::string inner;
        const char *name, *token;
        double kredit;
        int vydejna;
    } const cases[] = {
        {"<return><jmeno>Jan</jmeno><kredit>5</kredit><prijmeni>Novák</prijmeni>" + vydejna + "</return>",
         "Novák Jan", "", 10.0, 3},
        {"<return><prijmeni>Novák</prijmeni><token>abcdef</token></return>", "Novák ", "abcdef", 10.0, 3},
        {"<return><kredit>-0.5</kredit><token>abcdef</token>" + vydejna + "</return>", " ", "abcdef", -0.5, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inner);
        // A loop-body step is not expected here; the Ord reply goes to the fixture server, which
        // also answers Ord requests, since ServerADR is used for both in this test.
        m_server.setReply(ordReply("getStravnikInfoResponse", c.inner));
        su::GetStravnikInfo();
        EXPECT_EQ(su::StravnikName, c.name);
        EXPECT_EQ(su::StravnikToken, c.token);
        EXPECT_DOUBLE_EQ(su::Kredit, c.kredit);
        EXPECT_EQ(su::IdVydejny, c.vydejna);
    }
}

// The services' default endpoints are fixed ports on the configured default
// hosts: the servers take them on a loopback address of their own, which
// becomes both hosts.
void useDefaultHosts(const std::string &host)
{
    // Only the two hosts change. The other client settings stay as the test defaults give them.
    client::ClientSettings s = testClientSettings();
    s.vekHost = host;
    s.ordHost = host;
    client::setClientSettings(s);
}

TEST_F(BindingTest, EmptyServerAdrPostsToTheDefaultEndpoints)
{
    // Servers for both services on their default ports of one loopback address. The test is
    // skipped when no such address has both ports free.
    const DefaultPortServers servers = serversOnDefaultPorts();
    if (!servers)
        GTEST_SKIP() << "no loopback address with the default service ports free";
    useDefaultHosts(servers.host);
    servers.vek->setReply(vekReply("getOrdResponse", "<return><state>OK</state></return>"));
    servers.ord->setReply(ordReply("getStravnikInfoResponse", "<return><token>tok123</token></return>"));

    // An empty ServerADR makes GetOrd and GetStravnikInfo post to the default endpoints, each on
    // its own service's server.
    su::ServerADR.clear();
    su::Cip = "1";
    su::GetOrd();
    EXPECT_EQ(su::getOrdState, "OK");
    su::GetStravnikInfo();
    EXPECT_EQ(su::StravnikToken, "tok123");
    const auto vekRequests = servers.vek->requests();
    ASSERT_EQ(vekRequests.size(), 1u);
    // Exactly one request reached each server, so neither call went to the other service's
    // endpoint.
    EXPECT_EQ(vekRequests[0].requestLine, "POST /ws_test_rukk/Vek HTTP/1.1");
    const auto ordRequests = servers.ord->requests();
    ASSERT_EQ(ordRequests.size(), 1u);
    EXPECT_EQ(ordRequests[0].requestLine, "POST /iVeK-brelt/Ord HTTP/1.1");
}

TEST_F(BindingTest, MenuAndOrderChangeGoToTheOrdDefault)
{
    const DefaultPortServers servers = serversOnDefaultPorts();
    if (!servers)
        GTEST_SKIP() << "no loopback address with the default service ports free";
    useDefaultHosts(servers.host);
    LoopbackHttpServer &ord = *servers.ord;
    // A server set as ServerADR only to show that the menu and order calls do not use it. The last
    // check requires that it got no request.
    LoopbackHttpServer elsewhere;  // ServerADR is not used by these two
    su::ServerADR = elsewhere.url();
    su::Cip = "100";
    su::IdVydejny = 4;
    su::StravnikToken = "tok";

    // Sixty courses, more than the course table keeps.
    std::string chody;
    for (int i = 1; i <= 60; ++i)
        chody += "<chody><id>" + std::to_string(i) + "</id><nazev>Chod</nazev><pozice>" + std::to_string(i)
                 + "</pozice><typ_chodu>1</typ_chodu></chody>";
    ord.setReply(ordReply(
        "getJidelnicekObjednavkyResponse",
        "<return>" + chody
            + "<jidelnicek><datum>2024-03-05T10:00:00Z</datum><id_chod>7</id_chod><nazev>Polévka</nazev>"
              "<zbyvajicichKusuLimit>-1</zbyvajicichKusuLimit></jidelnicek>"
              "<objednavky><burza_povolena>false</burza_povolena><id_chod>7</id_chod>"
              "<pocet_kusu_objednano>2</pocet_kusu_objednano><pocet_kusu_v_burze>0</pocet_kusu_v_burze>"
              "<pocet_kusu_vydano>0</pocet_kusu_vydano><zruseni_povoleno>true</zruseni_povoleno></objednavky>"
              "</return>"));
    su::GetJidelnicekObjednavky();
    EXPECT_EQ(su::JidelnicekChody[1][3], "Chod");
    // Row 50 is the last kept course and row 51 holds the end marker.
    EXPECT_EQ(su::JidelnicekChody[50][2], "50");  // 50 courses kept, the rest cut
    EXPECT_EQ(su::JidelnicekChody[51][1], "End");
    // The menu row holds the course id, a day-and-month text taken from datum, the name and the
    // remaining limit as sent.
    const std::array<std::string, 5> menu{"", "7", "5.3", "Polévka", "-1"};
    EXPECT_EQ(su::JidelnicekMenu[1], menu);
    EXPECT_EQ(su::JidelnicekMenu[2][1], "End");
    const std::array<std::string, 4> orderRow{"", "7", "", "2"};
    EXPECT_EQ(su::JidelnicekObjednavky[1], orderRow);
    EXPECT_EQ(su::JidelnicekObjednavky[2][1], "End");
    const std::string menuRequest = ord.requests().back().body;
    // The canteen id of the request comes from IdVydejny.
    EXPECT_EQ(requestField(menuRequest, "id_vydejny"), "4");
    // The request's otisk is the SHA-256 hex of the token, the chip, the canteen id and the salt
    // joined in that order.
    EXPECT_EQ(requestField(menuRequest, "otisk").toStdString(),
              sha256_hex(std::string("tok") + "100" + "4" + TestSuffixSalt));

    // The order reply brings a new token, which replaces "tok" after the call.
    ord.setReply(ordReply("setObjednavkaResponse", "<return><stav>Objednáno</stav><token>tok2</token></return>"));
    su::SetObjednavka(11, 1, 12, -1, 2);
    EXPECT_EQ(su::ObjednavkaStav, "Objednáno");
    EXPECT_EQ(su::StravnikToken, "tok2");
    const std::string orderRequest = ord.requests().back().body;
    const int64_t datum = requestTime(orderRequest, "datum");
    // With 2 as the last argument, the request's datum lies about two days after now; the check
    // allows a minute either way for the time the call takes.
    EXPECT_NEAR(double(datum - std::time(nullptr)), 2 * 86400.0, 60.0);
    // The fourth argument, -1, is sent as the change of count.
    EXPECT_EQ(requestField(orderRequest, "zmena_poctu_kusu2"), "-1");
    EXPECT_EQ(requestField(orderRequest, "otisk").toStdString(),
              sha256_hex_salt_suffix(setObjednavkaDigestText("tok", "100", 4, datum, 11, 1, 12, -1)));
    // Neither the menu request nor the order request went to ServerADR.
    EXPECT_TRUE(elsewhere.requests().empty());
}
