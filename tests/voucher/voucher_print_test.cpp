// PrintStravenka on the issuing screen: which vouchers a plain and a bulk
// issue print in each mode, how they leave the terminal, and what a failed
// voucher leaves behind. The print commands are recorded, each with the
// bytes of "print.txt" at the moment it was sent.
#include "escpos_text.h"

#include "issuing/issuing_fixture.h"

#include "hromadny_vydej_unit.h"
#include "imealtor_print.h"
#include "client/soap_unit.h"
#include "platform/regularfile.h"

#include "support/ptypair.h"
#include "support/standinplayer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>

using namespace imealtor_unit;

namespace {

// Records every command with the print file it was given.
class PrintRecorder : public platform::RecordingCommandRunner {
public:
    platform::CommandResult run(const QString &program, const QStringList &args, int timeoutMs) override
    {
        // What a tty or FIFO there would take is not read here.
        QFile file;
        sent.push_back(platform::openRegularFile(args.value(program == QLatin1String("lp") ? 2 : 0), file,
                                                 platform::Links::Follow)
                           ? file.readAll()
                           : QByteArray());
        const platform::CommandResult answer = answers.empty() ? result : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        RecordingCommandRunner::run(program, args, timeoutMs);
        return answer;
    }
    std::vector<QByteArray> sent;
    // Answers of the next runs, then `result`.
    std::vector<platform::CommandResult> answers;
};

// The voucher's own lines: those between the header's rule and the
// footer's rule.
QStringList body(const QByteArray &voucher)
{
    const QStringList lines = vouchertest::printedLines(voucher);
    qsizetype footer = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QStringLiteral("Čas tisku:")))
            footer = i - 1;
    return lines.mid(2, footer - 2);
}

class VoucherPrintTest : public TerminalTest {
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        soap_unit::resetForTest();
        platform::CommandRunner::setInstance(&printer);
        qputenv("IMEALTOR_PRINTER_DEVICE", QByteArrayLiteral("/dev/usb/lp7"));
        create();
        overlay = std::make_unique<TFormHromadnyVydej>();

        // The screen after a bulk issue of three Svíčková and two Řízek to
        // a diner with nothing issued before.
        const char *symbols[] = {"1", "2"};
        const char *names[] = {"Svíčková", "Řízek"};
        const int counts[] = {3, 2};
        for (int k = 1; k <= 2; ++k) {
            soap_unit::countAvailable[k] = counts[k - 1];
            soap_unit::rtrSymb[k] = symbols[k - 1];
            soap_unit::MealName[k] = names[k - 1];
            HromadnyPocet[k] = quint16(counts[k - 1]);
        }
        form->NameLabel->setText(QStringLiteral("Novák Jan"));
        form->MealLabel->setText(QStringLiteral("2"));
        form->LabelMealName->setText(QStringLiteral("Řízek"));
        form->MealSizeLabel->setText(QStringLiteral("VELKÁ"));
        form->TimeLabel->setText(QStringLiteral("11:30:05"));
        form->DateLabel->setText(QStringLiteral("pondělí 04.03"));
        overlay->show();
    }
    void TearDown() override
    {
        overlay.reset();
        qunsetenv("IMEALTOR_PRINTER_DEVICE");
        soap_unit::resetForTest();
        TerminalTest::TearDown();
    }

    QString printFile() const { return appDir() + QStringLiteral("print.txt"); }

    PrintRecorder printer;
    std::unique_ptr<TFormHromadnyVydej> overlay;
};

QStringList bulkBody(const char *row, const char *name = "Novák Jan")
{
    return {QString::fromUtf8(name), QString(), QString::fromUtf8(row), QString(), QStringLiteral("Velikost: VELKÁ")};
}

