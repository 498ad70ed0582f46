// GPIO lines on a folder laid out like sysfs.
#include "platform/gpiopin.h"
#include "support/fakesysfs.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using platform::GpioPin;
using testsupport::FakeSysfs;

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

TEST(GpioPin, FailedReadMakesTheLineAbsent)
{
    FakeSysfs sysfs;
    GpioPin pin(22);
    ASSERT_TRUE(pin.setDirection(GpioPin::Direction::Input));
    sysfs.removePin(22);
    EXPECT_EQ(pin.value(), 0);
    EXPECT_FALSE(pin.ok());

    // Even when the line comes back, an absent pin stays absent.
    QDir().mkpath(sysfs.pinFolder(22));
    sysfs.setPinValue(22, QStringLiteral("1"));
    EXPECT_EQ(pin.value(), 0);
    pin.setValue(0);
    EXPECT_EQ(sysfs.pinValue(22), QStringLiteral("1"));
}

} // namespace
