// GPIO lines on a folder laid out like sysfs.
#include "platform/gpiopin.h"
#include "support/fakesysfs.h"
#include "support/ptypair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using platform::GpioPin;
using testsupport::FakeSysfs;
using testsupport::PtyPair;

namespace {

TEST(GpioPin, ExistingLineIsNotExportedAgainAndDrivesItsFiles)
{
    FakeSysfs sysfs;
    ASSERT_TRUE(sysfs.isValid());
    GpioPin buzzer(17);
    EXPECT_TRUE(buzzer.ok()) << buzzer.errorString().toStdString();
    EXPECT_EQ(sysfs.exported(), QString());

    EXPECT_TRUE(buzzer.setDirection(GpioPin::Direction::Output));
    EXPECT_EQ(sysfs.pinDirection(17), QStringLiteral("out"));
    buzzer.setValue(1);
    EXPECT_EQ(sysfs.pinValue(17), QStringLiteral("1"));
    buzzer.setValue(0);
    EXPECT_EQ(sysfs.pinValue(17), QStringLiteral("0"));

    GpioPin stopSwitch(22);
    EXPECT_TRUE(stopSwitch.setDirection(GpioPin::Direction::Input));
    EXPECT_EQ(sysfs.pinDirection(22), QStringLiteral("in"));
    sysfs.setPinValue(22, QStringLiteral("1"));
    EXPECT_EQ(stopSwitch.value(), 1);
    sysfs.setPinValue(22, QStringLiteral("0"));
    EXPECT_EQ(stopSwitch.value(), 0);
}

TEST(GpioPin, MissingLineIsExported)
{
    FakeSysfs sysfs;
    sysfs.removePin(27);
    GpioPin reader(27);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(sysfs.exported(), QStringLiteral("27"));
}

// A line that never appeared after export: absent from then on.
TEST(GpioPin, LineThatNeverAppearsIsAbsent)
{
    FakeSysfs sysfs;
    sysfs.removePin(16);
    GpioPin amplifier(16);
    EXPECT_FALSE(amplifier.setDirection(GpioPin::Direction::Output));
    EXPECT_FALSE(amplifier.ok());
    EXPECT_FALSE(amplifier.errorString().isEmpty());
    amplifier.setValue(1);
    EXPECT_FALSE(QFileInfo::exists(sysfs.pinFolder(16)));
    EXPECT_EQ(amplifier.value(), 0);
}

TEST(GpioPin, MissingRootMakesEveryLineAbsentAndHarmless)
{
    FakeSysfs sysfs;
    qputenv("IMEALTOR_GPIO_ROOT", QByteArray(sysfs.gpioRoot().toLocal8Bit() + "/nowhere"));
    GpioPin pin(19);
    EXPECT_FALSE(pin.ok());
    EXPECT_TRUE(pin.errorString().contains(QStringLiteral("19"))) << pin.errorString().toStdString();
    EXPECT_FALSE(pin.setDirection(GpioPin::Direction::Output));
    pin.setValue(1);
    EXPECT_EQ(pin.value(), 0);
}

// Only the set-up decides whether a line is there: a read or write that
// fails later costs just that one operation.
TEST(GpioPin, FailedReadOrWriteCostsOnlyThatOperation)
{
    FakeSysfs sysfs;
    GpioPin pin(22);
    ASSERT_TRUE(pin.setDirection(GpioPin::Direction::Input));
    sysfs.setPinValue(22, QStringLiteral("1"));
    sysfs.removePin(22);
    EXPECT_EQ(pin.value(), 0);
    pin.setValue(1);
    EXPECT_TRUE(pin.ok());
    EXPECT_FALSE(QFileInfo::exists(sysfs.pinFolder(22)));

    QDir().mkpath(sysfs.pinFolder(22));
    sysfs.setPinValue(22, QStringLiteral("1"));
    EXPECT_EQ(pin.value(), 1);
    pin.setValue(0);
    EXPECT_EQ(sysfs.pinValue(22), QStringLiteral("0"));
    EXPECT_EQ(pin.value(), 0);
}

// On the board the files of a freshly exported line become writable a
// moment after the export; the direction waits for them.
TEST(GpioPin, FreshlyExportedLineIsGivenAMomentToAppear)
{
    FakeSysfs sysfs;
    sysfs.removePin(17);
    GpioPin buzzer(17);
    ASSERT_EQ(sysfs.exported(), QStringLiteral("17"));
    std::thread udev([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QDir().mkpath(sysfs.pinFolder(17));
    });
    const bool set = buzzer.setDirection(GpioPin::Direction::Output);
    udev.join();
    EXPECT_TRUE(set) << buzzer.errorString().toStdString();
    EXPECT_TRUE(buzzer.ok());
    EXPECT_EQ(sysfs.pinDirection(17), QStringLiteral("out"));
}

// On the board the line's folder is a link into the device tree, and the
// files behind links are regular ones: they are followed. A tty, FIFO or
// device at the end of a link is never opened.
TEST(GpioPin, LinksAreFollowedToRegularFilesOnly)
{
    FakeSysfs sysfs;
    PtyPair tty;
    ASSERT_TRUE(tty.isValid());
    const QString devices = sysfs.gpioRoot() + QStringLiteral("/../devices");
    ASSERT_TRUE(QDir().mkpath(devices));
    ASSERT_TRUE(QFile::rename(sysfs.pinFolder(19), devices + QStringLiteral("/gpio19")));
    ASSERT_TRUE(QFile::link(devices + QStringLiteral("/gpio19"), sysfs.pinFolder(19)));
    const QString value16 = sysfs.pinFolder(16) + QStringLiteral("/value");
    ASSERT_TRUE(QFile::rename(value16, devices + QStringLiteral("/value16")));
    ASSERT_TRUE(QFile::link(devices + QStringLiteral("/value16"), value16));

    GpioPin toggle(19);
    EXPECT_TRUE(toggle.setDirection(GpioPin::Direction::Output));
    toggle.setValue(1);
    EXPECT_EQ(sysfs.pinValue(19), QStringLiteral("1"));
    EXPECT_EQ(toggle.value(), 1);
    GpioPin amplifier(16);
    amplifier.setValue(1);
    EXPECT_EQ(sysfs.pinValue(16), QStringLiteral("1"));
    EXPECT_EQ(amplifier.value(), 1);

    for (const QString &path : {sysfs.pinFolder(17) + QStringLiteral("/value"),
                                sysfs.pinFolder(27) + QStringLiteral("/direction")}) {
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::link(tty.slavePath(), path));
    }
    GpioPin buzzer(17);
    EXPECT_TRUE(buzzer.setDirection(GpioPin::Direction::Output));
    buzzer.setValue(1);
    ASSERT_TRUE(tty.write("1\n"));
    EXPECT_EQ(buzzer.value(), 0) << "read from the tty";
    GpioPin reader(27);
    EXPECT_FALSE(reader.setDirection(GpioPin::Direction::Output));
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(tty.readAvailable(), QByteArray());
}

} // namespace
