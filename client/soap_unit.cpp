#include "soap_unit.h"

#include "client_settings.h"
#include "digest.h"
#include "soap_context.h"
#include "soap_stubs.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <deque>
#include <limits>
#include <string_view>

namespace soap_unit {

std::string Cip;
uint32_t TerminalID = 0;
std::string SearchField;
std::string SearchValue;
std::string ServerADR;

std::string StravnikName;
double Kredit = 0.0;
bool KreditInReply = false;
int MealSize = 0;
std::string getOrdState;
int ordItemCount = 0;
int ordItemState = 0;
Table<int32_t, ItemSlots> idObj{};
Table<int32_t, ItemSlots> countAvailable{};
Table<std::string, ItemTextSlots> mealSymb;
Table<std::string, ItemTextSlots> rtrSymb;
Table<std::string, ItemTextSlots> MealName;
Table<std::string, ItemTextSlots> diets;
std::string ordItemAllSymb;
TextGrid<UzVydanoRows, UzVydanoColumns> UzVydano;
Table<std::string, 2> UzVydanoLast;
uint16_t UzVydanoCount = 0;
int setOrdState = 0;
bool SetOrdReplied = false;
std::string coutMeals;
TextGrid<PorceRows, PorceColumns> PorceGrid;
std::string getMealsState;
LocalDateTime MealsDate;
TextGrid<SearchRowCount, SearchColumns> SearchRows;
std::string StravnikToken;
int32_t IdVydejny = 0;

TextGrid<ChodyRowCount, 3> JidelnicekChody;
TextGrid<MenuRowCount, 4> JidelnicekMenu;
TextGrid<MenuRowCount, 3> JidelnicekObjednavky;
std::string ObjednavkaStav;

std::recursive_mutex ClientLock;

namespace {

constexpr int64_t SecondsPerDay = 86400;
const char *const EndMarker = "End";

// The texts and times a request record points to. They keep their addresses
// until the call is over, whatever else is added meanwhile.
class RequestData
{
public:
    // An empty text is sent as absent: the element is left out.
    char *text(const std::string &value)
    {
        if (value.empty())
            return nullptr;
        return m_texts.emplace_back(value).data();
    }
    xsd__dateTime *time(int64_t utcSeconds) { return &m_times.emplace_back(utcSeconds); }

private:
    std::deque<std::string> m_texts;
    std::deque<xsd__dateTime> m_times;
};

enum class Endpoint {
    ServerAdr,       // ServerADR, or the service's default when it is empty
    ServiceDefault,  // always the service's default
};

// The request time: whole seconds since 1970-01-01 00:00:00 UTC.
int64_t requestTime()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// The text cut to MaxTextLength characters (UTF-16 units, as the screens
// count them), never inside a UTF-8 sequence. A byte that cannot start a
// character (a stray continuation byte) counts as one of its own.
std::string capped(std::string_view value)
{
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < value.size()) {
        const auto lead = static_cast<unsigned char>(value[at]);
        const std::size_t width = lead >= 0xF0 ? 2 : 1;
        if (units + width > MaxTextLength)
            break;
        units += width;
        ++at;
        for (int more = 0; more < 3 && at < value.size() && (static_cast<unsigned char>(value[at]) & 0xC0) == 0x80;
             ++more)
            ++at;
    }
    return std::string(value.substr(0, at));
}

// A reply text, capped; an absent one is empty.
std::string text(const char *value)
{
    return value ? capped(value) : std::string();
}

// "surname name", capped as a whole.
std::string fullName(const char *surname, const char *name)
{
    return capped(text(surname) + " " + text(name));
}

// Number of entries a repeated reply member really holds.
int entryCount(int size, const void *entries)
{
    return entries && size > 0 ? size : 0;
}

bool toLocal(int64_t utcSeconds, std::tm &out)
{
    if (utcSeconds < std::numeric_limits<time_t>::min() || utcSeconds > std::numeric_limits<time_t>::max())
        return false;
    const time_t t = static_cast<time_t>(utcSeconds);
    return localtime_r(&t, &out) != nullptr;
}

// Time of day in local time as "hh:mm:ss"; empty when there is none.
std::string localTimeOfDay(const xsd__dateTime *utcSeconds)
{
    std::tm tm{};
    if (!utcSeconds || !toLocal(*utcSeconds, tm))
        return {};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

// Local day and month as "d.m"; empty when there is no date.
std::string localDayMonth(const xsd__dateTime *utcSeconds)
{
    std::tm tm{};
    if (!utcSeconds || !toLocal(*utcSeconds, tm))
        return {};
    return std::to_string(tm.tm_mday) + "." + std::to_string(tm.tm_mon + 1);
}

// Portion size code: the low 16 bits as an unsigned number, modulo 10.
int sizeCode(int mealSize)
{
    return static_cast<int>((static_cast<uint32_t>(mealSize) & 0xFFFFu) % 10u);
}

// One exchange with the server, the same for every routine: under the lock,
// write the reset values, create the context, fill the request, call the stub
// with a cleared reply holder and copy the reply only when its `return` came
// (and, when the exchange failed, its input ran out only after every element
// of it was read whole, leaving nothing in it pending).
// The context ends on every path out, also when the copy throws.
template <typename Request, typename Response, typename Reset, typename Fill, typename Stub, typename Copy>
void exchange(Endpoint where, Reset &&reset, Fill &&fill, Stub &&stub, Copy &&copy)
{
    ClientLockGuard hold;
    reset();

    // The context carries the client's time-outs: a server that never
    // answers ends the call as one without a reply instead of holding the
    // lock, and every other caller with it, for good.
    client::SoapContext context;
    if (!context)
        return;  // reads as a call without a reply

    const std::string endpoint = where == Endpoint::ServerAdr ? ServerADR : std::string();

    RequestData data;
    Request request{};
    fill(request, data);

    Response response{};
    const int result = stub(context.get(), endpoint.empty() ? nullptr : endpoint.c_str(), nullptr, &request, response);
    if (response.return_ && client::replyUsable(context.get(), result))
        copy(*response.return_);
}

} // namespace

void GetOrd()
{
    exchange<ns1__getOrd, ns1__getOrdResponse>(
        Endpoint::ServerAdr,
        [] {
            getOrdState.clear();
            UzVydanoCount = 0;
            KreditInReply = false;
        },
        [](ns1__getOrd &request, RequestData &data) {
            const client::ClientSettings settings = client::clientSettings();
            const int64_t created = requestTime();
            request.cipKod = data.text(Cip);
            request.terminalId = static_cast<int>(TerminalID);
            request.token = data.text(settings.token);
            request.created = data.time(created);
            request.password = data.text(sha256_hex_salt_prefix(
                getOrdDigestText(Cip, TerminalID, settings.token, created)));
        },
        soap_call_ns1__getOrd,
        [](const ns1__vekOrder &reply) {
            StravnikName = fullName(reply.surname, reply.name);
            MealSize = sizeCode(reply.mealSize);
            getOrdState = text(reply.state);
            if (reply.account) {
                Kredit = *reply.account;
                KreditInReply = true;
            }
            ordItemCount = std::max(reply.__sizeordItem, 0);
            ordItemState = reply.ordItemState;

            idObj.fill(0);
            countAvailable.fill(0);
            const int items = entryCount(reply.__sizeordItem, reply.ordItem);
            if (items > 0 && !getOrdState.empty()) {
                for (int k = 1; k <= std::min(items, ItemSlots); ++k) {
                    const ns1__vekItem &item = reply.ordItem[k - 1];
                    idObj[k] = item.id;
                    countAvailable[k] = item.countAvailable;
                    mealSymb[k] = text(item.mealSymb);
                    rtrSymb[k] = text(item.rtrSymb);
                    MealName[k] = text(item.name);
                    diets[k] = text(item.diets);
                }
            }

            ordItemAllSymb.clear();
            // Like the blanked rows below: a reply without an issued entry,
            // an empty day list included, must not leave the previous
            // diner's issue time and meal for this diner's history line.
            UzVydanoLast.fill(std::string());
            const int dayList = entryCount(reply.__sizeordItemAll, reply.ordItemAll);
            if (dayList > 0 && !getOrdState.empty()) {
                for (int w = 1; w <= dayList; ++w) {
                    const ns1__vekItemNoA &entry = reply.ordItemAll[w - 1];
                    ordItemAllSymb = text(entry.mealSymb);
                    // An entry without the flag is not taken as issued. The
                    // row of an entry that is not issued is blanked, so that the
                    // already-issued list never shows an earlier diner's meals.
                    const bool issuedEntry = entry.available && *entry.available == false_;
                    if (!issuedEntry && w <= UzVydanoRows)
                        UzVydano[w].fill(std::string());
                    if (issuedEntry) {
                        const std::string time = localTimeOfDay(entry.timeDisplay);
                        UzVydanoLast[1] = text(entry.mealSymb);
                        UzVydanoLast[2] = time;
                        if (w <= UzVydanoRows) {
                            const int64_t issued = static_cast<int64_t>(entry.countAll) - entry.countAvailable;
                            UzVydano[w][1] = text(entry.mealSymb);
                            UzVydano[w][2] = text(entry.name);
                            UzVydano[w][3] = time;
                            UzVydano[w][4] = std::to_string(issued);
                        }
                    }
                }
            }
            UzVydanoCount = static_cast<uint16_t>(
                std::min<int>(std::max(reply.__sizeordItemAll, 0), std::numeric_limits<uint16_t>::max()));
        });
}

bool itemInLastReply(int k)
{
    // Items are copied only from a reply with a state (GetOrd, step 9).
    return !getOrdState.empty() && k >= 1 && k <= std::min(ordItemCount, ItemSlots);
}

void SetOrd(uint8_t k)
{
    // An item number outside the table has no id to send: the call reads as
    // a refused issue without asking the server.
    if (k < 1 || k > ItemSlots) {
        ClientLockGuard hold;
        setOrdState = 0;
        coutMeals.clear();
        SetOrdReplied = true;
        return;
    }
    exchange<ns1__setOrd, ns1__setOrdResponse>(
        Endpoint::ServerAdr,
        [] {
            setOrdState = 0;
            coutMeals.clear();
            SetOrdReplied = false;
        },
        [k](ns1__setOrd &request, RequestData &data) {
            const client::ClientSettings settings = client::clientSettings();
            const int64_t created = requestTime();
            request.idObj = idObj[k];
            request.terminalId = static_cast<int>(TerminalID);
            request.countMeals = 1;
            request.token = data.text(settings.token);
            request.created = data.time(created);
            request.password = data.text(sha256_hex_salt_prefix(
                setOrdDigestText(idObj[k], TerminalID, settings.token, created)));
        },
        soap_call_ns1__setOrd,
        [](const ns1__vekResult &reply) {
            setOrdState = reply.result == true_ ? 1 : 0;
            coutMeals = text(reply.coutMeals);
            SetOrdReplied = true;
        });
}

namespace {

// Copies a portions reply into PorceGrid, getMealsState and MealsDate.
void copyMeals(const ns1__vekMeals &reply)
{
    for (int p = 1; p <= PorceKinds; ++p) {
        for (int c = 1; c <= 6; ++c)
            PorceGrid[p][c] = "0";
        PorceGrid[p][7].clear();
    }
    getMealsState = text(reply.state);
    if (reply.dateCreate && *reply.dateCreate > 0) {
        std::tm tm{};
        if (toLocal(*reply.dateCreate, tm))
            MealsDate = LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                      tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
    const int meals = entryCount(reply.__sizevekMeals, reply.vekMeals);
    for (int i = 0; i < meals; ++i) {
        const ns1__vekMeal &meal = reply.vekMeals[i];
        const int p = meal.position;
        if (p < 1 || p > PorceKinds)
            continue;
        const int k = sizeCode(meal.mealSize);
        if (k <= 5)
            PorceGrid[p][k + 1] = text(meal.count);
        PorceGrid[p][7] = text(meal.name);
    }
}

void resetMealsState()
{
    getMealsState.clear();
}

} // namespace

void GetMeals()
{
    exchange<ns1__getMeals, ns1__getMealsResponse>(
        Endpoint::ServerAdr, resetMealsState,
        [](ns1__getMeals &request, RequestData &data) {
            const client::ClientSettings settings = client::clientSettings();
            const int64_t created = requestTime();
            request.terminalId = static_cast<int>(TerminalID);
            request.token = data.text(settings.token);
            request.created = data.time(created);
            request.password = data.text(sha256_hex_salt_prefix(
                getMealsDigestText(TerminalID, settings.token, created)));
        },
        soap_call_ns1__getMeals, copyMeals);
}

void GetMealsDate()
{
    exchange<ns1__getMealsDate, ns1__getMealsDateResponse>(
        Endpoint::ServerAdr, resetMealsState,
        [](ns1__getMealsDate &request, RequestData &data) {
            const client::ClientSettings settings = client::clientSettings();
            const int64_t created = requestTime();
            // The same moment tomorrow, from a second reading of the clock.
            const int64_t date = requestTime() + SecondsPerDay;
            request.terminalId = static_cast<int>(TerminalID);
            request.token = data.text(settings.token);
            request.date = data.time(date);
            request.created = data.time(created);
            request.password = data.text(sha256_hex_salt_prefix(
                getMealsDateDigestText(TerminalID, date, settings.token, created)));
        },
        soap_call_ns1__getMealsDate, copyMeals);
}

void GetSearchList()
{
    exchange<ns1__getSearchList, ns1__getSearchListResponse>(
        Endpoint::ServerAdr,
        [] { SearchRows[1][1] = EndMarker; },
        [](ns1__getSearchList &request, RequestData &data) {
            const client::ClientSettings settings = client::clientSettings();
            const int64_t created = requestTime();
            request.field = data.text(SearchField);
            request.value = data.text(SearchValue);
            request.terminalId = static_cast<int>(TerminalID);
            request.token = data.text(settings.token);
            request.created = data.time(created);
            request.password = data.text(sha256_hex_salt_prefix(getSearchListDigestText(
                StravnikToken, SearchField, SearchValue, TerminalID, settings.token, created)));
        },
        soap_call_ns1__getSearchList,
        [](const ns1__vekSearch &reply) {
            const int n = entryCount(reply.__sizesearchList, reply.searchList);
            // More matches than fit before the marker read as no match at all.
            if (n < 1 || n > SearchRowCount - 1)
                return;
            for (int r = 1; r <= n; ++r) {
                const ns1__vekSearchItem &item = reply.searchList[r - 1];
                SearchRows[r][1] = fullName(item.surname, item.name);
                SearchRows[r][2] = text(item.code);
                SearchRows[r][3] = text(item.mclass);
                SearchRows[r][4] = text(item.category);
            }
            SearchRows[n + 1][1] = EndMarker;
        });
}

void GetStravnikInfo()
{
    exchange<ns2__getStravnikInfo, ns2__getStravnikInfoResponse>(
        Endpoint::ServerAdr,
        [] { StravnikToken.clear(); },
        [](ns2__getStravnikInfo &request, RequestData &data) { request.cip = data.text(Cip); },
        soap_call_ns2__getStravnikInfo,
        [](const ns2__stravnikInfo &reply) {
            StravnikName = fullName(reply.prijmeni, reply.jmeno);
            StravnikToken = reply.token ? reply.token : "";
            if (StravnikToken.empty())
                return;
            if (reply.kredit)
                Kredit = *reply.kredit;
            const int vydejny = entryCount(reply.__sizevydejny, reply.vydejny);
            if (vydejny > 0)
                IdVydejny = reply.vydejny[vydejny - 1].id;
        });
}

namespace {

// Copies up to the table's capacity of reply entries into a text table and
// closes the list with the "End" row.
template <typename Grid, typename Entry, typename Row>
void fillTable(Grid &table, int size, const Entry *entries, Row &&row)
{
    // Rows 1..size()-1 exist; the last of them is kept for the marker.
    const int lastRow = static_cast<int>(table.size()) - 1;
    const int n = std::min(entryCount(size, entries), lastRow - 1);
    for (int r = 1; r <= n; ++r)
        row(table[r], entries[r - 1]);
    table[n + 1][1] = EndMarker;
}

} // namespace

void GetJidelnicekObjednavky()
{
    exchange<ns2__getJidelnicekObjednavky, ns2__getJidelnicekObjednavkyResponse>(
        Endpoint::ServiceDefault, [] {},
        [](ns2__getJidelnicekObjednavky &request, RequestData &data) {
            request.cip = data.text(Cip);
            request.id_USCOREvydejny = IdVydejny;
            request.terminal_USCOREid = static_cast<int>(TerminalID);
            request.otisk = data.text(sha256_hex_salt_suffix(
                getJidelnicekObjednavkyDigestText(StravnikToken, Cip, IdVydejny)));
        },
        soap_call_ns2__getJidelnicekObjednavky,
        [](const ns2__jidelnicekObjednavky &reply) {
            fillTable(JidelnicekChody, reply.__sizechody, reply.chody,
                      [](auto &row, const ns2__chody &chod) {
                          row[1] = std::to_string(chod.id);
                          row[2] = std::to_string(chod.pozice);
                          row[3] = text(chod.nazev);
                      });
            fillTable(JidelnicekMenu, reply.__sizejidelnicek, reply.jidelnicek,
                      [](auto &row, const ns2__jidelnicek &entry) {
                          row[1] = std::to_string(entry.id_USCOREchod);
                          row[2] = localDayMonth(entry.datum);
                          row[3] = text(entry.nazev);
                          row[4] = std::to_string(entry.zbyvajicichKusuLimit);
                      });
            fillTable(JidelnicekObjednavky, reply.__sizeobjednavky, reply.objednavky,
                      [](auto &row, const ns2__objednavky &order) {
                          row[1] = std::to_string(order.id_USCOREchod);
                          row[2] = localDayMonth(order.datum);
                          row[3] = std::to_string(order.pocet_USCOREkusu_USCOREobjednano);
                      });
        });
}

void SetObjednavka(int32_t idChod1, int32_t zmena1, int32_t idChod2, int32_t zmena2, uint8_t dayOffset)
{
    exchange<ns2__setObjednavka, ns2__setObjednavkaResponse>(
        Endpoint::ServiceDefault,
        [] { ObjednavkaStav.clear(); },
        [=](ns2__setObjednavka &request, RequestData &data) {
            const int64_t datum = requestTime() + static_cast<int64_t>(dayOffset) * SecondsPerDay;
            request.cip = data.text(Cip);
            request.id_USCOREvydejny = IdVydejny;
            request.datum = data.time(datum);
            request.id_USCOREchod1 = idChod1;
            request.zmena_USCOREpoctu_USCOREkusu1 = zmena1;
            request.id_USCOREchod2 = idChod2;
            request.zmena_USCOREpoctu_USCOREkusu2 = zmena2;
            request.otisk = data.text(sha256_hex_salt_suffix(setObjednavkaDigestText(
                StravnikToken, Cip, IdVydejny, datum, idChod1, zmena1, idChod2, zmena2)));
        },
        soap_call_ns2__setObjednavka,
        [](const ns2__vysledekObjednavky &reply) {
            ObjednavkaStav = text(reply.stav);
            StravnikToken = reply.token ? reply.token : "";
        });
}

namespace {

template <typename Table>
void clearTexts(Table &table)
{
    for (auto &row : table)
        row.fill(std::string());
}

} // namespace

void resetForTest()
{
    ClientLockGuard hold;
    Cip.clear();
    TerminalID = 0;
    SearchField.clear();
    SearchValue.clear();
    ServerADR.clear();

    StravnikName.clear();
    Kredit = 0.0;
    KreditInReply = false;
    MealSize = 0;
    getOrdState.clear();
    ordItemCount = 0;
    ordItemState = 0;
    idObj.fill(0);
    countAvailable.fill(0);
    for (auto *table : {&mealSymb, &rtrSymb, &MealName, &diets})
        table->fill(std::string());
    ordItemAllSymb.clear();
    clearTexts(UzVydano);
    UzVydanoLast.fill(std::string());
    UzVydanoCount = 0;
    setOrdState = 0;
    SetOrdReplied = false;
    coutMeals.clear();
    clearTexts(PorceGrid);
    getMealsState.clear();
    MealsDate = {};
    clearTexts(SearchRows);
    StravnikToken.clear();
    IdVydejny = 0;

    clearTexts(JidelnicekChody);
    clearTexts(JidelnicekMenu);
    clearTexts(JidelnicekObjednavky);
    ObjednavkaStav.clear();
}

} // namespace soap_unit
