// Interface of the canteen ordering server's two SOAP services, the input of
// soapcpp2. The build generates from it, into the build directory, the
// serializers of every message type, the element dispatch, the operation
// wrappers, the envelope's fault and header types, the namespace table and
// the client stubs (named after the declared functions: soap_call___ns1__getOrd).
// The rest of the program calls the stubs through client/soap_stubs.h.
//
// Every service is document/literal: the request and response elements are
// qualified with the service prefix, everything inside them is unqualified
// and written without xsi:type. Members are listed in wire order.
// Occurrence: 1 = required (always written), 0 = optional (written only when
// set); a "__size" count before a pointer makes the member a repeated child
// (0..unbounded, no wrapper element).
//
// soapcpp2 writes a single "_" in a name as "-" on the wire, so every element
// whose name holds an underscore is spelled with "_USCORE" here: the member
// id_USCOREvydejny is the element "id_vydejny".
//
// The namespace URIs below are only the defaults that the generated table
// carries. Every context gets a table built from the client settings at run
// time (client/soap_context.cpp), and the stubs build the SOAPAction from the
// same settings, so the real server's namespaces are configured, not compiled.

//gsoap ns1 schema namespace:      http://vek.canteen.example/
//gsoap ns1 schema elementForm:    unqualified
//gsoap ns1 schema attributeForm:  unqualified
//gsoap ns1 service name:          Vek
//gsoap ns1 service style:         document
//gsoap ns1 service encoding:      literal
//gsoap ns1 service port:          http://127.0.0.1:22088/ws_test_rukk/Vek
//gsoap ns1 service method-action: getMealsDate  http://vek.canteen.example/Vek/getMealsDateRequest
//gsoap ns1 service method-action: getOrd        http://vek.canteen.example/Vek/getOrdRequest
//gsoap ns1 service method-action: setOrd        http://vek.canteen.example/Vek/setOrdRequest
//gsoap ns1 service method-action: getMeals      http://vek.canteen.example/Vek/getMealsRequest
//gsoap ns1 service method-action: getSearchList http://vek.canteen.example/Vek/getSearchListRequest

//gsoap ns2 schema namespace:      http://ord.canteen.example/
//gsoap ns2 schema elementForm:    unqualified
//gsoap ns2 schema attributeForm:  unqualified
//gsoap ns2 service name:          Ord
//gsoap ns2 service style:         document
//gsoap ns2 service encoding:      literal
//gsoap ns2 service port:          http://127.0.0.1:22081/iVeK-brelt/Ord
//gsoap ns2 service method-action: testZarizeni            http://ord.canteen.example/Ord/testZarizeniRequest
//gsoap ns2 service method-action: getStravnikInfo         http://ord.canteen.example/Ord/getStravnikInfoRequest
//gsoap ns2 service method-action: getJidelnicekObjednavky http://ord.canteen.example/Ord/getJidelnicekObjednavkyRequest
//gsoap ns2 service method-action: setObjednavka           http://ord.canteen.example/Ord/setObjednavkaRequest
//gsoap ns2 service method-action: getJidelnicekMinutky    http://ord.canteen.example/Ord/getJidelnicekMinutkyRequest
//gsoap ns2 service method-action: setObjednavkaMinutky    http://ord.canteen.example/Ord/setObjednavkaMinutkyRequest

// ---- Simple types -------------------------------------------------------------

// xsd:dateTime as whole seconds since 1970-01-01 00:00:00 UTC in 64 bits, so
// that times after 2038-01-19 03:14:07 UTC are held on every platform (a
// 32-bit time_t is not). Its serializer is ours: client/xsd_datetime.cpp.
extern typedef long long xsd__dateTime;

// xsd:boolean: "false"/"true" (also 0/1 on input).
enum xsd__boolean { false_, true_ };

// xsd:decimal kept as the text received (white space collapsed).
typedef char *xsd__decimal "[-+]?(\\d+|\\d*\\.\\d*)";

// ---- Vek service (ns1) ------------------------------------------------------------

// Requests.

struct ns1__getOrd {
    char *cipKod 0;                 // diner's chip code
    int terminalId 1;
    char *token 0;                  // request token
    xsd__dateTime *created 0;       // moment of the request
    char *password 0;               // request digest
};

struct ns1__setOrd {
    int idObj 1;                    // id of the ordered item being issued
    int terminalId 1;
    int countMeals 1;               // portions confirmed by this call
    char *token 0;
    xsd__dateTime *created 0;
    char *password 0;
};

