#pragma once
// The two services of the simulated canteen server: checks a request the
// way the real server does (token, request time, digest) and answers it
// from the simulated canteen.
#include "sim_data.h"
#include "sim_soap.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <vector>

// State texts the server answers with.
inline const QString kStateOk = QStringLiteral("OK");
inline const QString kStateUnknownChip = QStringLiteral("Neznamý čip");
inline const QString kStateBadToken = QStringLiteral("Neplatný token");
inline const QString kStateBadTime = QStringLiteral("Neplatný čas požadavku");
inline const QString kStateBadDigest = QStringLiteral("Neplatný otisk požadavku");

class SimService
{
public:
    explicit SimService(SimData *data) : m_data(data) {}

    struct Answer {
        int status = 200;
        QByteArray body;
    };
    // Serves one request at the moment `now` (UTC seconds). A non-empty
    // replyNs writes the response element in that namespace instead of the
    // service's own.
    Answer answer(const SoapRequest &req, qint64 now, const QString &replyNs = {});

private:
    using DigestTexts = std::function<std::vector<std::string>(qint64 created)>;
    // Empty when the request is genuine, otherwise the state text that
    // refuses it.
    QString refusal(const SoapRequest &req, qint64 now, const DigestTexts &texts) const;

    Answer getOrd(const SoapRequest &req, qint64 now, const QString &ns);
    Answer setOrd(const SoapRequest &req, qint64 now, const QString &ns);
    Answer getMeals(const SoapRequest &req, qint64 now, const QString &ns, bool dated);
    Answer getSearchList(const SoapRequest &req, qint64 now, const QString &ns);
    Answer getStravnikInfo(const SoapRequest &req, const QString &ns);

    SimData *m_data;
};
