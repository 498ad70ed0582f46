/*
 * Fills SimData from the parsed data file and answers the lookups the services make: meals by
 * symbol, diners by chip or by a search field, the items still to issue and an order's item state.
 * load reads the sections in a fixed order, meals before diners, so that every order's meal can be
 * checked against the menu. issue is the only path that changes data after loading: it finds an
 * order by idObj, checks it against the diner's state, the serving window and today's stock, then
 * raises the issued count and lowers the stock together. Every pointer a lookup returns points
 * into the lists SimData holds.
 */
#include "sim_data.h"

#include "client/digest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTime>

namespace {

QString text(const QJsonObject &o, const char *key)
{
    // A missing key or a value that is no string yields an empty string.
    return o.value(QLatin1String(key)).toString();
}

int integer(const QJsonObject &o, const char *key, int fallback = 0)
{
    // A missing key or a value that is no whole number yields the fallback.
    return o.value(QLatin1String(key)).toInt(fallback);
}

// An issue time is either a time of today ("11:32:05", local) or a full
// ISO date-time.
qint64 issueTime(const QJsonValue &v)
{
    const QString s = v.toString();
    // A missing or empty time gives 0, which SimOrder reads as "never issued".
    if (s.isEmpty())
        return 0;
    // The time-only form is tried first: "11:32:05" becomes today's date at that local time.
    const QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
    if (t.isValid())
        return QDateTime(QDate::currentDate(), t).toSecsSinceEpoch();
    // Anything neither form can parse also gives 0, the same as no issue.
    const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
    return dt.isValid() ? dt.toSecsSinceEpoch() : 0;
}

QList<SimPortion> portions(const QJsonArray &array)
{
    QList<SimPortion> out;
    for (const QJsonValue &v : array) {
        // An entry that is no object becomes an all-zero portion with empty names.
        const QJsonObject o = v.toObject();
        SimPortion p;
        p.position = integer(o, "position");
        p.mealSize = integer(o, "mealSize");
        p.count = integer(o, "count");
        p.name = text(o, "name");
        p.mealSymb = text(o, "mealSymb");
        p.rtrSymb = text(o, "rtrSymb");
        out.append(p);
    }
    return out;
}

} // namespace

int simSizeCode(int mealSize)
{
    // Worked examples: 123 gives 3; 70003 keeps its low 16 bits, 4467, and gives 7; -1 becomes
    // 65535 and gives 5.
    return int(quint16(mealSize) % 10);
}

bool SimData::load(const QJsonObject &root, QString *error)
{
    const QJsonObject s = root.value(QLatin1String("settings")).toObject();
    m_settings.token = text(s, "token");
    m_settings.prefixSalt = text(s, "prefixSalt");
    m_settings.suffixSalt = text(s, "suffixSalt");
    m_settings.vekNamespace = text(s, "vekNamespace");
    m_settings.ordNamespace = text(s, "ordNamespace");
    m_settings.maxClockSkewS = integer(s, "maxClockSkewS", 300);
    // Checked before any list is read, so a failure here leaves every list empty.
    if (m_settings.token.isEmpty() || m_settings.vekNamespace.isEmpty()
        || m_settings.ordNamespace.isEmpty()) {
        *error = QStringLiteral("settings need token, vekNamespace and ordNamespace");
        return false;
    }

    for (const QJsonValue &v : root.value(QLatin1String("vydejny")).toArray()) {
        const QJsonObject o = v.toObject();
        m_vydejny.append({integer(o, "id"), text(o, "nazev"), integer(o, "poradi")});
    }

    for (const QJsonValue &v : root.value(QLatin1String("meals")).toArray()) {
        const QJsonObject o = v.toObject();
        SimMeal m;
        m.mealSymb = text(o, "mealSymb");
        m.rtrSymb = text(o, "rtrSymb");
        m.name = text(o, "name");
        m.diets = text(o, "diets");
        m.mealAttribute = text(o, "mealAttribute");
        m.position = integer(o, "position");
        m.beep = integer(o, "beep");
        // Any other value, including a missing key, counts as the current window.
        m.currentWindow = text(o, "window") != QLatin1String("other");
        m_meals.append(m);
    }

    for (const QJsonValue &v : root.value(QLatin1String("diners")).toArray()) {
        const QJsonObject o = v.toObject();
        SimDiner d;
        d.chip = text(o, "chip");
        d.pin = text(o, "pin");
        d.surname = text(o, "surname");
        d.name = text(o, "name");
        // Without the key the credit stays unset; a value that is no number reads as 0.
        if (o.contains(QLatin1String("credit")))
            d.credit = o.value(QLatin1String("credit")).toDouble();
        d.mealSize = integer(o, "mealSize");
        d.mclass = text(o, "class");
        d.category = text(o, "category");
        d.group = text(o, "group");
        d.organization = text(o, "organization");
        d.token = text(o, "token");
        d.itemState = integer(o, "itemState");
        for (const QJsonValue &ov : o.value(QLatin1String("orders")).toArray()) {
            const QJsonObject oo = ov.toObject();
            SimOrder order;
            order.idObj = integer(oo, "idObj");
            order.meal = text(oo, "meal");
            // An order without a count is for one portion.
            order.count = integer(oo, "count", 1);
            order.issued = integer(oo, "issued");
            order.issuedAt = issueTime(oo.value(QLatin1String("issuedAt")));
            // An unknown meal fails the whole load, which lets issue dereference the meal it looks
            // up without a null test.
            if (!meal(order.meal)) {
                *error = QStringLiteral("order %1 of chip %2 names an unknown meal \"%3\"")
                             .arg(order.idObj).arg(d.chip, order.meal);
                return false;
            }
            d.orders.append(order);
        }
        m_diners.append(d);
    }

    const QJsonObject p = root.value(QLatin1String("portions")).toObject();
    m_today = portions(p.value(QLatin1String("today")).toArray());
    m_tomorrow = portions(p.value(QLatin1String("tomorrow")).toArray());
    // A missing fault is an empty object, which applyInitialFault treats as none.
    m_fault = root.value(QLatin1String("fault")).toObject();
    return true;
}