struct ns1__getMeals {
    int terminalId 1;
    char *token 0;
    xsd__dateTime *created 0;
    char *password 0;
};

struct ns1__getMealsDate {
    int terminalId 1;
    char *token 0;
    xsd__dateTime *date 0;          // the day asked for; stands before created
    xsd__dateTime *created 0;
    char *password 0;
};

struct ns1__getSearchList {
    char *field 0;                  // "pin" or "surname"
    char *value 0;
    int terminalId 1;
    char *token 0;
    xsd__dateTime *created 0;
    char *password 0;
};

// Reply types.

struct ns1__vekItem {               // one ordered item (ordItem)
    int beep 1;
    int countAll 1;
    int countAvailable 1;
    char *diets 0;
    int id 1;
    char *mealAttribute 0;
    char *mealSymb 0;
    char *name 0;
    int priority 1;
    char *rtrSymb 0;
};

struct ns1__vekItemNoA {            // one entry of the diner's day list (ordItemAll)
    enum xsd__boolean *available 0; // false: already issued
    int countAll 1;
    int countAvailable 1;
    int id 1;
    char *mealSymb 0;
    char *name 0;
    int priority 1;
    xsd__dateTime *timeDisplay 0;
};

struct ns1__vekOrder {              // reply of getOrd
    double *account 0;              // credit
    int mealSize 1;
    char *name 0;
    int __sizeordItem 0;
    struct ns1__vekItem *ordItem 0;
    int __sizeordItemAll 0;
    struct ns1__vekItemNoA *ordItemAll 0;
    int ordItemState 1;
    char *password 0;
    char *state 0;
    char *surname 0;
    char *token 0;
};

struct ns1__vekMeal {               // one row of the portions overview
    xsd__decimal count 0;
    int mealSize 1;
    char *mealSymb 0;
    char *name 0;
    int position 1;
    char *rtrSymb 0;
};

struct ns1__vekMeals {              // reply of getMeals and getMealsDate
    xsd__dateTime *dateCreate 0;
    char *password 0;
    int __sizevekMeals 0;
    struct ns1__vekMeal *vekMeals 0;
    char *state 0;
    char *token 0;
};

struct ns1__vekResult {             // reply of setOrd ("coutMeals" is the server's spelling)
    xsd__decimal coutMeals 0;
    char *password 0;
    enum xsd__boolean result 1;
    char *token 0;
};

struct ns1__vekSearchItem {         // one match of a diner search
    char *category 0;
    char *code 0;
    char *group 0;
    char *mclass 0;
    char *name 0;
    char *organization 0;
    char *p_USCOREnumber 0;
    char *r_USCOREnumber 0;
    char *surname 0;
    char *v_USCOREsymbol 0;
};

struct ns1__vekSearch {             // reply of getSearchList
    char *password 0;
    int __sizesearchList 0;
    struct ns1__vekSearchItem *searchList 0;
    char *token 0;
};

// Responses: one "return" child each.

struct ns1__getOrdResponse        { struct ns1__vekOrder *return_ 0; };
struct ns1__setOrdResponse        { struct ns1__vekResult *return_ 0; };
struct ns1__getMealsResponse      { struct ns1__vekMeals *return_ 0; };
struct ns1__getMealsDateResponse  { struct ns1__vekMeals *return_ 0; };
struct ns1__getSearchListResponse { struct ns1__vekSearch *return_ 0; };

// ---- Ord service (ns2) ------------------------------------------------------------

// Diner information.

struct ns2__getStravnikInfo {
    char *cip 0;
};

struct ns2__vydejna {               // a serving point
    int id 1;
    char *nazev 0;
    int poradi 1;
};

struct ns2__stravnikInfo {          // the diner
    char *jmeno 0;
    double *kredit 0;
    double *minZustatek 0;
    int objPravidlo 1;
    char *prijmeni 0;
    char *token 0;
    int velikostPorce 1;
    int __sizevydejny 0;
    struct ns2__vydejna *vydejny 0;
};

struct ns2__getStravnikInfoResponse { struct ns2__stravnikInfo *return_ 0; };

// Device test.

struct ns2__testZarizeni { };

struct ns2__testZarizeniResponse { enum xsd__boolean *return_ 0; };

// Menu with the diner's orders.

struct ns2__getJidelnicekObjednavky {
    char *cip 0;
    int id_USCOREvydejny 1;
    int terminal_USCOREid 1;
    char *otisk 0;                  // request digest
};

struct ns2__alergen {
    int cislo 1;
    int id 1;
    char *nazev 0;
    char *pismeno 0;
    char *zkratka 0;
};

