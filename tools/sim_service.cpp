/*
 * Turns one parsed SOAP request into an HTTP status and a SOAP body. `answer` checks the envelope
 * and the operation's namespace, then hands the request to one builder per operation. The getOrd,
 * setOrd, getMeals and getSearchList builders first run `refusal`, passing the digest texts their
 * operation signs, and only then read or change SimData. Every builder writes its reply's children
 * through a callback that `soapReply` wraps in the response element.
 */
#include "sim_service.h"

#include "client/digest.h"

#include <QDate>
#include <QDateTime>
#include <QXmlStreamWriter>

namespace {

// Operations checked against the vek namespace; every other known operation must come in the ord
// namespace.
const QStringList kVekOperations = {
    QStringLiteral("getOrd"), QStringLiteral("setOrd"), QStringLiteral("getMeals"),
    QStringLiteral("getMealsDate"), QStringLiteral("getSearchList")};
// Ord operations the terminal has stubs for but never calls live.
const QStringList kOrdUnserved = {
    QStringLiteral("getJidelnicekObjednavky"), QStringLiteral("setObjednavka"),
    QStringLiteral("getJidelnicekMinutky"), QStringLiteral("setObjednavkaMinutky")};

// Every fault answer has HTTP status 500 and a SOAP 1.1 body, whatever envelope the request used.
SimService::Answer fault(const QString &code, const QString &text)
{
    return {500, soap11Fault(code, text)};
}

// The callback writes only the response element's children; the response element is named
// `response` and is in namespace `ns`.
SimService::Answer reply(const QString &ns, const QString &response,
                         const std::function<void(QXmlStreamWriter &)> &writeReturn)
{
    return {200, soapReply(ns, response, writeReturn)};
}

// terminalId is an xsd:int on the wire and an unsigned number in the digest.
uint32_t terminalId(const SoapRequest &req)
{
    // The text is parsed as a 64-bit number and cut to 32 bits, so "-1" becomes 4294967295 and
    // text that does not parse becomes 0.
    return uint32_t(req.value(QStringLiteral("terminalId")).trimmed().toLongLong());
}

std::string utf8(const QString &s)
{
    // QString::toStdString yields UTF-8, which is the byte form the digest texts and hashes work
    // on.
    return s.toStdString();
}

// An empty value leaves the element out altogether rather than writing an empty element.
void writeTextIfAny(QXmlStreamWriter &w, const QString &name, const QString &value)
{
    if (!value.isEmpty())
        writeTextChild(w, name, value);
}

} // namespace

// The checks run in a fixed order: an unreadable request, then a SOAP 1.2 envelope
// (VersionMismatch), then any other envelope or a missing operation. A non-empty `replyNs` changes
// only the reply's namespace.
SimService::Answer SimService::answer(const SoapRequest &req, qint64 now, const QString &replyNs)
{
    if (!req.wellFormed)
        return fault(QStringLiteral("Client"), QStringLiteral("Unreadable request: ") + req.error);
    if (req.envelope == SoapRequest::Envelope::Soap12)
        return fault(QStringLiteral("VersionMismatch"),
                     QStringLiteral("This service speaks SOAP 1.1 only"));
    if (req.envelope != SoapRequest::Envelope::Soap11 || req.operation.isEmpty())
        return fault(QStringLiteral("Client"), QStringLiteral("No SOAP 1.1 request: ") + req.error);

    const SimSettings &s = m_data->settings();
    const bool vek = kVekOperations.contains(req.operation);
    const QString serviceNs = vek ? s.vekNamespace : s.ordNamespace;
    const bool known = vek || req.operation == QLatin1String("getStravnikInfo")
                       || req.operation == QLatin1String("testZarizeni")
                       || kOrdUnserved.contains(req.operation);
    // An operation sent in the other service's namespace, for example getOrd in the ord namespace,
    // gets the same fault as an unknown name.
    if (!known || req.operationNs != serviceNs)
        return fault(QStringLiteral("Client"),
                     QStringLiteral("Cannot find dispatch method for {%1}%2")
                         .arg(req.operationNs, req.operation));

    // The request was already matched against `serviceNs` above; `replyNs` only decides what
    // namespace the reply is written in.
    const QString ns = replyNs.isEmpty() ? serviceNs : replyNs;
    if (req.operation == QLatin1String("getOrd"))
        return getOrd(req, now, ns);
    if (req.operation == QLatin1String("setOrd"))
        return setOrd(req, now, ns);
    if (req.operation == QLatin1String("getMeals"))
        return getMeals(req, now, ns, false);
    if (req.operation == QLatin1String("getMealsDate"))
        return getMeals(req, now, ns, true);
    if (req.operation == QLatin1String("getSearchList"))
        return getSearchList(req, now, ns);
    if (req.operation == QLatin1String("getStravnikInfo"))
        return getStravnikInfo(req, ns);
    if (req.operation == QLatin1String("testZarizeni"))
        return reply(ns, QStringLiteral("testZarizeniResponse"),
                     [](QXmlStreamWriter &w) { w.writeCharacters(QStringLiteral("true")); });
    // Only the kOrdUnserved operations get here: they pass the dispatch check but are answered
    // with a Server fault.
    return fault(QStringLiteral("Server"),
                 QStringLiteral("Operation %1 is not offered by this server").arg(req.operation));
}