const SimMeal *SimData::meal(const QString &mealSymb) const
{
    // With duplicate symbols the first meal in the file wins.
    for (const SimMeal &m : m_meals)
        if (m.mealSymb == mealSymb)
            return &m;
    return nullptr;
}

const SimDiner *SimData::dinerByChip(const QString &chip) const
{
    // An empty chip matches nobody, not even a diner whose chip is empty.
    if (chip.isEmpty())
        return nullptr;
    for (const SimDiner &d : m_diners)
        if (d.chip == chip)
            return &d;
    return nullptr;
}

QList<const SimDiner *> SimData::search(const QString &field, const QString &value) const
{
    QList<const SimDiner *> out;
    // An empty value finds nobody, so a surname search cannot list every diner.
    if (value.isEmpty())
        return out;
    const QString wanted = value.toLower();
    for (const SimDiner &d : m_diners) {
        // The PIN must match exactly, case included; the surname is compared lowercased as a
        // prefix, so "nov" finds "Novák".
        if (field == QLatin1String("pin") ? d.pin == value
            : field == QLatin1String("surname") ? d.surname.toLower().startsWith(wanted)
                                                 : false)
            out.append(&d);
    }
    return out;
}

QList<const SimOrder *> SimData::itemsToIssue(const SimDiner &diner) const
{
    QList<const SimOrder *> out;
    // A diner whose order belongs elsewhere (2, 3 or 4) has nothing to issue here.
    if (diner.itemState != 0)
        return out;
    for (const SimOrder &o : diner.orders) {
        const SimMeal *m = meal(o.meal);
        // Meals of another window and fully issued orders are skipped; an order of 2 with 1 issued
        // is still listed.
        if (m && m->currentWindow && o.issued < o.count)
            out.append(&o);
    }
    return out;
}

int SimData::itemState(const SimDiner &diner) const
{
    // A stored state of 2, 3 or 4 passes through unchanged.
    if (diner.itemState != 0)
        return diner.itemState;
    if (!itemsToIssue(diner).isEmpty())
        return 0;
    // Nothing left to issue in this window, but something of it was issued:
    // the diner has had his meal.
    for (const SimOrder &o : diner.orders) {
        const SimMeal *m = meal(o.meal);
        if (m && m->currentWindow && o.issued > 0)
            return 1;
    }
    return 0;
}

QString SimData::dinerToken(const SimDiner &diner) const
{
    if (!diner.token.isEmpty())
        return diner.token;
    // Without a token from the file, the token is the first 24 characters of sha256_hex over the
    // chip followed by the settings token, so a given chip always gets the same token.
    const std::string seed = (diner.chip + m_settings.token).toStdString();
    return QString::fromStdString(sha256_hex(seed).substr(0, 24));
}

SimPortion *SimData::stockFor(const SimMeal &meal, int mealSize)
{
    // Stock is matched by position and size code, so diners with mealSize 13 and 3 draw on one
    // row.
    const int size = simSizeCode(mealSize);
    for (SimPortion &p : m_today)
        if (p.position == meal.position && simSizeCode(p.mealSize) == size)
            return &p;
    return nullptr;
}

SimData::IssueResult SimData::issue(int idObj, int portions, qint64 now)
{
    IssueResult result;
    for (SimDiner &d : m_diners) {
        for (SimOrder &o : d.orders) {
            if (o.idObj != idObj)
                continue;
            const SimMeal *m = meal(o.meal);
            // The stock is looked up before the checks so that a refused issue still reports the
            // remaining count.
            SimPortion *stock = stockFor(*m, d.mealSize);
            if (stock)
                result.remaining = stock->count;
            // Refusals: another window or canteen, a meal of another window, fewer than one
            // portion, more than is left of the order (count 2, issued 1, portions 2 fails) or
            // more than the stock holds. Without a stock row only the order limits the issue.
            if (d.itemState != 0 || !m->currentWindow || portions < 1
                || o.count - o.issued < portions || (stock && stock->count < portions))
                return result;
            // The order and the stock change together, so the portions overview always matches the
            // issued counts.
            o.issued += portions;
            o.issuedAt = now;
            if (stock) {
                stock->count -= portions;
                result.remaining = stock->count;
            }
            result.issued = true;
            return result;
        }
    }
    // An idObj that no order has gives issued false and no remaining count; with duplicate ids the
    // first order found decides.
    return result;
}