struct ns2__chody {                 // a course
    int id 1;
    char *nazev 0;
    int pozice 1;
    int typ_USCOREchodu 1;
};

struct ns2__jidelnicek {            // a menu entry
    int __sizealergeny 0;
    int *alergeny 0;                // plain integers, one element each
    double *cena 0;
    xsd__dateTime *datum 0;
    int id_USCOREchod 1;
    enum xsd__boolean *lzeObj_USCOREjiny_USCOREduvod 0;
    enum xsd__boolean *lzeObj_USCOREukonceni_USCOREobjednavek 0;
    char *nazev 0;
    int zbyvajicichKusuLimit 1;
};

struct ns2__objednavky {            // an order
    enum xsd__boolean burza_USCOREpovolena 1;
    xsd__dateTime *datum 0;
    int id_USCOREchod 1;
    int pocet_USCOREkusu_USCOREobjednano 1;
    int pocet_USCOREkusu_USCOREv_USCOREburze 1;
    int pocet_USCOREkusu_USCOREvydano 1;
    enum xsd__boolean zruseni_USCOREpovoleno 1;
};

struct ns2__svatek {                // a holiday
    int pracovni 1;
    xsd__dateTime *svatekDo 0;
    xsd__dateTime *svatekOd 0;
};

struct ns2__typyChodu {             // a course type (element typy_chodu)
    int id 1;
    char *nazev 0;
};

struct ns2__jidelnicekObjednavky {
    int __sizealergeny 0;
    struct ns2__alergen *alergeny 0;
    int __sizechody 0;
    struct ns2__chody *chody 0;
    enum xsd__boolean *jedno_USCOREjidlo_USCOREden 0;
    enum xsd__boolean *jedno_USCOREjidlo_USCOREtypchodu 0;
    int __sizejidelnicek 0;
    struct ns2__jidelnicek *jidelnicek 0;
    int __sizeobjednavky 0;
    struct ns2__objednavky *objednavky 0;
    int __sizesvatky 0;
    struct ns2__svatek *svatky 0;
    int __sizetypy_USCOREchodu 0;
    struct ns2__typyChodu *typy_USCOREchodu 0;
};

struct ns2__getJidelnicekObjednavkyResponse { struct ns2__jidelnicekObjednavky *return_ 0; };

// Change of an order.

struct ns2__setObjednavka {
    char *cip 0;
    int id_USCOREvydejny 1;
    xsd__dateTime *datum 0;
    int id_USCOREchod1 1;
    int zmena_USCOREpoctu_USCOREkusu1 1;
    int id_USCOREchod2 1;
    int zmena_USCOREpoctu_USCOREkusu2 1;
    char *otisk 0;
};

struct ns2__zmenyObjednavek {       // an order change
    int id_USCOREchod 1;
    int pocet_USCOREkusu_USCOREobjednano 1;
    int pocet_USCOREkusu_USCOREv_USCOREburze 1;
    int pocet_USCOREkusu_USCOREvydano 1;
};

struct ns2__vysledekObjednavky {    // result of the order
    int __sizejidelnicek 0;
    struct ns2__jidelnicek *jidelnicek 0;
    double *kredit 0;
    char *stav 0;
    char *token 0;
    int __sizezmenyObj 0;
    struct ns2__zmenyObjednavek *zmenyObj 0;
};

struct ns2__setObjednavkaResponse { struct ns2__vysledekObjednavky *return_ 0; };

// Minute meals.

struct ns2__getJidelnicekMinutky {
    char *cip 0;
    xsd__dateTime *datum 0;
    int terminal_USCOREid 1;
};

struct ns2__jidelnicekMinutky {
    int __sizealergeny 0;
    struct ns2__alergen *alergeny 0;
    int __sizechody 0;
    struct ns2__chody *chody 0;
    int __sizejidelnicek 0;
    struct ns2__jidelnicek *jidelnicek 0;
    int __sizeobjednavky 0;
    struct ns2__objednavky *objednavky 0;
    struct ns2__stravnikInfo *stravnik 0;
    int __sizetypy_USCOREchodu 0;
    struct ns2__typyChodu *typy_USCOREchodu 0;
};

struct ns2__getJidelnicekMinutkyResponse { struct ns2__jidelnicekMinutky *return_ 0; };

struct ns2__objednavkaMinutky {     // one ordered line
    int chod_USCOREid 1;
    int pocet_USCOREkusu 1;
};