// Returns an empty string when the request is accepted, otherwise the state code to report. The
// token is checked first, then the clock, then the digest.
QString SimService::refusal(const SoapRequest &req, qint64 now, const DigestTexts &texts) const
{
    const SimSettings &s = m_data->settings();
    if (req.value(QStringLiteral("token")) != s.token)
        return kStateBadToken;
    qint64 created = 0;
    // If `created` does not parse, or lies more than maxClockSkewS from `now` in either direction,
    // the request is refused. For example, with now 1000, created 1100 and a skew of 60, the
    // difference of 100 is too large.
    if (!parseDateTime(req.value(QStringLiteral("created")), &created)
        || qAbs(now - created) > s.maxClockSkewS)
        return kStateBadTime;
    const std::string password = utf8(req.value(QStringLiteral("password")));
    const std::string salt = utf8(s.prefixSalt);
    // `password` must equal the SHA-256 hex of prefixSalt plus one of the candidate texts; the
    // first match accepts the request.
    for (const std::string &text : texts(created))
        if (sha256_hex(salt + text) == password)
            return {};
    return kStateBadDigest;
}

SimService::Answer SimService::getOrd(const SoapRequest &req, qint64 now, const QString &ns)
{
    const QString cip = req.value(QStringLiteral("cipKod"));
    const std::string token = utf8(m_data->settings().token);
    // The getOrd digest covers the chip, the terminal, the settings token and `created`, so
    // changing any of them changes the expected password.
    const QString refused = refusal(req, now, [&](qint64 created) {
        return std::vector<std::string>{
            getOrdDigestText(utf8(cip), terminalId(req), token, created)};
    });
    // On refusal the diner lookup is skipped, so the reply holds only mealSize 0, ordItemState 0
    // and the refusal state.
    const SimDiner *diner = refused.isEmpty() ? m_data->dinerByChip(cip) : nullptr;
    const QString state = !refused.isEmpty() ? refused : diner ? kStateOk : kStateUnknownChip;

    // Elements are written in this fixed sequence; the diner's elements appear only when a diner
    // was found, and account also needs a credit.
    return reply(ns, QStringLiteral("getOrdResponse"), [&](QXmlStreamWriter &w) {
        if (diner && diner->credit)
            writeDoubleChild(w, QStringLiteral("account"), *diner->credit);
        writeIntChild(w, QStringLiteral("mealSize"), diner ? diner->mealSize : 0);
        if (diner)
            writeTextChild(w, QStringLiteral("name"), diner->name);
        if (diner) {
            int priority = 0;
            // ordItem lists only what itemsToIssue returns, numbered 1, 2, 3 in that order. The
            // count is reset below because ordItemAll numbers every order of the diner again from
            // 1.
            for (const SimOrder *o : m_data->itemsToIssue(*diner)) {
                const SimMeal *m = m_data->meal(o->meal);
                w.writeStartElement(QStringLiteral("ordItem"));
                writeIntChild(w, QStringLiteral("beep"), m->beep);
                writeIntChild(w, QStringLiteral("countAll"), o->count);
                writeIntChild(w, QStringLiteral("countAvailable"), o->count - o->issued);
                writeTextIfAny(w, QStringLiteral("diets"), m->diets);
                writeIntChild(w, QStringLiteral("id"), o->idObj);
                writeTextIfAny(w, QStringLiteral("mealAttribute"), m->mealAttribute);
                writeTextChild(w, QStringLiteral("mealSymb"), m->mealSymb);
                writeTextChild(w, QStringLiteral("name"), m->name);
                writeIntChild(w, QStringLiteral("priority"), ++priority);
                writeTextChild(w, QStringLiteral("rtrSymb"), m->rtrSymb);
                w.writeEndElement();
            }
            priority = 0;
            for (const SimOrder &o : diner->orders) {
                const SimMeal *m = m_data->meal(o.meal);
                w.writeStartElement(QStringLiteral("ordItemAll"));
                // An order with count 2 and issued 2 shows available false and countAvailable 0.
                writeBoolChild(w, QStringLiteral("available"), o.issued < o.count);
                writeIntChild(w, QStringLiteral("countAll"), o.count);
                writeIntChild(w, QStringLiteral("countAvailable"), o.count - o.issued);
                writeIntChild(w, QStringLiteral("id"), o.idObj);
                writeTextChild(w, QStringLiteral("mealSymb"), m->mealSymb);
                writeTextChild(w, QStringLiteral("name"), m->name);
                writeIntChild(w, QStringLiteral("priority"), ++priority);
                // timeDisplay is written only for orders whose issuedAt is above 0.
                if (o.issuedAt > 0)
                    writeDateTimeChild(w, QStringLiteral("timeDisplay"), o.issuedAt);
                w.writeEndElement();
            }
        }
        writeIntChild(w, QStringLiteral("ordItemState"), diner ? m_data->itemState(*diner) : 0);
        writeTextChild(w, QStringLiteral("state"), state);
        if (diner)
            writeTextChild(w, QStringLiteral("surname"), diner->surname);
    });
}

