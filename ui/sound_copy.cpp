#include "ui/sound_copy.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <cmath>
#include <utility>

#include "settings/settings.h"
#include "ui/copy_model.h"
#include "ui/module_entry.h"

namespace kestrin::ui {
namespace {

Q_LOGGING_CATEGORY(SoundLog, "kestrin.soundcard")

// conf.ini's word for the system's default input.
const QString DefaultDevice = QStringLiteral("default");

}  // namespace

SoundCopy::SoundCopy(CopyModel* copy, QString module, QString programFolder, QObject* parent)
    : QObject(parent),
      copy_(copy),
      module_(std::move(module)),
      programFolder_(std::move(programFolder)),
      listen_(new QAction(tr("Listen to the sound card"), this)),
      devices_(new QMenu(tr("Sound card input"))),
      deviceChoice_(new QActionGroup(this)) {
    setObjectName(QStringLiteral("SoundCopy"));
    listen_->setObjectName(QStringLiteral("MnuListenSoundCard"));
    listen_->setCheckable(true);
    devices_->setObjectName(QStringLiteral("MnuSoundCardInput"));
    devices_->menuAction()->setObjectName(QStringLiteral("MnuSoundCardInputs"));
    deviceChoice_->setExclusive(true);
    // The list is read as the menu opens: the module that reads it is loaded then if listening
    // has not loaded it yet.
    connect(devices_, &QMenu::aboutToShow, this, [this] {
        if (loadListener()) {
            updateDevices();
        } else {
            updateStatus();
        }
    });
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
        configured_.clear();
        SetListening(false);
        return;
    }
    useDevice(device);
    SetListening(false);
    SetListening(true);
}

void SoundCopy::useDevice(const QString& configured) {
    configured_ = configured;
    device_ = configured.compare(DefaultDevice, Qt::CaseInsensitive) == 0 ? QString() : configured;
}

void SoundCopy::SetListening(bool on) {
    if (on == listening()) {
        listen_->setChecked(on);
        return;
    }
    if (on) {
        // An edited AUDIO takes over from the menu's choice; without it, the system's default.
        if (!programFolder_.isEmpty()) {
            const QString configured = ReadSoundDevice(programFolder_);
            if (configured != configured_) useDevice(configured);
        }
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
    const auto add = [this](const QString& text, const QString& id, bool chosen) {
        QAction* choice = devices_->addAction(text);
        choice->setCheckable(true);
        choice->setChecked(chosen);
        deviceChoice_->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, id] { chooseDevice(id); });
    };
    add(tr("The system's default"), QString(), device_.isEmpty());
    devices_->addSeparator();
    // conf.ini may name a device by its description as well as by its id.
    bool found = device_.isEmpty();
    for (const audio::SoundListener::Device& device : devices) {
        const bool chosen =
            !device_.isEmpty() && (device.id == device_ || device.description == device_);
        found = found || chosen;
        add(device.isDefault ? tr("%1 (default)").arg(device.description) : device.description,
            device.id, chosen);
    }
    if (!found) add(tr("%1 (not found)").arg(device_), device_, true);
}

void SoundCopy::chooseDevice(const QString& id) {
    device_ = id;
    if (listening()) {
        SetListening(false);
        SetListening(true);
    }
}

// "Listening: 702 Hz, 22 wpm, -6 dB", or what stands in the way. Listening to the default in
// place of a missing device says so first, in full, and what is heard after it once a beacon is.
void SoundCopy::updateStatus() {
    QString status;
    if (!moduleError_.isEmpty()) {
        status = moduleError_;
    } else if (listening()) {
        using State = audio::SoundListener::State;
        const QString missing = state_ == State::Listening ? listener_->missing() : QString();
        QStringList parts;
        if (!missing.isEmpty())
            parts.append(tr("Sound card '%1' not found: listening to '%2' (default)")
                             .arg(missing, stateDevice_));
        if (state_ == State::Waiting) {
            parts.append(tr("Sound card %1: %2; trying again").arg(stateDevice_, stateWhy_));
        } else if (!hearing_.signal) {
            if (missing.isEmpty()) parts.append(tr("Listening: no beacon heard"));
        } else if (hearing_.wordsPerMinute <= 0) {
            parts.append(tr("Listening: %1 Hz, %2 dB")
                             .arg(std::lround(hearing_.toneHz))
                             .arg(std::lround(hearing_.snrDb)));
        } else {
            parts.append(tr("Listening: %1 Hz, %2 wpm, %3 dB")
                             .arg(std::lround(hearing_.toneHz))
                             .arg(std::lround(hearing_.wordsPerMinute))
                             .arg(std::lround(hearing_.snrDb)));
        }
        status = parts.join(QStringLiteral(" · "));
    }
    if (status == status_) return;
    status_ = status;
    emit statusTextChanged(status_);
}

}  // namespace kestrin::ui
