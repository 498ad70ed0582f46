#pragma once
// The simulated canteen: settings of the two services, the day's menu, the
// diners with their orders and the portions overview, loaded from the JSON
// data file and changed by every confirmed issue.
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct SimSettings {
    QString token;          // request token every Vek request must carry
    QString prefixSalt;     // salts of the request digests
    QString suffixSalt;
    QString vekNamespace;   // target namespaces of the two services
    QString ordNamespace;
    int maxClockSkewS = 300; // accepted distance of a request time from now
};

// One meal of the day's menu. Meals of another serving window appear only
// in a diner's day list, never as an item to issue now.
struct SimMeal {
    QString mealSymb;       // day-list symbol, e.g. "O1"
    QString rtrSymb;        // symbol the terminal shows, e.g. "1"
    QString name;
    QString diets;
    QString mealAttribute;
    int position = 0;       // row of the portions overview
    int beep = 0;
    bool currentWindow = true;
};

struct SimOrder {
    int idObj = 0;          // order id the terminal sends back in setOrd
    QString meal;           // mealSymb of the ordered meal
    int count = 1;          // portions ordered
    int issued = 0;         // portions already issued
    qint64 issuedAt = 0;    // UTC seconds of the last issue, 0 = none
};

struct SimDiner {
    QString chip;
    QString pin;
    QString surname;
    QString name;
    std::optional<double> credit;
    int mealSize = 0;       // portion size code
    QString mclass;
    QString category;
    QString group;
    QString organization;
    QString token;          // diner token of the Ord service's diner information
    int itemState = 0;      // 2, 3 or 4: the diner's order belongs elsewhere
    QList<SimOrder> orders;
};

struct SimPortion {
    int position = 0;
    int mealSize = 0;
    int count = 0;
    QString name;
    QString mealSymb;
    QString rtrSymb;
};

struct SimVydejna {
    int id = 0;
    QString nazev;
    int poradi = 0;
};

class SimData
{
public:
    // Reads a data file's JSON; on failure returns false and says why.
    bool load(const QJsonObject &root, QString *error);

    const SimSettings &settings() const { return m_settings; }
    const QList<SimVydejna> &vydejny() const { return m_vydejny; }
    const QList<SimDiner> &diners() const { return m_diners; }
    const QList<SimPortion> &portionsToday() const { return m_today; }
    const QList<SimPortion> &portionsTomorrow() const { return m_tomorrow; }
    // The fault the data file starts with (empty when none).
    const QJsonObject &initialFault() const { return m_fault; }

    const SimMeal *meal(const QString &mealSymb) const;
    const SimDiner *dinerByChip(const QString &chip) const;
    // Diners whose PIN equals the value, or whose surname begins with it
    // (case-insensitive); any other field finds nobody.
    QList<const SimDiner *> search(const QString &field, const QString &value) const;

    // Ordered items the diner may be issued now, and the value of the
    // order's item state.
    QList<const SimOrder *> itemsToIssue(const SimDiner &diner) const;
    int itemState(const SimDiner &diner) const;

    // The diner token the diner information hands out.
    QString dinerToken(const SimDiner &diner) const;

    struct IssueResult {
        bool issued = false;
        std::optional<int> remaining; // portions of that meal and size left
    };
    // Confirms `portions` portions of the order idObj at the given moment.
    IssueResult issue(int idObj, int portions, qint64 now);

private:
    SimPortion *stockFor(const SimMeal &meal, int mealSize);

    SimSettings m_settings;
    QList<SimVydejna> m_vydejny;
    QList<SimMeal> m_meals;
    QList<SimDiner> m_diners;
    QList<SimPortion> m_today;
    QList<SimPortion> m_tomorrow;
    QJsonObject m_fault;
};

// Portion size code as the terminal reads it: low 16 bits, modulo 10.
int simSizeCode(int mealSize);