SimService::Answer SimService::setOrd(const SoapRequest &req, qint64 now, const QString &ns)
{
    // An idObj that does not parse becomes 0. That same value goes into the digest text and into
    // `issue`.
    const int idObj = req.value(QStringLiteral("idObj")).trimmed().toInt();
    const std::string token = utf8(m_data->settings().token);
    const QString refused = refusal(req, now, [&](qint64 created) {
        return std::vector<std::string>{setOrdDigestText(idObj, terminalId(req), token, created)};
    });
    // On refusal `result` stays default-constructed, and the reply carries its default values.
    SimData::IssueResult result;
    if (refused.isEmpty()) {
        bool ok = false;
        // A countMeals that does not parse is passed to `issue` as 0 portions.
        const int portions = req.value(QStringLiteral("countMeals")).trimmed().toInt(&ok);
        result = m_data->issue(idObj, ok ? portions : 0, now);
    }
    return reply(ns, QStringLiteral("setOrdResponse"), [&](QXmlStreamWriter &w) {
        // coutMeals is written only when `issue` gave a remaining count.
        if (result.remaining)
            writeIntChild(w, QStringLiteral("coutMeals"), *result.remaining);
        writeBoolChild(w, QStringLiteral("result"), result.issued);
    });
}

SimService::Answer SimService::getMeals(const SoapRequest &req, qint64 now, const QString &ns,
                                        bool dated)
{
    qint64 date = 0;
    // When the date is missing or does not parse, `date` stays 0 for the digest and the asked day
    // falls back to today.
    const bool haveDate = dated && parseDateTime(req.value(QStringLiteral("date")), &date);
    const std::string token = utf8(m_data->settings().token);
    const QString refused = refusal(req, now, [&](qint64 created) {
        return std::vector<std::string>{
            dated ? getMealsDateDigestText(terminalId(req), date, token, created)
                  : getMealsDigestText(terminalId(req), token, created)};
    });

    // `rows` points either at this empty list or at SimData's lists; the callback reads it before
    // the function returns.
    const QList<SimPortion> none;
    const QList<SimPortion> *rows = &none;
    if (refused.isEmpty()) {
        // The day is taken from the local clock, not from `now`. An asked date that is neither
        // today nor tomorrow gives no rows but still state OK; an undated getMeals always gives
        // today's rows.
        const QDate today = QDate::currentDate();
        const QDate asked = haveDate ? QDateTime::fromSecsSinceEpoch(date).date() : today;
        if (!dated || asked == today)
            rows = &m_data->portionsToday();
        else if (asked == today.addDays(1))
            rows = &m_data->portionsTomorrow();
    }
    return reply(ns, dated ? QStringLiteral("getMealsDateResponse")
                           : QStringLiteral("getMealsResponse"),
                 [&](QXmlStreamWriter &w) {
                     writeDateTimeChild(w, QStringLiteral("dateCreate"), now);
                     for (const SimPortion &p : *rows) {
                         w.writeStartElement(QStringLiteral("vekMeals"));
                         writeIntChild(w, QStringLiteral("count"), p.count);
                         writeIntChild(w, QStringLiteral("mealSize"), p.mealSize);
                         writeTextIfAny(w, QStringLiteral("mealSymb"), p.mealSymb);
                         writeTextIfAny(w, QStringLiteral("name"), p.name);
                         writeIntChild(w, QStringLiteral("position"), p.position);
                         writeTextIfAny(w, QStringLiteral("rtrSymb"), p.rtrSymb);
                         w.writeEndElement();
                     }
                     writeTextChild(w, QStringLiteral("state"),
                                    refused.isEmpty() ? kStateOk : refused);
                 });
}

