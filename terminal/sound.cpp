#include "sound.h"

#include "platform/commandrunner.h"
#include "platform/gpiopin.h"
#include "platform/timer.h"

#include <QHash>

namespace sound {

namespace {

// Codes compared as whole texts.
const QHash<QString, QString> &exactVoices()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (int k = 1; k <= 9; ++k) {
            const QString kind = QString::number(k);
            t.insert(kind + u'0', kind + QStringLiteral(".wav"));
            t.insert(kind + u'1', kind + QStringLiteral("mala.wav"));
            t.insert(kind + u'2', kind + QStringLiteral("stredni.wav"));
            t.insert(kind + u'3', kind + QStringLiteral("velka.wav"));
            t.insert(kind + u'4', kind + QStringLiteral("dospela.wav"));
        }
        t.insert(QStringLiteral("d0"), QStringLiteral("dieta.wav"));
        t.insert(QStringLiteral("d1"), QStringLiteral("dieta_mala.wav"));
        t.insert(QStringLiteral("d2"), QStringLiteral("dieta_stredni.wav"));
        t.insert(QStringLiteral("d3"), QStringLiteral("dieta_velka.wav"));
        t.insert(QStringLiteral("d4"), QStringLiteral("dieta_dospela.wav"));
        t.insert(QStringLiteral("xx"), QStringLiteral("neznamy_cip.wav"));
        t.insert(QStringLiteral("zv"), QStringLiteral("vydej_stop.wav"));
        t.insert(QStringLiteral("ll"), QStringLiteral("jine_okno.wav"));
        t.insert(QStringLiteral("hv"), QStringLiteral("hromadny_vydej.wav"));
        t.insert(QStringLiteral("mc"), QStringLiteral("mimo_cas_vydeje.wav"));
        t.insert(QStringLiteral("bc"), QStringLiteral("ClickBtn.wav"));
        return t;
    }();
    return table;
}

} // namespace

QString voiceFileName(const QString &code)
{
    const auto exact = exactVoices().constFind(code);
    if (exact != exactVoices().constEnd())
        return *exact;
    if (code.isEmpty())
        return {};
    const QChar first = code.at(0);
    if (first == u'0' || first == u'*')
        return QStringLiteral("nema_jidlo.wav");
    if (first >= u'A' && first <= u'I')
        return QStringLiteral("uz_vydano.wav");
    return {};
}

std::optional<PlayerCommand> playerCommand(const QString &PlayerName, const QString &AppDir,
                                           const QString &code)
{
    if (code.isEmpty())
        return std::nullopt;
    PlayerCommand cmd{PlayerName, {}};
    const QString file = voiceFileName(code);
    if (!file.isEmpty())
        cmd.args << AppDir + QStringLiteral("Sound/") + file;
    return cmd;
}

bool startPlayer(const QString &PlayerName, const QString &AppDir, const QString &code)
{
    const auto cmd = playerCommand(PlayerName, AppDir, code);
    return cmd && platform::CommandRunner::instance().play(cmd->program, cmd->args);
}

Buzzer::Buzzer(platform::Timer &BeepTimer, platform::Timer &BeepTimerRepeat,
               platform::GpioPin &BuzzerPin, QObject *parent)
    : QObject(parent), m_beepTimer(BeepTimer), m_beepTimerRepeat(BeepTimerRepeat),
      m_buzzerPin(BuzzerPin)
{
    connect(&m_beepTimer, &platform::Timer::timeout, this, &Buzzer::BeepTimerTimer);
    connect(&m_beepTimerRepeat, &platform::Timer::timeout, this, &Buzzer::BeepTimerRepeatTimer);
}

void Buzzer::Beep(quint16 on, quint16 off, quint8 repeats)
{
    BeepOffTime = off;
    BeepRepeats = repeats;
    m_buzzerPin.setValue(1);
    // Same on time as the running pulse: the timer keeps its period, so the
    // pulse is not lengthened.
    m_beepTimer.setInterval(on);
    m_beepTimer.setEnabled(true);
}

void Buzzer::BeepTimerTimer()
{
    m_buzzerPin.setValue(0);
    m_beepTimer.setEnabled(false);
    if (BeepRepeats > 0) {
        m_beepTimerRepeat.setInterval(BeepOffTime);
        m_beepTimerRepeat.setEnabled(true);
        --BeepRepeats;
    }
}

void Buzzer::BeepTimerRepeatTimer()
{
    m_beepTimerRepeat.setInterval(BeepOffTime);
    m_beepTimerRepeat.setEnabled(false);
    m_buzzerPin.setValue(1);
    // Its interval is still the on time of the train.
    m_beepTimer.setEnabled(true);
}

} // namespace sound
