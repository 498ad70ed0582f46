// The voucher's bytes: the Czech-letter recoding, the ESC/POS stream of a
// plain issue read back through an ISO 8859-2 decoder, and server texts that
// hold printer commands.
#include "escpos_text.h"

#include "imealtor_print.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>

#include <gtest/gtest.h>

using imealtor_print::PrekodujCZPrint;

namespace {

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(IMEALTOR_TEST_DATA "/fixtures/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString CzechLetters = QStringLiteral("ĚěŠšČčŘřŽžÝýÁáÍíÉéŤťÚúŮůÓóĎďŇňÜüÖö");

TEST(PrekodujCZPrint, CzechLettersBecomeOneByteAndEverythingElseStays)
{
    const struct {
        const char *what;
        QByteArray utf8;
        const char *hex;
    } cases[] = {
        {"the 34 letters of the table", CzechLetters.toUtf8(),
         "ccec a9b9 c8e8 d8f8 aebe ddfd c1e1 cded c9e9 abbb dafa d9f9 d3f3 cfef d2f2 dcfc d6f6"},
        {"plain ASCII", "Velikost: 3", "56656c696b6f73743a2033"},
        {"copyright sign, not in the table", "\xC2\xA9", "c2a9"},
        {"other letters and signs keep their UTF-8 bytes", "ä\xC3\x9F€", "c3a4 c39f e282ac"},
        {"lead byte in the last position", "ab\xC4", "6162 c4"},
        {"lead byte before a letter: only the letter is recoded", "\xC4\xC4\x8C", "c4 c8"},
        {"trail byte alone", "\x9A", "9a"},
        {"empty text", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrekodujCZPrint(c.utf8).toHex(), QByteArray(c.hex).replace(' ', ""));
    }
    // The table agrees with the printer's code table as ICU knows it.
    QStringEncoder latin2("ISO-8859-2");
    ASSERT_TRUE(latin2.isValid());
    EXPECT_EQ(PrekodujCZPrint(CzechLetters).toHex(), QByteArray(latin2.encode(CzechLetters)).toHex());
}

imealtor_print::VoucherTexts plainIssue(const QString &date)
{
    // A 30-letter name: recoded first, it fills the 24 columns with letters.
    return {date,
            QStringLiteral("Řehořová-Šťastná Žofie Ďáblová"),
            QStringLiteral("Svíčková na smetaně"),
            QStringLiteral("1"),
            QStringLiteral("VELKÁ"),
            QStringLiteral("11:30:05"),
            QDate(2026, 12, 14)};
}

TEST(PlainVoucher, BytesMatchTheFixture)
{
    const auto vouchers =
        imealtor_print::escPosVouchers(plainIssue(QStringLiteral("pondělí 14.12")), nullptr, 3);
    ASSERT_EQ(vouchers.size(), 1u);
    const QString expected = QString::fromUtf8(fixture("plain_voucher.txt")).chopped(1);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(vouchertest::escPosText(vouchers[0]).toStdString(), expected.toStdString());
    // Only the Czech letters are recoded: the clock text and the date digits
    // go as they are, the print time's label with its "Č" as C8.
    EXPECT_TRUE(vouchers[0].contains(QByteArray("\x1D\x21\x10\xC8" "as tisku:   11:30:05\r\n")));
}

// Only a day name beginning with a-z gets a capital: "úterý" and "čtvrtek"
// stay as they are.
TEST(PlainVoucher, DayNameCapitalOnlyForAsciiLetters)
{
    const struct {
        const char *date;
        const char *printed;
    } cases[] = {
        {"pondělí 14.12", "Pondělí 14.12"},
        {"úterý 15.12", "úterý 15.12"},
        {"čtvrtek 17.12", "čtvrtek 17.12"},
        {"sobota 19.12", "Sobota 19.12"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        const auto texts = plainIssue(QString::fromUtf8(c.date));
        const auto vouchers = imealtor_print::escPosVouchers(texts, nullptr, 0);
        ASSERT_EQ(vouchers.size(), 1u);
        EXPECT_EQ(vouchertest::printedLines(vouchers[0]).value(0),
                  QStringLiteral("Stravenka na den: ") + QString::fromUtf8(c.printed));
        EXPECT_EQ(imealtor_print::canvasVoucher(texts).at(1).text, QString::fromUtf8(c.printed) + QLatin1Char('.'));
    }
}

// Server texts with control characters in every place a voucher shows one:
// the bytes are those of the same voucher with the cleaned texts, so no
// command the text brought reaches the printer and the fixed commands stay.
TEST(HostileVoucherTexts, ControlCharactersPrintAsBlanksAndQuestionMarks)
{
    const struct {
        const char *what;
        QString hostile;
        QString cleaned;
    } cases[] = {
        {"cut, cut, cash drawer, start of heading",
         QStringLiteral("Nov\x1Bi\x1DV\x1Bp\x01 Jan"), QStringLiteral("Nov?i?V?p? Jan")},
        {"line breaks and a tab", QStringLiteral("Novák\nJan\r\nX\tY"), QStringLiteral("Novák Jan  X Y")},
        {"C1 controls and DEL", QStringLiteral("Svíčková\u0085\u009B1m\u007F"), QStringLiteral("Svíčková??1m?")},
        {"NUL and a line separator", QString(QStringLiteral("a\u2028b")).append(QChar(0)).append(u'c'),
         QStringLiteral("a?b?c")},
        {"printer initialisation and code table",
         QStringLiteral("\x1B@ \x1Bt\x02 \x1D!\x11 Řízek"), QStringLiteral("?@ ?t? ?!? Řízek")},
    };
    const auto texts = [](const QString &text) {
        return imealtor_print::VoucherTexts{QStringLiteral("pondělí 14.12"), text, text, text, text,
                                            QStringLiteral("11:30:05"), QDate(2026, 12, 14)};
    };
    const auto bulk = [](const QString &text) {
        imealtor_print::BulkMeals meals;
        meals.rows = {text, QStringLiteral("Řízek-1x")};
        meals.portions[1] = 2;
        meals.mealNames[1] = text.toUtf8();
        return meals;
    };
    static const QRegularExpression strayByte(QStringLiteral("\\{[0-9A-F]{2}\\}"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const imealtor_print::BulkMeals hostileBulk = bulk(c.hostile);
        const imealtor_print::BulkMeals cleanedBulk = bulk(c.cleaned);
        std::vector<QByteArray> printed = imealtor_print::escPosVouchers(texts(c.hostile), nullptr, 0);
        std::vector<QByteArray> expected = imealtor_print::escPosVouchers(texts(c.cleaned), nullptr, 0);
        for (qint32 hromadnyTisk : {1, 2, 3}) {
            for (const QByteArray &v : imealtor_print::escPosVouchers(texts(c.hostile), &hostileBulk, hromadnyTisk))
                printed.push_back(v);
            for (const QByteArray &v : imealtor_print::escPosVouchers(texts(c.cleaned), &cleanedBulk, hromadnyTisk))
                expected.push_back(v);
        }
        ASSERT_EQ(printed.size(), 6u);
        for (size_t i = 0; i < printed.size(); ++i) {
            EXPECT_EQ(printed[i].toHex(' ').toStdString(), expected[i].toHex(' ').toStdString()) << "voucher " << i;
            // Below 0x20 only the voucher's own commands; the maker's mark
            // is the one byte of the C1 range.
            const QString text = vouchertest::escPosText(printed[i]);
            QStringList stray;
            for (const QRegularExpressionMatch &m : strayByte.globalMatch(text))
                stray << m.captured();
            EXPECT_EQ(stray.join(QLatin1Char(' ')).toStdString(), "{88}") << text.toStdString();
        }
        // The meal line of the plain voucher, on one line.
        const QStringList lines = vouchertest::printedLines(printed[0]);
        EXPECT_TRUE(lines.contains(c.cleaned + QStringLiteral("  >") + c.cleaned + QLatin1Char('<')))
            << lines.join(QLatin1Char('|')).toStdString();

        // The printer canvas draws the same cleaned texts.
        const auto drawn = imealtor_print::canvasVoucher(texts(c.hostile));
        const auto cleanDrawn = imealtor_print::canvasVoucher(texts(c.cleaned));
        ASSERT_EQ(drawn.size(), cleanDrawn.size());
        for (size_t i = 0; i < drawn.size(); ++i)
            EXPECT_EQ(drawn[i].text, cleanDrawn[i].text);
        EXPECT_EQ(drawn.at(3).text, c.cleaned);
    }
}

} // namespace
