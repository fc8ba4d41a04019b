/*
 * Builds the Beacon submenu from what the sound card hears when it opens. Each time the menu
 * opens, list clears it and reads the current hearing: the reported tone first, then the others
 * with whether they form frames. Each tone becomes a checkable entry in one exclusive group, and
 * the entry near the pass's beacon tone is checked. Choosing an entry passes that tone to the
 * pass.
 */
#include "ui/beacon_menu.h"

#include <QActionGroup>
#include <QStringList>
#include <cmath>
#include <vector>

#include "pass/beacon_choice.h"
#include "pass/pass.h"
#include "pass/sound_copy.h"
#include "ui/main_window.h"

namespace kestrin::ui {

BeaconMenu::BeaconMenu(Pass& pass, QWidget* parent)
    : QMenu(tr("Beacon"), parent), pass_(pass), choice_(new QActionGroup(this)) {
    setObjectName(QLatin1String(names::BeaconMenu));
    choice_->setExclusive(true);
    // What is heard changes every second: it is read as the menu opens.
    connect(this, &QMenu::aboutToShow, this, &BeaconMenu::list);
    list();
}

void BeaconMenu::list() {
    // Entries from the last opening are removed, so each opening lists only what is heard now.
    clear();
    const audio::SoundListener::Hearing& hearing = pass_.soundCard().hearing();
    // Each by its tone; whether the one reported first forms frames is not told.
    QStringList texts;
    std::vector<double> tones;
    if (hearing.signal) {
        tones.push_back(hearing.toneHz);
        texts.append(tr("%1 Hz").arg(std::lround(hearing.toneHz)));
        for (const audio::SoundListener::Hearing::Other& other : hearing.others) {
            tones.push_back(other.toneHz);
            texts.append((other.frames ? tr("%1 Hz (frames)") : tr("%1 Hz (no frames)"))
                             .arg(std::lround(other.toneHz)));
        }
    }
    // With nothing heard, a disabled line is shown instead of entries.
    if (tones.empty()) {
        addAction(tr("No signal heard"))->setEnabled(false);
        return;
    }
    const std::optional<double> beacon = pass_.beacon().toneHz();
    for (std::size_t i = 0; i < tones.size(); ++i) {
        QAction* entry = addAction(texts[static_cast<qsizetype>(i)]);
        entry->setCheckable(true);
        // The entry is checked when its tone is within SameSignalHz of the beacon, and none is
        // checked while no beacon is set; if two tones fall in reach, the exclusive group leaves
        // the later one checked.
        entry->setChecked(beacon && std::abs(*beacon - tones[i]) <= BeaconChoice::SameSignalHz);
        choice_->addAction(entry);
        // The tone is captured by value, so a pick uses the tone heard when the menu was listed.
        connect(entry, &QAction::triggered, this,
                [this, tone = tones[i]] { pass_.PickBeacon(tone); });
    }
}

}  // namespace kestrin::ui