TEST_F(VoucherPrintTest, EachModePrintsItsVouchers)
{
    const QStringList svickova = bulkBody("Svíčková-3x");
    const QStringList rizek = bulkBody("Řízek-2x");
    const QStringList portion1 = bulkBody("Svíčková");
    const QStringList portion2 = bulkBody("Řízek");
    const QStringList cp{QStringLiteral("cp"), QStringLiteral("/dev/usb/lp7")};
    const QStringList lp{QStringLiteral("lp"), QStringLiteral("EPSON_TM-T20III")};
    const struct {
        const char *what;
        quint8 usbPrinter;
        bool bulk;
        qint32 hromadnyTisk;
        QString queue;
        QStringList command; // program and where the file goes
        std::vector<QStringList> vouchers;
        bool overlayShown = true;
    } cases[] = {
        {"plain issue to the printer device", 2, false, 3, {}, cp,
         {{QStringLiteral("Novák Jan"), QString(), QStringLiteral("Řízek  >2<"), QString(),
           QStringLiteral("Velikost: VELKÁ")}}},
        {"bulk mode 0: header and footer only", 2, true, 0, {}, cp, {{}}},
        {"bulk mode 1: one voucher with every row", 3, true, 1, {}, lp,
         {{QStringLiteral("     Hromadný výdej     "), QStringLiteral("========================"),
           QStringLiteral("Novák Jan"), QString(), QStringLiteral("Svíčková-3x"), QString(),
           QStringLiteral("Řízek-2x"), QString(), QStringLiteral("Velikost: VELKÁ")}}},
        {"bulk mode 2: one voucher per row", 2, true, 2, {}, cp, {svickova, rizek}},
        {"bulk mode 2 without a row still prints one", 2, true, 2, {}, cp, {bulkBody("")}, false},
        {"bulk mode 3: one voucher per portion", 3, true, 3, {}, lp,
         {portion1, portion1, portion1, portion2, portion2}},
        {"another print queue", 3, false, 0, QStringLiteral("Okno_2"),
         {QStringLiteral("lp"), QStringLiteral("Okno_2")}, {bulkBody("Řízek  >2<")}},
        {"unknown bulk mode: header and footer only", 2, true, 7, {}, cp, {{}}},
        {"USBPrinter 4 prints nothing", 4, true, 2, {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        USBPrinter = c.usbPrinter;
        HromadnyTisk = c.hromadnyTisk;
        PrintQueue = c.queue.isEmpty() ? QStringLiteral("EPSON_TM-T20III") : c.queue;
        overlay->setVisible(c.overlayShown);
        printer.calls.clear();
        printer.sent.clear();
        const qsizetype logged = logMessages().size();

        EXPECT_NO_THROW(form->PrintStravenka(c.bulk));

        std::vector<QStringList> printed;
        for (const QByteArray &v : printer.sent)
            printed.push_back(body(v));
        EXPECT_EQ(printed, c.vouchers);
        for (const auto &call : printer.calls) {
            EXPECT_TRUE(call.waited);
            EXPECT_EQ(call.timeoutMs, imealtor_print::SendTimeoutMs);
            if (c.command.value(0) == QLatin1String("cp"))
                EXPECT_EQ(call.args, QStringList({printFile(), c.command[1]}));
            else
                EXPECT_EQ(call.args, QStringList({QStringLiteral("-d"), c.command[1], printFile()}));
            EXPECT_EQ(call.program, c.command.value(0));
        }
        EXPECT_FALSE(QFile::exists(printFile())) << "print.txt is deleted after each voucher";
        EXPECT_EQ(logMessages().mid(logged), QStringList());
    }
}

// A bulk issue against a server whose stock runs out before the diner's
// portions do: only what the server confirmed is printed, and nothing when
// it confirmed no portion at all.
struct BulkVoucherCase {
    const char *test;
    QByteArray chip;
    qint32 hromadnyTisk;
    std::vector<QStringList> vouchers;
};

void PrintTo(const BulkVoucherCase &c, std::ostream *os)
{
    *os << c.test;
}

class BulkVoucherTest : public IssuingTest, public ::testing::WithParamInterface<BulkVoucherCase> {
protected:
    void SetUp() override
    {
        IssuingTest::SetUp();
        platform::CommandRunner::setInstance(&printer);
        qputenv("IMEALTOR_PRINTER_DEVICE", QByteArrayLiteral("/dev/usb/lp7"));
    }
    void TearDown() override
    {
        qunsetenv("IMEALTOR_PRINTER_DEVICE");
        IssuingTest::TearDown();
    }

    PrintRecorder printer;
};

TEST_P(BulkVoucherTest, OnlyConfirmedPortionsArePrinted)
{
    const BulkVoucherCase &c = GetParam();
    startTerminal("HromadnyVydej=1\nUSBPrinter=2\nHromadnyTisk=" + QByteArray::number(c.hromadnyTisk) + "\n");
    readChip(c.chip);

    std::vector<QStringList> printed;
    for (const QByteArray &v : printer.sent)
        printed.push_back(body(v));
    EXPECT_EQ(printed, c.vouchers);
}

const std::vector<BulkVoucherCase> bulkVoucherCases{
    // Stock for one of three portions of one meal.
    {"OneOfThreePortionsOnePerPortion", "1000000025", 3, {bulkBody("Knedlíky", "Jelínek Ota")}},
    {"OneOfThreePortionsOnePerRow", "1000000025", 2, {bulkBody("Knedlíky-1x", "Jelínek Ota")}},
    {"NoPortionOfOneMeal", "1000000026", 3, {}},
    {"NoPortionOfOneMealHeaderOnly", "1000000026", 0, {}},
    // Two Svíčková, no Buchty, one of three Knedlíky.
    {"SeveralMealsOnePerPortion", "1000000027", 3,
     {bulkBody("Svíčková", "Sýkora Jan"), bulkBody("Svíčková", "Sýkora Jan"), bulkBody("Knedlíky", "Sýkora Jan")}},
    {"SeveralMealsOnePerRow", "1000000027", 2,
     {bulkBody("Svíčková-2x", "Sýkora Jan"), bulkBody("Knedlíky-1x", "Sýkora Jan")}},
    {"SeveralMealsTheList", "1000000027", 1,
     {{QStringLiteral("     Hromadný výdej     "), QStringLiteral("========================"),
       QStringLiteral("Sýkora Jan"), QString(), QStringLiteral("Svíčková-2x"), QString(),
       QStringLiteral("Knedlíky-1x"), QString(), QStringLiteral("Velikost: VELKÁ")}}},
    {"NoPortionOfSeveralMeals", "1000000028", 2, {}},
};

INSTANTIATE_TEST_SUITE_P(Voucher, BulkVoucherTest, ::testing::ValuesIn(bulkVoucherCases),
                         [](const ::testing::TestParamInfo<BulkVoucherCase> &info) {
                             return std::string(info.param.test);
                         });

TEST_F(VoucherPrintTest, AFailedVoucherIsLoggedAndTheNextIsTried)
{
    const QString voucherFailed =
        QStringLiteral(" - Nepodařilo se sestavit a odeslat do USB soubor pro tisk \"print.txt\" (vyjímka)");
    const QString notDeleted = QStringLiteral(" - Nepodařilo se vymazat soubor \"print.txt\" (vyjímka)");
    testsupport::PtyPair tty;
    ASSERT_TRUE(tty.isValid());
    const QString elsewhere = appDir() + QStringLiteral("iMealtor.ini");
    const QByteArray elsewhereText = "[Terminal]\nUSBPrinter=2\n";
    writeFile(elsewhere, elsewhereText);
    const auto linkTo = [&](const QString &target) {
        return [this, target] { ASSERT_TRUE(QFile::link(target, printFile())); };
    };
    const struct {
        const char *what;
        std::function<void()> placePrintFile; // what stands at "print.txt" before the print
        std::vector<platform::CommandResult> answers;
        int commands;
        QStringList log;
    } cases[] = {
        {"print file cannot be created nor deleted",
         [&] { ASSERT_TRUE(QDir(appDir()).mkdir(QStringLiteral("print.txt"))); }, {}, 0,
         {voucherFailed, notDeleted, voucherFailed, notDeleted}},
        // Not opened at all: the first voucher fails, the link goes with it
        // and the second voucher is made in a file of its own.
        {"print file is a link to a tty", linkTo(tty.slavePath()), {}, 1, {voucherFailed}},
        {"print file is a link to another file", linkTo(elsewhere), {}, 1, {voucherFailed}},
        {"print file is a link that leads nowhere", linkTo(appDir() + QStringLiteral("gone")), {}, 1,
         {voucherFailed}},
        {"print command cannot be started", {}, {{false, -1, {}}, {false, -1, {}}}, 2,
         {voucherFailed, voucherFailed}},
        {"first send fails, second goes out", {}, {{false, -1, {}}, {true, 0, {}}}, 2, {voucherFailed}},
        // A command that ran and failed, crashed or not, is not noticed.
        {"print command crashes", {}, {{true, -1, {}}, {true, -1, {}}}, 2, {}},
        // The printer stopped taking data: the rest of the print is dropped
        // rather than holding the counter ten seconds per voucher.
        {"send runs out of time", {}, {{true, -1, {}, true}}, 1,
         {QStringLiteral(" - Tiskárna nepřevzala soubor \"print.txt\" do 10 s, nevytištěno stravenek: 2")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(appDir() + QStringLiteral("terminal.log"));
        if (c.placePrintFile)
            c.placePrintFile();
        printer.calls.clear();
        printer.answers = c.answers;
        USBPrinter = 2;
        HromadnyTisk = 2;

        EXPECT_NO_THROW(form->PrintStravenka(true));

        EXPECT_EQ(int(printer.calls.size()), c.commands);
        EXPECT_EQ(logMessages(), c.log);
        QDir(appDir()).rmdir(QStringLiteral("print.txt"));
        EXPECT_FALSE(QFileInfo(printFile()).isSymLink());
        EXPECT_FALSE(QFile::exists(printFile()));
        EXPECT_EQ(tty.readAvailable(), QByteArray()) << "a voucher went to the tty";
        EXPECT_EQ(readFile(elsewhere), elsewhereText) << "a voucher went into another file";
    }
}

// The real command runner with a stand-in "cp" that crashes or hangs.
TEST_F(VoucherPrintTest, PrintCommandThatCrashesOrHangsThroughTheRealRunner)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    {
        QFile cp(bin.filePath(QStringLiteral("cp")));
        ASSERT_TRUE(cp.open(QIODevice::WriteOnly));
        cp.write("#!/bin/sh\n"
                 "here=$(dirname \"$0\")\n"
                 "echo $$ >> \"$here/sent\"\n"
                 "case $(cat \"$here/mode\") in\n"
                 "segv) kill -SEGV $$ ;;\n"
                 "abort) kill -ABRT $$ ;;\n"
                 "hang) exec sleep 600 ;;\n"
                 "esac\n");
        cp.close();
        ASSERT_TRUE(cp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    platform::CommandRunner::setInstance(nullptr);
    USBPrinter = 2;
    HromadnyTisk = 2;
    const struct {
        const char *mode;
        int sends;
        QStringList log;
    } cases[] = {
        {"segv", 2, {}},
        {"abort", 2, {}},
        {"hang", 1, {QStringLiteral(" - Tiskárna nepřevzala soubor \"print.txt\" do 10 s, nevytištěno stravenek: 2")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        QFile::remove(appDir() + QStringLiteral("terminal.log"));
        QFile::remove(bin.filePath(QStringLiteral("sent")));
        writeFile(bin.filePath(QStringLiteral("mode")), c.mode);

        form->PrintStravenka(true);

        QFile sent(bin.filePath(QStringLiteral("sent")));
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
        const QList<QByteArray> pids = sent.readAll().trimmed().split('\n');
        EXPECT_EQ(pids.size(), c.sends);
        EXPECT_EQ(logMessages(), c.log);
        EXPECT_FALSE(QFile::exists(printFile()));
        // A command that hung was killed at the bound.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::StandInPlayer::alive(pids.last().toLongLong()); }));
    }
    qputenv("PATH", path);
}

} // namespace
