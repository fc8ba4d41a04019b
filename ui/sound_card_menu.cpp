#include "ui/sound_card_menu.h"

#include <QActionGroup>

#include "pass/sound_copy.h"

namespace kestrin::ui {

SoundCardMenu::SoundCardMenu(SoundCopy* sound, QWidget* parent)
    : QMenu(tr("Sound card input"), parent), sound_(sound), choice_(new QActionGroup(this)) {
    setObjectName(QStringLiteral("MnuSoundCardInput"));
    menuAction()->setObjectName(QStringLiteral("MnuSoundCardInputs"));
    choice_->setExclusive(true);
    // The list is read as the menu opens: the listener that reads it is made then if listening
    // has not made it yet.
    connect(this, &QMenu::aboutToShow, this, [this] { list(true); });
    connect(sound_, &SoundCopy::devicesChanged, this, [this] { list(false); });
}

void SoundCardMenu::list(bool load) {
    const QVector<audio::SoundListener::Device> devices =
        load || sound_->listener() ? sound_->devices() : QVector<audio::SoundListener::Device>();
    const QString& asked = sound_->device();
    clear();
    const auto add = [this](const QString& text, const QString& id, bool chosen) {
        QAction* entry = addAction(text);
        entry->setCheckable(true);
        entry->setChecked(chosen);
        choice_->addAction(entry);
        connect(entry, &QAction::triggered, sound_, [this, id] { sound_->ChooseDevice(id); });
    };
    add(tr("The system's default"), QString(), asked.isEmpty());
    addSeparator();
    // conf.ini may name a device by its description as well as by its id.
    bool found = asked.isEmpty();
    for (const audio::SoundListener::Device& device : devices) {
        const bool chosen = !asked.isEmpty() && (device.id == asked || device.description == asked);
        found = found || chosen;
        add(device.isDefault ? tr("%1 (default)").arg(device.description) : device.description,
            device.id, chosen);
    }
    if (!found) add(tr("%1 (not found)").arg(asked), asked, true);
}

}  // namespace kestrin::ui