SimService::Answer SimService::getSearchList(const SoapRequest &req, qint64 now, const QString &ns)
{
    const QString field = req.value(QStringLiteral("field"));
    const QString value = req.value(QStringLiteral("value"));
    const std::string token = utf8(m_data->settings().token);
    // The search digest begins with whatever diner token the terminal last
    // got, or with nothing: any token this server hands out is accepted.
    const QString refused = refusal(req, now, [&](qint64 created) {
        // The candidates are one text with an empty diner token, then one text per diner, so a
        // check hashes one more text than there are diners.
        std::vector<std::string> texts{getSearchListDigestText(
            "", utf8(field), utf8(value), terminalId(req), token, created)};
        for (const SimDiner &d : m_data->diners())
            texts.push_back(getSearchListDigestText(utf8(m_data->dinerToken(d)), utf8(field),
                                                    utf8(value), terminalId(req), token,
                                                    created));
        return texts;
    });
    // On refusal the list is empty and no state element is written, so a refusal looks the same as
    // a search that found nothing.
    const QList<const SimDiner *> found =
        refused.isEmpty() ? m_data->search(field, value) : QList<const SimDiner *>();
    return reply(ns, QStringLiteral("getSearchListResponse"), [&](QXmlStreamWriter &w) {
        for (const SimDiner *d : found) {
            w.writeStartElement(QStringLiteral("searchList"));
            writeTextIfAny(w, QStringLiteral("category"), d->category);
            writeTextChild(w, QStringLiteral("code"), d->chip);
            writeTextIfAny(w, QStringLiteral("group"), d->group);
            writeTextIfAny(w, QStringLiteral("mclass"), d->mclass);
            writeTextChild(w, QStringLiteral("name"), d->name);
            writeTextIfAny(w, QStringLiteral("organization"), d->organization);
            writeTextChild(w, QStringLiteral("surname"), d->surname);
            w.writeEndElement();
        }
    });
}

// Unlike the other operations, this one runs no refusal check. An unknown chip yields only
// objPravidlo 0 and velikostPorce 0.
SimService::Answer SimService::getStravnikInfo(const SoapRequest &req, const QString &ns)
{
    const SimDiner *diner = m_data->dinerByChip(req.value(QStringLiteral("cip")));
    return reply(ns, QStringLiteral("getStravnikInfoResponse"), [&](QXmlStreamWriter &w) {
        if (diner) {
            writeTextChild(w, QStringLiteral("jmeno"), diner->name);
            if (diner->credit)
                writeDoubleChild(w, QStringLiteral("kredit"), *diner->credit);
        }
        writeIntChild(w, QStringLiteral("objPravidlo"), 0);
        if (diner) {
            writeTextChild(w, QStringLiteral("prijmeni"), diner->surname);
            // This token is one of the diner tokens that getSearchList accepts as the start of its
            // digest text.
            writeTextChild(w, QStringLiteral("token"), m_data->dinerToken(*diner));
        }
        writeIntChild(w, QStringLiteral("velikostPorce"), diner ? diner->mealSize : 0);
        if (diner) {
            // Every found diner gets the same vydejny list taken from SimData; nothing in it
            // depends on the diner.
            for (const SimVydejna &v : m_data->vydejny()) {
                w.writeStartElement(QStringLiteral("vydejny"));
                writeIntChild(w, QStringLiteral("id"), v.id);
                writeTextIfAny(w, QStringLiteral("nazev"), v.nazev);
                writeIntChild(w, QStringLiteral("poradi"), v.poradi);
                w.writeEndElement();
            }
        }
    });
}