struct ns2__setObjednavkaMinutky {
    char *cip 0;
    xsd__dateTime *datum 0;
    int terminal_USCOREid 1;
    char *otisk 0;
    enum xsd__boolean *vydat 0;
    int __sizeobjednavkaMinutky 0;
    struct ns2__objednavkaMinutky *objednavkaMinutky 0;
};

struct ns2__vydejMinutky {          // one minute-meal issue
    int beep 1;
    int chod_USCOREid 1;
    int id 1;
    char *mealAttribute 0;
    char *mealSymb 0;
    char *nazev 0;
    int pocetKusu 1;
    int pocetNevydanych 1;
    int priorita 1;
    char *rtrSymb 0;
};

struct ns2__vysledekObjednavkyMinutky {
    int __sizejidelnicek 0;
    struct ns2__jidelnicek *jidelnicek 0;
    double *kredit 0;
    char *stav 0;
    char *token 0;
    int __sizevydejMin 0;
    struct ns2__vydejMinutky *vydejMin 0;
    int __sizezmenyObj 0;
    struct ns2__zmenyObjednavek *zmenyObj 0;
};

struct ns2__setObjednavkaMinutkyResponse { struct ns2__vysledekObjednavkyMinutky *return_ 0; };

// The reader's order message: types only, no operation sends it.

struct ns2__setObjednavkaCtecka {
    char *cip 0;
    int ctecka_USCOREid 1;
    char *token 0;
    xsd__dateTime *created 0;
    char *otisk 0;
};

struct ns2__zmenyObjednavekCtecka {
    int id_USCOREchod 1;
    char *nazev 0;
    int pocet_USCOREkusu_USCOREobjednano 1;
    int pocet_USCOREkusu_USCOREv_USCOREburze 1;
    int pocet_USCOREkusu_USCOREvydano 1;
    int vydejna_USCOREid 1;
    char *zkratka 0;
};

struct ns2__vysledekObjednavkyCtecka {
    xsd__dateTime *datum 0;
    char *jmeno 0;
    char *otisk 0;
    char *popis 0;
    char *prijmeni 0;
    char *stav 0;
    char *token 0;
    int __sizezmenyObj 0;
    struct ns2__zmenyObjednavekCtecka *zmenyObj 0;
};

struct ns2__setObjednavkaCteckaResponse { struct ns2__vysledekObjednavkyCtecka *return_ 0; };

// ---- Operations ---------------------------------------------------------------------
// The leading "__" gives each operation a wrapper without an element of its
// own: the request record is the one element of the body.

int __ns1__getMealsDate(struct ns1__getMealsDate *ns1__getMealsDate, struct ns1__getMealsDateResponse &ns1__getMealsDateResponse);
int __ns1__getOrd(struct ns1__getOrd *ns1__getOrd, struct ns1__getOrdResponse &ns1__getOrdResponse);
int __ns1__setOrd(struct ns1__setOrd *ns1__setOrd, struct ns1__setOrdResponse &ns1__setOrdResponse);
int __ns1__getMeals(struct ns1__getMeals *ns1__getMeals, struct ns1__getMealsResponse &ns1__getMealsResponse);
int __ns1__getSearchList(struct ns1__getSearchList *ns1__getSearchList, struct ns1__getSearchListResponse &ns1__getSearchListResponse);
int __ns2__testZarizeni(struct ns2__testZarizeni *ns2__testZarizeni, struct ns2__testZarizeniResponse &ns2__testZarizeniResponse);
int __ns2__getStravnikInfo(struct ns2__getStravnikInfo *ns2__getStravnikInfo, struct ns2__getStravnikInfoResponse &ns2__getStravnikInfoResponse);
int __ns2__getJidelnicekObjednavky(struct ns2__getJidelnicekObjednavky *ns2__getJidelnicekObjednavky, struct ns2__getJidelnicekObjednavkyResponse &ns2__getJidelnicekObjednavkyResponse);
int __ns2__setObjednavka(struct ns2__setObjednavka *ns2__setObjednavka, struct ns2__setObjednavkaResponse &ns2__setObjednavkaResponse);
int __ns2__getJidelnicekMinutky(struct ns2__getJidelnicekMinutky *ns2__getJidelnicekMinutky, struct ns2__getJidelnicekMinutkyResponse &ns2__getJidelnicekMinutkyResponse);
int __ns2__setObjednavkaMinutky(struct ns2__setObjednavkaMinutky *ns2__setObjednavkaMinutky, struct ns2__setObjednavkaMinutkyResponse &ns2__setObjednavkaMinutkyResponse);
