#pragma once
// The issuing screen with a pty standing for the card reader: send a line as
// the reader would, see what the screen made of it (Cip, OnChipTimer) and
// what it sent back.
#include "terminal/terminal_fixture.h"

#include "client/soap_unit.h"
#include "platform/serialline.h"
#include "platform/timer.h"
#include "support/eventwait.h"

#include <QObject>

#include <algorithm>

class ChipInputTest : public TerminalTest {
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        soap_unit::resetForTest();
    }
    void TearDown() override
    {
        TerminalTest::TearDown();
        soap_unit::resetForTest();
    }

    // A fresh screen on these [Terminal] keys, past the reader's first
    // 100 ms of dead time.
    void start(const QByteArray &terminalKeys = {})
    {
        form.reset();
        imealtor_unit::resetForTest(appDir());
        soap_unit::resetForTest();
        writeIni("[Terminal]\n" + terminalKeys);
        create();
        // Connected after the screen's own handler: it sees what the handler left.
        QObject::connect(form->SdpoSerial, &platform::SerialLine::rxData, form.get(), [this] {
            ++arrivals;
            maxPending = std::max(maxPending, imealtor_unit::ReaderBuffer.pending().size());
        });
        clock.advance(100);
        reader.readAvailable();
    }

    // Writes bytes as the reader and waits until the screen has handled them.
    void send(const QByteArray &bytes)
    {
        const int before = arrivals;
        ASSERT_TRUE(reader.write(bytes));
        ASSERT_TRUE(testsupport::waitUntil([&] { return arrivals > before; })) << "nothing arrived";
    }

    static QByteArray cip() { return QByteArray::fromStdString(soap_unit::Cip); }

    // Whether the code went on to the issue (OnChipTimer armed). It is
    // disarmed again, as the transaction's first step would, so that the
    // issue itself stays out of these tests when the clock moves on.
    bool takeArmed()
    {
        const bool armed = form->OnChipTimer->enabled();
        form->OnChipTimer->setEnabled(false);
        return armed;
    }

    int arrivals = 0;
    qsizetype maxPending = 0;
};
