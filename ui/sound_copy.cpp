#include "ui/sound_copy.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <cmath>
#include <utility>

#include "ui/copy_model.h"
#include "ui/module_entry.h"

namespace kestrin::ui {
namespace {

Q_LOGGING_CATEGORY(SoundLog, "kestrin.soundcard")

// conf.ini's word for the system's default input.
const QString DefaultDevice = QStringLiteral("default");

}  // namespace

SoundCopy::SoundCopy(CopyModel* copy, QString module, QObject* parent)
    : QObject(parent),
      copy_(copy),
      module_(std::move(module)),
      listen_(new QAction(tr("Listen to the sound card"), this)),
      devices_(new QMenu(tr("Sound card input"))),
      deviceChoice_(new QActionGroup(this)) {
    setObjectName(QStringLiteral("SoundCopy"));
    listen_->setObjectName(QStringLiteral("MnuListenSoundCard"));
    listen_->setCheckable(true);
    devices_->setObjectName(QStringLiteral("MnuSoundCardInput"));
    devices_->menuAction()->setObjectName(QStringLiteral("MnuSoundCardInputs"));
    devices_->menuAction()->setVisible(false);
    deviceChoice_->setExclusive(true);
    connect(listen_, &QAction::toggled, this, &SoundCopy::SetListening);
}

// The menu has no parent widget: the box's context menus only borrow its action.
SoundCopy::~SoundCopy() {
    delete devices_;
}

QAction* SoundCopy::devicesAction() const {
    return devices_->menuAction();
}

// The module stays loaded: the listener's code is in it. The listener is a child of this object
// and tells it nothing once its destruction has begun. A module that did not load is tried again
// the next time listening is switched on.
bool SoundCopy::loadListener() {
    if (listener_) return true;
    const auto make =
        ModuleEntry<audio::MakeSoundListener>(module_, audio::MakeSoundListenerSymbol, SoundLog);
    if (!make) {
        moduleError_ =
            tr("Cannot listen to the sound card: %1 did not load. Reinstall the program.")
                .arg(QFileInfo(module_).fileName());
        return false;
    }
    moduleError_.clear();
    audio::SoundListener::Listener listener;
    listener.heard = [this](const QVector<audio::HeardLine>& lines) { heard(lines); };
    listener.stateChanged = [this](audio::SoundListener::State state, const QString& device,
                                   const QString& why) {
        state_ = state;
        stateDevice_ = device;
        stateWhy_ = why;
        if (state != audio::SoundListener::State::Listening) hearing_ = {};
        updateStatus();
    };
    listener.hearingChanged = [this](const audio::SoundListener::Hearing& hearing) {
        hearing_ = hearing;
        updateStatus();
    };
    listener.devicesChanged = [this] { updateDevices(); };
    listener_ = make(this, listener);
    updateDevices();
    return true;
}

void SoundCopy::Configure(const QString& device) {
    if (device.isEmpty()) {
        SetListening(false);
        return;
    }
    device_ = device.compare(DefaultDevice, Qt::CaseInsensitive) == 0 ? QString() : device;
    SetListening(false);
    SetListening(true);
}

void SoundCopy::SetListening(bool on) {
    if (on == listening()) {
        listen_->setChecked(on);
        return;
    }
    if (on) {
        if (!loadListener()) {
            listen_->setChecked(false);
            updateStatus();
            return;
        }
        listener_->start(device_);
        emit listeningStarted();
    } else {
        listener_->stop();
    }
    listen_->setChecked(on);
    updateStatus();
}

bool SoundCopy::listening() const {
    return listener_ && listener_->state() != audio::SoundListener::State::Off;
}

void SoundCopy::heard(const QVector<audio::HeardLine>& lines) {
    QList<ReceivedLine> received;
    received.reserve(lines.size());
    for (const audio::HeardLine& line : lines)
        received.append({line.text, line.received, true, tr("the sound card")});
    copy_->AppendLines(received);
}

void SoundCopy::updateDevices() {
    devices_->clear();
    const QVector<audio::SoundListener::Device> devices =
        listener_ ? listener_->devices() : QVector<audio::SoundListener::Device>();
    devices_->menuAction()->setVisible(devices.size() > 1);
    const auto add = [this](const QString& text, const QString& id) {
        QAction* choice = devices_->addAction(text);
        choice->setCheckable(true);
        choice->setChecked(id == device_);
        deviceChoice_->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, id] { chooseDevice(id); });
    };
    add(tr("The system's default"), QString());
    devices_->addSeparator();
    for (const audio::SoundListener::Device& device : devices) add(device.description, device.id);
}

void SoundCopy::chooseDevice(const QString& id) {
    device_ = id;
    if (listening()) {
        SetListening(false);
        SetListening(true);
    }
}

// "Listening: 702 Hz, 22 wpm, -6 dB", or what stands in the way.
void SoundCopy::updateStatus() {
    QString status;
    if (!moduleError_.isEmpty()) {
        status = moduleError_;
    } else if (listening()) {
        using State = audio::SoundListener::State;
        if (state_ == State::Waiting) {
            status = tr("Sound card %1: %2; trying again").arg(stateDevice_, stateWhy_);
        } else if (!hearing_.signal) {
            status = tr("Listening: no beacon heard");
        } else if (hearing_.wordsPerMinute <= 0) {
            status = tr("Listening: %1 Hz, %2 dB")
                         .arg(std::lround(hearing_.toneHz))
                         .arg(std::lround(hearing_.snrDb));
        } else {
            status = tr("Listening: %1 Hz, %2 wpm, %3 dB")
                         .arg(std::lround(hearing_.toneHz))
                         .arg(std::lround(hearing_.wordsPerMinute))
                         .arg(std::lround(hearing_.snrDb));
        }
    }
    if (status == status_) return;
    status_ = status;
    emit statusTextChanged(status_);
}

}  // namespace kestrin::ui
