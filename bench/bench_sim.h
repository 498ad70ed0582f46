#pragma once
// The canteen simulator's service settings that the benches run with, and the
// secrets file of a terminal that talks to it.
#include "client/client_settings.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace bench {

inline const QString Token = QStringLiteral("5000600070008000");
inline const QString PrefixSalt = QStringLiteral("BenchPrefix");
inline const QString SuffixSalt = QStringLiteral("BenchSuffix");
inline const QString VekNs = QStringLiteral("http://vek.canteen-sim.invalid/");
inline const QString OrdNs = QStringLiteral("http://ord.canteen-sim.invalid/");

// The "settings" object of the simulator's data.
inline QJsonObject simSettings()
{
    return QJsonObject{{"token", Token},   {"prefixSalt", PrefixSalt}, {"suffixSalt", SuffixSalt},
                       {"vekNamespace", VekNs}, {"ordNamespace", OrdNs}, {"maxClockSkewS", 300}};
}

// One diner of the bench data: portion size 3 and one ordered item of the
// one meal.
inline QJsonObject diner(const QString &chip, const QString &name, int idObj, int count)
{
    return QJsonObject{{"chip", chip},      {"surname", "Novák"}, {"name", name},
                       {"mealSize", 3},     {"credit", 250.5},
                       {"orders", QJsonArray{QJsonObject{{"idObj", idObj}, {"meal", "O1"}, {"count", count}}}}};
}

// The simulator's data for these diners: one meal, and stock that no bench
// run uses up.
inline QJsonObject simData(const QJsonArray &diners)
{
    return QJsonObject{
        {"settings", simSettings()},
        {"meals", QJsonArray{QJsonObject{{"mealSymb", "O1"}, {"rtrSymb", "1"}, {"name", "Svíčková"},
                                         {"position", 1}}}},
        {"diners", diners},
        {"portions", QJsonObject{{"today", QJsonArray{QJsonObject{{"position", 1}, {"mealSize", 3},
                                                                  {"count", 1000000}, {"name", "Svíčková"}}}}}},
    };
}

// "iMealtor-secrets.ini" for a terminal of the bench.
inline QByteArray secretsFile()
{
    return ("[Service]\nRequestToken=" + Token + "\nPrefixSalt=" + PrefixSalt + "\nSuffixSalt=" + SuffixSalt
            + "\nVekNamespace=" + VekNs + "\nOrdNamespace=" + OrdNs + "\n")
        .toUtf8();
}

// The service client's settings that the secrets file above gives a
// terminal, for a bench that calls the simulator itself.
inline client::ClientSettings clientSettings()
{
    client::ClientSettings s;
    s.token = Token.toStdString();
    s.prefixSalt = PrefixSalt.toStdString();
    s.suffixSalt = SuffixSalt.toStdString();
    s.vekNamespace = VekNs.toStdString();
    s.ordNamespace = OrdNs.toStdString();
    s.vekHost = "127.0.0.1";
    s.ordHost = "127.0.0.1";
    return s;
}

} // namespace bench
