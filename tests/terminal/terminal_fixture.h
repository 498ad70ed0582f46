#pragma once
// A program folder in a temporary directory, a folder laid out like sysfs for
// the GPIO lines and the backlight, a pty for the card reader, the manual
// clock and a command recorder: everything the issuing screen touches.
#include "imealtor_unit.h"
#include "service_unit.h"

#include "platform/commandrunner.h"
#include "support/busymachine.h"
#include "support/fakesysfs.h"
#include "support/ptypair.h"
#include "support/testclockscope.h"

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// The [Service] lines of a secrets file that give the SOAP client these
// time-outs, in seconds: BusyMachineTimeoutS unless a test is about them.
inline QByteArray clientTimeoutKeys(int seconds)
{
    const QByteArray s = QByteArray::number(seconds);
    return "ConnectTimeout=" + s + "\nSendTimeout=" + s + "\nReceiveTimeout=" + s + "\n";
}

} // namespace testsupport

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(sysfs.isValid());
        ASSERT_TRUE(reader.isValid());
        m_oldSerial = qgetenv("IMEALTOR_SERIAL_DEVICE");
        qputenv("IMEALTOR_SERIAL_DEVICE", reader.slavePath().toLocal8Bit());
        platform::CommandRunner::setInstance(&commands);
        imealtor_unit::resetForTest(appDir());
        service_unit::resetForTest();
    }
    void TearDown() override
    {
        form.reset();
        imealtor_unit::resetForTest();
        service_unit::resetForTest();
        platform::CommandRunner::setInstance(nullptr);
        if (m_oldSerial.isEmpty())
            qunsetenv("IMEALTOR_SERIAL_DEVICE");
        else
            qputenv("IMEALTOR_SERIAL_DEVICE", m_oldSerial);
    }

    QString appDir() const { return m_dir.path() + QStringLiteral("/"); }

    void writeIni(const QByteArray &text) { writeFile(appDir() + QStringLiteral("iMealtor.ini"), text); }
    // The secrets file as an installer leaves it: for the service's user only.
    void writeSecrets(const QByteArray &text)
    {
        const QString path = appDir() + QStringLiteral("iMealtor-secrets.ini");
        writeFile(path, text);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TFormiMealtor *create()
    {
        form = std::make_unique<TFormiMealtor>();
        return form.get();
    }

    // The lines of terminal.log, without line ends.
    QStringList logLines() const
    {
        const QString text = QString::fromUtf8(readFile(appDir() + QStringLiteral("terminal.log")));
        QStringList lines = text.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // The message texts of terminal.log (the 23-character time stamp cut off).
    QStringList logMessages() const
    {
        QStringList out;
        for (const QString &line : logLines())
            out << line.mid(23);
        return out;
    }

    QStringList messageBoxTexts() const
    {
        QStringList out;
        for (const QMessageBox *box : form->findChildren<QMessageBox *>())
            out << box->text();
        return out;
    }

    // Declared first: the manual clock outlives the screen and its timers.
    testsupport::TestClockScope clock;
    testsupport::FakeSysfs sysfs;
    testsupport::PtyPair reader;
    platform::RecordingCommandRunner commands;
    std::unique_ptr<TFormiMealtor> form;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldSerial;
};
