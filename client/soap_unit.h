#pragma once
// The binding between the terminal and the canteen ordering server: the
// inputs a screen writes, the routines that run one exchange each, and the
// results they leave behind. A screen writes the inputs, calls one routine and
// reads the results; success is judged from the results, never from an
// exception (a failed exchange leaves only the routine's reset values).
//
// Tables are 1-based: index 0 of every table is unused, so [k] is item k.
//
// All of it is guarded by ClientLock. Every routine takes the lock for its
// whole call; a caller that must read the results of its own call before any
// other thread can replace them holds a ClientLockGuard from writing the
// inputs until it has read the results (the lock is re-entrant).
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace soap_unit {

// A table of N entries addressed 1..N (index 0 unused).
template <typename T, std::size_t N>
using Table = std::array<T, N + 1>;
// A table of texts with R rows and C columns addressed [1..R][1..C].
template <std::size_t R, std::size_t C>
using TextGrid = std::array<std::array<std::string, C + 1>, R + 1>;

// A local calendar date and time of day (all 0 until a reply sets it).
struct LocalDateTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const LocalDateTime &) const = default;
};

inline constexpr int ItemSlots = 20;        // ordered items kept per order query
inline constexpr int ItemTextSlots = 40;    // size of the item text tables (1..20 are filled)
inline constexpr int UzVydanoRows = 10;     // already-issued rows kept per order query
inline constexpr int UzVydanoColumns = 4;   // meal symbol, meal name, issue time, issued count
inline constexpr int PorceRows = 40;        // portions grid rows (1..30 are meal kind positions)
inline constexpr int PorceKinds = 30;       // meal kind positions a reply may fill
inline constexpr int PorceColumns = 7;      // counts of size codes 0..5, then the meal name
inline constexpr int SearchRowCount = 50;   // search rows, the "End" marker included
inline constexpr int SearchColumns = 5;     // name, chip code, class, category, (unused)
inline constexpr int ChodyRowCount = 51;    // up to 50 courses of the menu query and the "End" row
inline constexpr int MenuRowCount = 1001;   // up to 1000 menu or order rows and the "End" row
// Every text a routine takes from a reply (names, symbols, states, rows) is
// cut to this many characters, counted as the screens count them (a
// character beyond the Basic Multilingual Plane counts two) and cut only
// between characters, before any screen shows or logs it. StravnikToken is
// the exception: the server wants it back whole in later digests.
inline constexpr std::size_t MaxTextLength = 300;

// ---- Inputs, written by the screens before a call ----------------------------

extern std::string Cip;          // diner's chip code (cipKod of getOrd, cip of the Ord calls)
extern uint32_t TerminalID;      // terminal number, sent as terminalId and written into every digest
extern std::string SearchField;  // "pin" or "surname"
extern std::string SearchValue;  // PIN digits or the lower-cased surname
extern std::string ServerADR;    // endpoint of every live request; empty: the service's default

// ---- Results, written only by the routines below ------------------------------

extern std::string StravnikName;  // diner's name: surname, one blank, first name
extern double Kredit;             // diner's credit; kept when a reply carries none
extern bool KreditInReply;        // the last order reply carried an account: Kredit is its value
extern int MealSize;              // diner's portion size code 0..9
extern std::string getOrdState;   // "OK", empty (no reply) or the server's own text
extern int ordItemCount;          // ordered items in the last order reply (may exceed ItemSlots)
extern int ordItemState;          // 0 nothing, 1 already issued, 2 other window, 3 other canteen, 4 other window or time
extern Table<int32_t, ItemSlots> idObj;                 // id of item k, sent back by SetOrd(k); 0 after the last item
extern Table<int32_t, ItemSlots> countAvailable;        // portions still available of item k; 0 after the last item
extern Table<std::string, ItemTextSlots> mealSymb;      // meal symbol of item k
extern Table<std::string, ItemTextSlots> rtrSymb;       // symbol shown in large type and choosing the voice
extern Table<std::string, ItemTextSlots> MealName;      // name of item k
extern Table<std::string, ItemTextSlots> diets;         // diet text of item k
extern std::string ordItemAllSymb;                      // symbol of the last day-list entry; empty without one
extern TextGrid<UzVydanoRows, UzVydanoColumns> UzVydano;  // already-issued rows: symbol, name, time, count
extern Table<std::string, 2> UzVydanoLast;              // symbol and time of the last already-issued entry
extern uint16_t UzVydanoCount;                          // number of day-list entries (may exceed UzVydanoRows)
extern int setOrdState;                                 // last issue confirmation: 1 issued, 0 refused
extern bool SetOrdReplied;  // the last confirmation got a reply (issued or refused); false: none at all
extern std::string coutMeals;                           // remaining portions as the server sent them
extern TextGrid<PorceRows, PorceColumns> PorceGrid;     // portions: [position][size code + 1], [position][7] name
extern std::string getMealsState;                       // state of the last portions reply; "OK" = valid
extern LocalDateTime MealsDate;                         // creation date of the last portions reply
extern TextGrid<SearchRowCount, SearchColumns> SearchRows;  // matches; the row after the last holds "End"
extern std::string StravnikToken;                       // token of the last diner-information reply
extern int32_t IdVydejny;                               // id of the last canteen of the last diner-information reply

// Kept by the two routines that nothing calls; each table ends with a row
// holding "End" in column 1.
extern TextGrid<ChodyRowCount, 3> JidelnicekChody;      // courses: id, position, name
extern TextGrid<MenuRowCount, 4> JidelnicekMenu;        // menu: course id, "d.m" date, name, pieces left
extern TextGrid<MenuRowCount, 3> JidelnicekObjednavky;  // orders: course id, "d.m" date, pieces ordered
extern std::string ObjednavkaStav;                      // state text of the last order change

// ---- The lock ---------------------------------------------------------------

// The client's one lock; re-entrant, so a caller holding it may call routines.
extern std::recursive_mutex ClientLock;

// Holds ClientLock for the lifetime of the object.
class ClientLockGuard
{
public:
    ClientLockGuard() { ClientLock.lock(); }
    ~ClientLockGuard() { ClientLock.unlock(); }
    ClientLockGuard(const ClientLockGuard &) = delete;
    ClientLockGuard &operator=(const ClientLockGuard &) = delete;
};

// ---- Routines ---------------------------------------------------------------

void GetOrd();           // diner's orders for Cip at TerminalID
void SetOrd(uint8_t k);  // confirm one portion of item k (1..ItemSlots)
void GetMeals();         // today's portions overview
void GetMealsDate();     // tomorrow's portions overview
void GetSearchList();    // diners matching SearchField/SearchValue
void GetStravnikInfo();  // diner information for Cip (also the service menu's connection test)
void GetJidelnicekObjednavky();  // menu and orders of Cip at IdVydejny (Ord default endpoint)
// Change the counts of two courses for the day dayOffset days from now
// (Ord default endpoint).
void SetObjednavka(int32_t idChod1, int32_t zmena1, int32_t idChod2, int32_t zmena2, uint8_t dayOffset);

// Item k (1..ItemSlots) came with the last order reply, so its texts are
// that reply's: the slots after its last item keep an earlier reply's texts.
// False when the last order query got no reply. Call with ClientLock held.
bool itemInLastReply(int k);

// Every shared variable back to its start value (empty texts, zeros).
void resetForTest();

} // namespace soap_unit
