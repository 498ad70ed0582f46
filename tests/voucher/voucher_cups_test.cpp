// Vouchers through a real printing system: whole issues against the
// simulated canteen server, printed through a CUPS scheduler that the test
// runs itself, read back where the printer would receive them.
#include "cups_scheduler.h"
#include "escpos_text.h"

#include "issuing/issuing_fixture.h"

#include "imealtor_print.h"

#include <QTemporaryFile>

using namespace imealtor_unit;

namespace {

// Runs the print queue's client for real and records everything else.
class QueueClientRunner : public platform::RecordingCommandRunner {
public:
    platform::CommandResult run(const QString &program, const QStringList &args, int timeoutMs) override
    {
        if (program == QLatin1String("lp")) {
            lpCalls << args;
            return platform::CommandRunner::run(program, args, timeoutMs);
        }
        return RecordingCommandRunner::run(program, args, timeoutMs);
    }
    QList<QStringList> lpCalls;
};

// The text of a PDF document as poppler's pdftotext reads it; empty when it
// reads none.
QString pdfText(const QString &pdftotext, const QByteArray &pdf)
{
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return {};
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), file.fileName(), QStringLiteral("-")});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class VoucherCupsTest : public IssuingTest {
protected:
    static void SetUpTestSuite()
    {
        if (!vouchertest::missingCupsPrograms().isEmpty())
            return;
        scheduler = new vouchertest::CupsScheduler;
        started = scheduler->start();
    }
    static void TearDownTestSuite()
    {
        delete scheduler;
        scheduler = nullptr;
    }

    void SetUp() override
    {
        const QStringList missing = vouchertest::missingCupsPrograms();
        if (!missing.isEmpty())
            GTEST_SKIP() << "CUPS is not installed (missing " << missing.join(QStringLiteral(", ")).toStdString()
                         << "); scripts/install-deps installs it";
        ASSERT_TRUE(started) << scheduler->error().toStdString();
        IssuingTest::SetUp();
        platform::CommandRunner::setInstance(&runner);
    }
    void TearDown() override
    {
        for (const QString &queue : queues)
            EXPECT_TRUE(scheduler->removeQueue(queue)) << scheduler->error().toStdString();
        IssuingTest::TearDown();
    }

    void addQueue(const QString &name, bool makeDefault)
    {
        ASSERT_TRUE(scheduler->addRawQueue(name, printer.deviceUri(), makeDefault))
            << scheduler->error().toStdString();
        queues << name;
    }

    // The voucher texts as the screen shows them after the transaction.
    imealtor_print::VoucherTexts screenTexts() const
    {
        return {form->DateLabel->text(),     form->NameLabel->text(), form->LabelMealName->text(),
                form->MealLabel->text(),     form->MealSizeLabel->text(), form->TimeLabel->text(),
                platform::Clock::now().date()};
    }

    static inline vouchertest::CupsScheduler *scheduler = nullptr;
    static inline bool started = false;
    vouchertest::RawPrinterListener printer;
    QueueClientRunner runner;
    QStringList queues;
};

// Three portions of one meal, one voucher each, through the queue; the bytes
// reach the printer as the terminal wrote them.
TEST_F(VoucherCupsTest, PrintQueueDeliversEveryVoucherUnchanged)
{
    addQueue(QStringLiteral("EPSON_TM-T20III"), false);
    startTerminal("USBPrinter=3\nHromadnyVydej=1\nHromadnyTisk=3\n");

    readChip("1000000013");

    ASSERT_EQ(runner.lpCalls.size(), 3);
    ASSERT_TRUE(printer.waitForJobs(3)) << scheduler->errorLog().toStdString();
    imealtor_print::BulkMeals meals;
    meals.portions[1] = 3;
    meals.mealNames[1] = QByteArrayLiteral("Svíčková");
    const auto expected = imealtor_print::escPosVouchers(screenTexts(), &meals, 3);
    ASSERT_EQ(printer.jobs().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(printer.jobs()[i].toHex(' ').toStdString(), expected[i].toHex(' ').toStdString());
        const QStringList lines = vouchertest::printedLines(printer.jobs()[i]);
        EXPECT_TRUE(lines.contains(QStringLiteral("Procházka Tomáš")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Svíčková")));
    }
    EXPECT_FALSE(QFile::exists(appDir() + QStringLiteral("print.txt")));
}

// The printer canvas: the voucher is a document on the default printer with
// its eight lines in order.
TEST_F(VoucherCupsTest, CanvasVoucherGoesToTheDefaultPrinter)
{
    addQueue(QStringLiteral("Kancelar"), true);
    startTerminal("USBPrinter=1\n");

    readChip("1000000001");

    EXPECT_EQ(form->NameLabel->text(), QStringLiteral("Novák Jan"));
    ASSERT_TRUE(printer.waitForJobs(1)) << scheduler->errorLog().toStdString();
    ASSERT_EQ(printer.jobs().size(), 1u);
    const QByteArray document = printer.jobs()[0];
    EXPECT_TRUE(document.startsWith("%PDF")) << document.left(40).toStdString();

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is missing: the document's text is not read";
    const QString text = pdfText(pdftotext, document);
    ASSERT_FALSE(text.trimmed().isEmpty()) << "pdftotext read no text from the document";
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.simplified().isEmpty())
            lines << line.simplified();
    const QString rule(24, QLatin1Char('-'));
    EXPECT_EQ(lines, QStringList({QStringLiteral("Stravenka na den:"), QStringLiteral("Pondělí 04.03."), rule,
                                  QStringLiteral("Novák Jan"), QStringLiteral("Svíčková >1<"),
                                  QStringLiteral("Velikost: VELKÁ"), rule,
                                  QStringLiteral("Čas tisku: ") + form->TimeLabel->text()}));
}

// No printer: the issue stands and the screen says the voucher failed.
TEST_F(VoucherCupsTest, NoPrinterShowsThePrintErrorAndTheIssueStands)
{
    startTerminal("USBPrinter=1\n");

    // Marek Josef's meal 2: a symbol the idle screen never shows.
    readChip("1000000007");

    EXPECT_EQ(form->NameLabel->text(), QStringLiteral("USB print ERROR"));
    EXPECT_EQ(form->MealLabel->text(), QStringLiteral("2"));
    EXPECT_EQ(serverCalls(), QStringList({QStringLiteral("getOrd"), QStringLiteral("setOrd(50070)")}));
    // The voice of the issue still follows the failed voucher.
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_FALSE(runner.calls[0].waited) << "the voice message is played";
}

} // namespace
