// canteen-sim DATAFILE PORT [--log FILE]
// A stand-in for the canteen ordering server on 127.0.0.1: serves the Vek and
// Ord services from the data file, prints the port it listens on as its first
// line (PORT 0 picks a free one) and serves until it is killed.
//
// The data file (tools/demo-data.json is an example):
//   settings  token, prefixSalt, suffixSalt, vekNamespace, ordNamespace,
//             maxClockSkewS (accepted distance of a request time from now)
//   vydejny   serving points of the diner information: id, nazev, poradi
//   meals     mealSymb, rtrSymb, name, diets, mealAttribute, position, beep,
//             window ("other": a meal of another serving window, which shows
//             only in the day list)
//   diners    chip, pin, surname, name, credit, mealSize, class, category,
//             group, organization, token, itemState (2, 3 or 4: the order
//             belongs to another window or canteen), orders: idObj, meal
//             (a mealSymb), count, issued, issuedAt ("hh:mm:ss" today)
//   portions  today and tomorrow: position, mealSize, count, name, mealSymb,
//             rtrSymb; today's counts are the stock each issue takes from
//   fault     a fault in force from the start (below)
//
// Besides the services it answers:
//   POST /control   {"fault": {...} | null, "clearRequests": true}
//   GET  /requests  every SOAP request received so far, as a JSON array
// A fault is {"mode": M, "count": N, ...} with M one of refuse, hang, delay
// (delayMs), soap11Fault, soap12Fault (faultString), httpError (status),
// truncated, malformed, foreignNamespace, trickle (the whole reply one byte
// every intervalMs, 500 when left out), hugeReply (the first name of the
// reply followed by "x" until the body is sizeBytes long, 100 MiB when left
// out; sent as fast as the client reads it, never held whole), referenceCut
// (a getOrd reply whose return refers by href to the order record after the
// response element, its lists last, cut just after the first child of the
// record's last entry of list: "ordItemAll" when left out, or "ordItem";
// other replies go out unchanged), accountCut (a getOrd reply whose account
// refers by href to a value after the response element, the body ending right
// after that value's start tag; other replies go out unchanged); it acts on
// the next N requests, or until cleared when
// count is left out. "refuse" with a count resets the
// connection of each of the next N requests once the request is in; without
// a count it closes the listening socket, so that connects are refused, for
// durationMs when given, else for good (no control request gets through).
#include "sim_data.h"
#include "sim_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString logPath;
    if (const qsizetype at = args.indexOf(QStringLiteral("--log")); at >= 0) {
        if (at + 1 >= args.size()) {
            std::fprintf(stderr, "canteen-sim: --log needs a file\n");
            return 2;
        }
        logPath = args.at(at + 1);
        args.remove(at, 2);
    }
    bool portOk = false;
    const uint port = args.size() == 2 ? args.at(1).toUInt(&portOk) : 0;
    if (args.size() != 2 || !portOk || port > 65535) {
        std::fprintf(stderr, "usage: canteen-sim DATAFILE PORT [--log FILE]\n");
        return 2;
    }

    QFile file(args.at(0));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "canteen-sim: cannot read %s\n", qPrintable(args.at(0)));
        return 1;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        std::fprintf(stderr, "canteen-sim: %s: %s\n", qPrintable(args.at(0)),
                     qPrintable(parseError.errorString()));
        return 1;
    }
    SimData data;
    QString error;
    if (!data.load(doc.object(), &error)) {
        std::fprintf(stderr, "canteen-sim: %s: %s\n", qPrintable(args.at(0)), qPrintable(error));
        return 1;
    }

    SimServer server(data, logPath);
    if (!server.listen(quint16(port), &error)) {
        std::fprintf(stderr, "canteen-sim: cannot listen on 127.0.0.1:%u: %s\n", port,
                     qPrintable(error));
        return 1;
    }
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    server.applyInitialFault();
    return app.exec();
}
